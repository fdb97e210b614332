"""Extraction benchmark: a 256 MiB archive (many small files, a few large ones)
extracted by the compression library under Wine and by Info-ZIP's `unzip -o`
in the same run, and a signature check over it. Prints throughputs and the
library's ratio to unzip.

Run: ninja -C BUILD bench_extract  (or VRNT_BUILD_DIR=BUILD
PYTHONPATH=tests/harness python3 bench/extract/run_bench.py [--runs N]).
The archive is made once and kept in BUILD/bench-extract/.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

import signing
import vrnt

BENCH_EXE = os.path.join(vrnt.BUILD_DIR, "bench", "bench_extract.exe")
WORK = os.path.join(vrnt.BUILD_DIR, "bench-extract")
ARCHIVE = os.path.join(WORK, "bench-v1.zip")
MiB = 1 << 20

# Bytes with about 4 bits of entropy each: they deflate to a bit over half,
# like program files do.
HALF_ENTROPY = bytes.maketrans(bytes(range(256)), bytes(b"etaoinsrhdlucmfw"[i % 16] for i in range(256)))


def compressible(rnd, size):
    return rnd.randbytes(size).translate(HALF_ENTROPY)


def make_archive():
    """Makes the tree and zips it with Info-ZIP's zip (default level)."""
    src = os.path.join(WORK, "src")
    shutil.rmtree(src, ignore_errors=True)
    rnd = random.Random(2024)
    # Many small files in nested folders.
    for i in range(3000):
        folder = os.path.join(src, "data", "d%02d" % (i % 40), "s%d" % (i % 7))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%04d.dat" % i), "wb") as f:
            f.write(compressible(rnd, rnd.randint(512, 48 * 1024)))
    # A few large ones: two that do not compress, three that do.
    os.makedirs(os.path.join(src, "bin"), exist_ok=True)
    for i in range(2):
        with open(os.path.join(src, "bin", "media%d.pak" % i), "wb") as f:
            for _ in range(48):
                f.write(rnd.randbytes(MiB))
    for i in range(3):
        with open(os.path.join(src, "bin", "module%d.dll" % i), "wb") as f:
            for _ in range(72):
                f.write(compressible(rnd, MiB))
    tmp = ARCHIVE + ".part"
    if os.path.exists(tmp):
        os.remove(tmp)
    subprocess.run(["zip", "-q", "-r", tmp, "."], cwd=src, check=True)
    shutil.rmtree(src)
    signing.sign_archive(tmp)
    os.replace(tmp, ARCHIVE)


def tree_size(root):
    return sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(root) for n in names)


def run_library(target):
    rc, out = vrnt.run_exe(BENCH_EXE, ["extract", signing.windows_path(ARCHIVE), signing.windows_path(target)],
                           timeout=900)
    result, seconds = out.split()[:2]
    if result != "1":
        sys.exit("the library's extraction failed: %s" % out)
    return float(seconds)


def run_unzip(target):
    start = time.perf_counter()
    subprocess.run(["unzip", "-o", "-q", ARCHIVE, "-d", target], check=True)
    return time.perf_counter() - start


def run_verify():
    rc, out = vrnt.run_exe(BENCH_EXE, ["verify", signing.windows_path(ARCHIVE), signing.dev_public_key()],
                           timeout=300)
    result, seconds = out.split()[:2]
    if result != "1":
        sys.exit("the signature check failed: %s" % out)
    return float(seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3, help="runs of each tool; the best counts")
    args = parser.parse_args()
    os.makedirs(WORK, exist_ok=True)
    if not os.path.exists(ARCHIVE):
        print("making the archive (once) ...", flush=True)
        make_archive()

    os.environ.setdefault("VRNT_WINEPREFIX", os.path.join(vrnt.BUILD_DIR, "wineprefix"))
    # One wineserver for the run, so Wine's start costs little (its output
    # must not hold on to our pipes).
    env = dict(os.environ, WINEPREFIX=os.environ["VRNT_WINEPREFIX"])
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The first Wine program of a server starts Wine's own services, which
    # keep its output open: start them here, on /dev/null.
    subprocess.run([vrnt.WINE_RUN, "cmd", "/c", "exit", "0"], **quiet)
    subprocess.run(["wineserver", "-p"], env=env, **quiet)
    try:
        archive_bytes = os.path.getsize(ARCHIVE)
        lib_times, unzip_times, verify_times = [], [], []
        extracted = 0
        for i in range(args.runs):
            for name, runner, times in (("library", run_library, lib_times), ("unzip", run_unzip, unzip_times)):
                target = os.path.join(WORK, "out-" + name)
                shutil.rmtree(target, ignore_errors=True)
                subprocess.run(["sync"])
                times.append(runner(target))
                extracted = tree_size(target)
            verify_times.append(run_verify())
    finally:
        subprocess.run(["wineserver", "-k"], env=env, **quiet)
        for name in ("library", "unzip"):
            shutil.rmtree(os.path.join(WORK, "out-" + name), ignore_errors=True)

    lib, unz, ver = min(lib_times), min(unzip_times), min(verify_times)
    print("archive: %.1f MiB, extracted: %.1f MiB, best of %d runs" % (archive_bytes / MiB, extracted / MiB, args.runs))
    print("library (Unzip under Wine): %6.3f s  %7.1f MB/s of archive  %7.1f MB/s extracted" %
          (lib, archive_bytes / lib / 1e6, extracted / lib / 1e6))
    print("Info-ZIP unzip -o:          %6.3f s  %7.1f MB/s of archive  %7.1f MB/s extracted" %
          (unz, archive_bytes / unz / 1e6, extracted / unz / 1e6))
    print("ratio library / unzip:      %.2f  (goal >= 0.90)" % (unz / lib))
    print("signature check:            %6.3f s  %7.1f MB/s  (goal > 300)" % (ver, archive_bytes / ver / 1e6))
    print("all runs (s): library %s, unzip %s, signature %s" %
          (" ".join("%.3f" % t for t in lib_times), " ".join("%.3f" % t for t in unzip_times),
           " ".join("%.3f" % t for t in verify_times)))


if __name__ == "__main__":
    with vrnt.display():
        main()
