"""The maker's signing tool, vrnt-sign, under Wine: keys, signing, checking."""
import os
import re
import subprocess
import unittest

import signing
import vrnt
from sigfiles import FILES, Workdir, make_zip, read_file

W = vrnt.wine_path


class SigningTool(unittest.TestCase):
    def setUp(self):
        self.work = Workdir()
        self.addCleanup(self.work.remove)

    def keygen(self, name="maker.key"):
        rc, out = signing.run_tool("keygen", W(self.work.file(name)))
        self.assertEqual(rc, 0, out)
        keys = re.findall(r"^([0-9a-f]{128})\r?$", out, re.M)
        self.assertEqual(len(keys), 1, out)
        return self.work.file(name), keys[0], out

    def test_keygen_sign_verify_round_trip(self):
        key_file, public, out = self.keygen()
        self.assertEqual(signing.read_public_key(key_file), public)
        private = re.search(r"private: ([0-9a-f]{64})", read_file(key_file).decode()).group(1)
        self.assertNotIn(private, out.lower(), "the private key is never printed")

        archive = make_zip(self.work)
        signing.sign_archive(archive, key_file)
        rc, out = signing.run_tool("verify", public, W(archive))
        self.assertEqual(rc, 0, out)
        self.assertIn("good", out)
        self.assertTrue(signing.verify_archive(archive, public.upper()))

        _, other, _ = self.keygen("other.key")
        rc, out = signing.run_tool("verify", other, W(archive))
        self.assertEqual(rc, 1, out)
        self.assertIn("BAD", out)

        signing.tamper(archive)
        self.assertFalse(signing.verify_archive(archive, public))

    def test_keygen_never_replaces_a_key_file(self):
        key_file, _, _ = self.keygen()
        before = read_file(key_file)
        rc, out = signing.run_tool("keygen", W(key_file))
        self.assertEqual(rc, 1, out)
        self.assertIn("already exists", out)
        self.assertEqual(read_file(key_file), before)

    def test_signed_archive_is_still_a_zip_for_unzip(self):
        key_file, public, _ = self.keygen()
        archive = make_zip(self.work, comment=b"an old comment that zip wrote")
        unsigned = os.path.getsize(archive)
        signing.sign_archive(archive, key_file)
        self.assertEqual(os.path.getsize(archive), unsigned - len(b"an old comment that zip wrote") + 138)
        self.assertTrue(signing.verify_archive(archive, public))

        listing = subprocess.run(["unzip", "-l", archive], capture_output=True, text=True)
        self.assertEqual(listing.returncode, 0, listing.stdout + listing.stderr)
        self.assertNotIn("old comment", listing.stdout)
        self.assertRegex(listing.stdout, r"VRNT-SIG1 [0-9a-f]{128}")
        for rel in FILES:
            self.assertIn(rel, listing.stdout)
        test = subprocess.run(["unzip", "-tq", archive], capture_output=True, text=True)
        self.assertEqual(test.returncode, 0, test.stdout + test.stderr)

        out = self.work.file("out")
        p = subprocess.run(["unzip", "-q", archive, "-d", out], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        for rel, data in FILES.items():
            with open(os.path.join(out, rel), "rb") as f:
                self.assertEqual(f.read(), data, rel)

    def test_sign_refuses_what_is_no_zip_and_leaves_it_unchanged(self):
        key_file, _, _ = self.keygen()
        zip_bytes = read_file(make_zip(self.work, "whole.zip"))
        cases = [
            ("a text", b"not an archive at all\r\n" * 50, "not a ZIP"),
            ("an empty file", b"", "not a ZIP"),
            ("a cut-off download", zip_bytes[:len(zip_bytes) // 2], "end-of-central-directory"),
        ]
        for what, data, says in cases:
            with self.subTest(what):
                path = self.work.write("case/vrnt.zip", data)
                os.utime(path, (1_000_000_000, 1_000_000_000))
                rc, out = signing.run_tool("sign", W(key_file), W(path))
                self.assertEqual(rc, 1, out)
                self.assertIn(says, out)
                self.assertIn("unchanged", out)
                self.assertEqual(read_file(path), data)
                self.assertEqual(os.stat(path).st_mtime, 1_000_000_000)
                self.assertEqual(os.listdir(os.path.dirname(path)), ["vrnt.zip"])

    def test_command_line_errors(self):
        key_file, public, _ = self.keygen()
        archive = make_zip(self.work)
        signing.sign_archive(archive, key_file)
        signed = read_file(archive)
        bad_key = self.work.write("bad.key", b"VRNT-KEY1\r\nprivate: 00\r\npublic: 11\r\n")
        cases = [
            ("no command", (), 2, "usage"),
            ("an unknown command", ("show", W(archive)), 2, "usage"),
            ("too few arguments", ("sign", W(key_file)), 2, "usage"),
            ("a key of 127 digits", ("verify", public[:127], W(archive)), 2, "128 hex digits"),
            ("a key of 129 digits", ("verify", public + "0", W(archive)), 2, "128 hex digits"),
            ("a non-hex key", ("verify", public[:127] + "x", W(archive)), 2, "128 hex digits"),
            ("a missing archive", ("verify", public, W(self.work.file("none.zip"))), 1, "cannot find"),
            ("a missing key file", ("sign", W(self.work.file("none.key")), W(archive)), 1, "cannot open"),
            ("a malformed key file", ("sign", W(bad_key), W(archive)), 1, "not a key file"),
        ]
        for what, args, code, says in cases:
            with self.subTest(what):
                rc, out = signing.run_tool(*args)
                self.assertEqual(rc, code, out)
                self.assertIn(says, out)
        self.assertEqual(read_file(archive), signed)

    def test_paths_in_the_chinese_code_page(self):
        key_file, public, _ = self.keygen("密钥.key")
        archive = make_zip(self.work, "更新包.zip")
        signing.sign_archive(archive, key_file)
        self.assertTrue(signing.verify_archive(archive, public))

    def test_development_key_of_the_build(self):
        public = signing.dev_public_key()
        self.assertRegex(public, r"^[0-9a-f]{128}$")
        archive = make_zip(self.work)
        signing.sign_archive(archive)
        self.assertTrue(signing.verify_archive(archive, public))
        self.assertRegex(signing.build_public_key(), r"^[0-9a-fA-F]{128}$")


if __name__ == "__main__":
    vrnt.main()
