#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/: archives
from Python's zipfile and Info-ZIP's zip, addresses, names. The seeds are kept
in the repository; run this again only to change them (Info-ZIP's output
depends on its version). Reproducers of findings are kept beside the seeds,
under names that say what they found, and this script leaves them alone."""
import io
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
FIXTURES = os.path.join(HERE, "..", "zip", "fixtures")
STAMP = (2021, 3, 4, 5, 6, 8)
STAMP_UNIX = 1614834368
SIGNATURE = b"VRNT-SIG1 " + b"0123456789abcdef" * 8  # the right shape; signs nothing


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def py_zip(entries, comment=b"", method=zipfile.ZIP_DEFLATED, stream=False, zip64=False):
    """entries: (name, data, flags to add); stream writes data descriptors."""
    out = io.BytesIO()

    class Unseekable(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            return out.write(b)

    target = Unseekable() if stream else out
    with zipfile.ZipFile(target, "w", method) as z:
        for name, data, flags in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = method
            info.flag_bits |= flags
            if zip64 or stream:
                with z.open(info, "w", force_zip64=zip64) as f:
                    f.write(data)
            else:
                z.writestr(info, data)
        z.comment = comment
    return out.getvalue()


def info_zip(files, options=(), stream=False, extra=False):
    """files: {relative path (bytes): data, or None for a folder}; extra keeps
    the extended timestamp and owner fields (the owner differs by machine)."""
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work.encode(), b"src")
        os.makedirs(src)
        for rel, data in files.items():
            path = os.path.join(src, rel)
            if data is None:
                os.makedirs(path, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        for dirpath, dirnames, filenames in os.walk(src):
            for n in dirnames + filenames:
                os.utime(os.path.join(dirpath, n), (STAMP_UNIX, STAMP_UNIX))
        env = dict(os.environ, TZ="UTC", LC_ALL="C")
        options = tuple(options) + (() if extra else (b"-X",))
        if stream:
            # Written to a pipe, zip cannot seek back: data descriptors.
            names = sorted(files)
            r = subprocess.run([b"zip", b"-q", *options, b"-"] + names, cwd=src, env=env,
                               check=True, stdout=subprocess.PIPE)
            return r.stdout
        archive = os.path.join(work.encode(), b"a.zip")
        subprocess.run([b"zip", b"-q", *options, b"-r", archive, b"."], cwd=src, env=env, check=True)
        with open(archive, "rb") as f:
            return f.read()


def zips():
    text = b"".join(b"line %d of a text that compresses\n" % i for i in range(300))
    gbk = "中文目录/文件.txt".encode("gbk")
    yield "py-stored.zip", py_zip([("a.txt", b"alpha", 0), ("b.txt", b"", 0)], method=zipfile.ZIP_STORED)
    yield "py-deflated.zip", py_zip([("t.txt", text, 0), ("hello.txt", b"hello " * 50, 0)])
    yield "py-empty.zip", py_zip([])
    yield "py-many.zip", py_zip([("f%02d.txt" % i, b"%d" % i, 0) for i in range(40)])
    yield "py-utf8-name.zip", py_zip([("한글/中文.txt", b"utf8", 0)])
    yield "py-folders.zip", py_zip([("p/", b"", 0), ("p/q/", b"", 0), ("p/q/r.txt", b"r", 0)])
    yield "py-comment-138.zip", py_zip([("c.txt", b"c", 0)], comment=SIGNATURE)
    yield "py-comment-other.zip", py_zip([("c.txt", b"c", 0)], comment=b"made by a test")
    yield "py-descriptors.zip", py_zip([("d1.txt", text, 0), ("d2.txt", b"two", 0)], stream=True)
    yield "py-bzip2.zip", py_zip([("b.txt", text, 0)], method=zipfile.ZIP_BZIP2)
    yield "py-lzma.zip", py_zip([("l.txt", text, 0)], method=zipfile.ZIP_LZMA)
    yield "py-zip64.zip", py_zip([("z.txt", text, 0)], zip64=True)
    yield "iz-tree.zip", info_zip({b"small.txt": b"hello\r\n", b"empty.bin": b"", b"d1/d2/deep.txt": b"deep",
                                   b"empty-dir": None, gbk: b"gbk", b"with blanks/a b.txt": text})
    yield "iz-extra-fields.zip", info_zip({b"x.txt": text, b"d/": None}, extra=True)
    yield "iz-stored.zip", info_zip({b"s.txt": text}, options=(b"-0",))
    yield "iz-descriptors.zip", info_zip({b"s.txt": text, b"t.txt": b"tee"}, stream=True)
    yield "iz-zip64.zip", info_zip({b"z.txt": text}, options=(b"-fz",))
    for name in ("infozip-1mib-plus-100.zip", "zipfile-1mib-plus-100.zip", "zipfile-hello-300.zip"):
        with open(os.path.join(FIXTURES, name), "rb") as f:
            yield "fixture-" + name, f.read()


def main():
    for target in ("zip_reader", "signature"):
        folder = os.path.join(CORPUS, target)
        if os.path.isdir(folder):
            for n in os.listdir(folder):
                if n.startswith("seed-"):
                    os.remove(os.path.join(folder, n))
    archives = dict(zips())
    for name, data in archives.items():
        put("zip_reader", name, data)
    for name in ("py-comment-138.zip", "py-deflated.zip", "py-empty.zip", "iz-tree.zip", "py-zip64.zip"):
        put("signature", name, archives[name])
    put("signature", "comment-only", SIGNATURE)
    put("signature", "comment-upper", SIGNATURE.upper().replace(b"VRNT-SIG1 ".upper(), b"VRNT-SIG1 "))

    urls = {
        "http": b"http://update.example/soft/vrnt.zip",
        "port": b"hTtP://127.0.0.1:18110/soft/vrnt.zip",
        "ftp": b"ftp://files.example:2121/a",
        "rtsp": b"rtsp://media.example/s",
        "relative": b"http://a.example:8080/soft/vrnt.zip\nnext.zip",
        "rooted": b"http://a.example/soft/vrnt.zip\n/other/path.zip",
        "query-with-scheme": b"http://a.example/soft/vrnt.zip\n/get?from=http://cdn.example/x",
        "relative-query": b"http://a.example/soft/vrnt.zip\nvrnt2.zip?x=ftp://y",
        "absolute": b"http://a.example/soft/vrnt.zip\nHTTP://b.example:81/y",
        "other-scheme": b"http://a.example/soft/vrnt.zip\nsvn+ssh://b.example/x",
        "rename": b"C:\\run\\vrnt(98).zip",
    }
    for name, data in urls.items():
        put("url", name, data)

    kill_names = {
        "plain": b"Voranto.exe",
        "gbk": "更新程序.exe".encode("gbk"),
        "gbk-backslash-trail": b"\x81\x5c.exe",
        "lead-quote": b"\x81\" \x81/im \x81\"explorer.exe",
        "quote": b"Voranto.exe\" /im \"explorer.exe",
        "utf16": "程序.exe".encode("utf-16-le"),
    }
    for name, data in kill_names.items():
        put("kill_name", name, data)

    entry_names = {
        "plain": b"dir/file.txt",
        "gbk": "中文目录/文件.txt".encode("gbk"),
        "utf8": "한글/中文.txt".encode("utf-8"),
        "climb-inside": b"a/../b.txt",
        "climb-out": b"a/../../x.txt",
        "drive": b"C:\\x.txt",
        "unc": b"\\\\server\\share\\x.txt",
        "dots": b".../x.txt",
        "dot-blank": b"a/.. /x.txt",
        "utf16": "a\\..\\b.txt".encode("utf-16-le"),
    }
    for name, data in entry_names.items():
        put("entry_name", name, data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
