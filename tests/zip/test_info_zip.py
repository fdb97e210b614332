"""Archives made by Info-ZIP's zip extract with the compression library to the
same bytes, folders and modification times as the files they were made from."""
import os
import random
import shutil
import subprocess
import tempfile
import unittest

import vrnt

DRIVER = os.path.join(vrnt.BUILD_DIR, "programs", "unzip_driver.exe")
# "中文.txt" in the ANSI code page 936, as a Chinese Windows names the file.
GBK_NAME = "中文.txt".encode("gbk")


def make_tree(root):
    """A source tree: text, incompressible and empty files, nested and empty
    folders, a name with blanks and one in GBK bytes. Returns the expected
    tree as {relative path: bytes, or None for a folder}."""
    rnd = random.Random(7)
    files = {
        "small.txt": b"hello\r\n",
        "empty.bin": b"",
        "random.bin": bytes(rnd.getrandbits(8) for _ in range(1 << 20)),
        "text/big.txt": b"".join(b"line %d of a text that compresses well\n" % i for i in range(60000)),
        "d1/d2/d3/deep.txt": b"deep",
        "with blanks/a b.txt": b"blank",
    }
    expected = {}
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        expected[rel] = data
    os.makedirs(os.path.join(root, "empty-dir"))
    with open(os.path.join(os.fsencode(root), GBK_NAME), "wb") as f:
        f.write(b"gbk")
    expected["中文.txt"] = b"gbk"
    for dirpath, dirnames, _ in os.walk(root):
        for d in dirnames:
            expected[os.path.relpath(os.path.join(dirpath, d), root)] = None
    # Whole seconds: what the archive's time fields hold.
    for i, (dirpath, dirnames, filenames) in enumerate(os.walk(os.fsencode(root))):
        for n in filenames:
            os.utime(os.path.join(dirpath, n), (1500000000 + i * 1000, 1500000000 + i * 1000 + len(n)))
    return expected


def tree(root):
    """{relative path: bytes or None for a folder} of an extracted tree."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for d in dirnames:
            found[os.path.relpath(os.path.join(dirpath, d), root)] = None
        for n in filenames:
            with open(os.path.join(dirpath, n), "rb") as f:
                found[os.path.relpath(os.path.join(dirpath, n), root)] = f.read()
    return found


class InfoZipArchives(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vrnt-infozip-")
        self.src = os.path.join(self.work, "src")
        os.makedirs(self.src)
        self.expected = make_tree(self.src)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def zip(self, name, *options):
        archive = os.path.join(self.work, name)
        subprocess.run(["zip", "-q", *options, archive, "-r", "."], cwd=self.src, check=True,
                       env=dict(os.environ, LC_ALL="C"))
        return archive

    def zip_streamed(self, name, data, *options):
        """An archive of one entry "-" written by zip to a pipe."""
        p = subprocess.run(["zip", "-q", *options, "-", "-"], input=data, capture_output=True, check=True)
        archive = os.path.join(self.work, name)
        with open(archive, "wb") as f:
            f.write(p.stdout)
        return archive

    def extract(self, archive, target):
        rc, out = vrnt.run_exe(DRIVER, [vrnt.wine_path(archive), vrnt.wine_path(target)], timeout=120)
        return rc, out.strip()

    def check_tree(self, target, expected, times=True):
        got = tree(target)
        self.assertEqual(sorted(got), sorted(expected))
        for rel, data in expected.items():
            if data is None:
                self.assertIsNone(got[rel], rel)
            else:
                self.assertTrue(got[rel] == data, "%s differs" % rel)
        if not times:
            return
        for rel, data in expected.items():
            if data is None:
                continue
            src = os.path.join(os.fsencode(self.src), GBK_NAME) if rel == "中文.txt" else os.path.join(self.src, rel)
            self.assertEqual(int(os.stat(os.path.join(target, rel)).st_mtime), int(os.stat(src).st_mtime), rel)

    def test_archives_of_a_tree(self):
        comment = b"VRNT-SIG1 " + b"0123456789abcdef" * 8
        variants = [
            ("deflated", []),
            ("stored", ["-0"]),
            ("without folder entries", ["-D"]),
            ("best compression", ["-9"]),
        ]
        for label, options in variants:
            with self.subTest(label):
                archive = self.zip(label.replace(" ", "-") + ".zip", *options)
                target = os.path.join(self.work, "out-" + label.replace(" ", "-"), "run dir")
                self.assertEqual(self.extract(archive, target), (1, "1"))
                expected = self.expected
                if "-D" in options:  # only the folders that hold files
                    expected = {k: v for k, v in expected.items() if k != "empty-dir"}
                self.check_tree(target, expected)

        with self.subTest("with a signature-sized comment, over an older tree"):
            archive = self.zip("commented.zip")
            subprocess.run(["zip", "-q", "-z", archive], input=comment, check=True)
            target = os.path.join(self.work, "over")
            for rel, data in self.expected.items():
                path = os.path.join(target, rel)
                if data is None:
                    os.makedirs(path, exist_ok=True)
                else:
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(b"older " + data[:10])
            self.assertEqual(self.extract(archive, target), (1, "1"))
            self.check_tree(target, self.expected)

    def test_streamed_archives(self):
        data = self.expected["text/big.txt"]
        # Written to a pipe, zip puts the sizes in a data descriptor after the
        # data, in its ZIP64 form unless told not to; the central directory
        # still gives them in full.
        for label, options in (("data descriptor", ["-fz-"]), ("ZIP64 data descriptor", [])):
            with self.subTest(label):
                archive = self.zip_streamed(label.replace(" ", "-") + ".zip", data, *options)
                target = os.path.join(self.work, label.replace(" ", "-"))
                self.assertEqual(self.extract(archive, target), (1, "1"))
                self.check_tree(target, {"-": data}, times=False)
        with self.subTest("ZIP64 end record is refused"):
            archive = os.path.join(self.work, "zip64.zip")
            subprocess.run(["zip", "-q", archive, "-"], input=data, check=True)
            target = os.path.join(self.work, "zip64")
            self.assertEqual(self.extract(archive, target), (0, "0"))
            self.assertFalse(os.path.exists(os.path.join(target, "-")))

    def test_damaged_archive_stops_and_leaves_no_file(self):
        archive = self.zip("one.zip", "-0")
        with open(archive, "r+b") as f:
            raw = f.read()
            at = raw.index(b"line 1 of a text")
            f.seek(at)
            f.write(b"LINE")
        target = os.path.join(self.work, "damaged")
        rc, out = self.extract(archive, target)
        self.assertEqual((rc, out), (0, "0"))
        self.assertFalse(os.path.exists(os.path.join(target, "text", "big.txt")))
        leftovers = [n for _, _, names in os.walk(target) for n in names if n.startswith("~vrnt")]
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    vrnt.main()
