"""Benchmark (not a test): a 256 MiB file from nginx on loopback, fetched by
the network transfer library under Wine (through net_driver.exe), by the
plainest WinHTTP loop under Wine (winhttp_loop.exe: what WinHTTP itself
delivers here, the most the library can reach) and by curl, several times each
in the same run, interleaved. Prints the throughputs, the ratios and the
library process's peak working set.

    VRNT_BUILD_DIR=build-net python3 bench/download/bench_download.py [--runs N] [--mib M]

Goals: at least 0.9 of curl's throughput, a peak working set under 32 MB.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "harness"))
import vrnt  # noqa: E402

LOOP_EXE = os.path.join(vrnt.BUILD_DIR, "programs", "winhttp_loop.exe")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--mib", type=int, default=256)
    args = ap.parse_args()
    size = args.mib * 1024 * 1024

    os.makedirs(os.path.join(vrnt.BUILD_DIR, "e2e-tmp"), exist_ok=True)
    root = vrnt.RunDir("bench-www")
    out = vrnt.RunDir("bench-out")
    try:
        os.chmod(root.path, 0o755)
        os.makedirs(root.file("soft"))
        with open(root.file("soft", "vrnt.zip"), "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(args.mib):
                f.write(chunk)
        port = vrnt.free_port()
        url = "http://127.0.0.1:%d/soft/vrnt.zip" % port
        lib, loop, curl, peaks = [], [], [], []
        with vrnt.Nginx(root.path, port):
            # One warm-up of each, so that neither pays for a cold start alone.
            vrnt.run_net_driver(url, vrnt.wine_path(out.file("warm.zip")), quiet=1, timeout=600)
            os.remove(out.file("warm.zip"))
            for i in range(args.runs):
                target = out.file("lib.zip")
                run = vrnt.run_net_driver(url, vrnt.wine_path(target), quiet=1, memory=1, block=20480,
                                          timeout=600)
                if run.code != 0 or os.path.getsize(target) != size or run.ended[0][0] != size:
                    print(run.output)
                    raise SystemExit("the library's download failed")
                # The transfer's own time, from submit to the end of the task.
                lib.append(size / (int(run.values["summary.elapsed_ms"]) / 1000.0))
                peaks.append(int(run.values["peak_working_set"]))
                os.remove(target)

                # The same steps as the library: what has arrived, at most
                # 20480 bytes a read, with a receive time-out, into a file.
                target = out.file("loop.zip")
                code, output = vrnt.run_exe(LOOP_EXE, [str(port), "/soft/vrnt.zip", "block=20480", "query=1",
                                                       "receive=10000", "out=" + vrnt.wine_path(target)],
                                            timeout=600)
                fields = output.split()
                if code != 0 or os.path.getsize(target) != size or "ms" not in fields:
                    print(output)
                    raise SystemExit("the WinHTTP loop failed")
                loop.append(size / (int(fields[fields.index("ms") + 1]) / 1000.0))
                os.remove(target)

                target = out.file("curl.zip")
                t0 = time.monotonic()
                subprocess.run(["curl", "-s", "-o", target, url], check=True)
                curl.append(size / (time.monotonic() - t0))
                os.remove(target)
        mib = 1024 * 1024
        lib_m, loop_m, curl_m = statistics.median(lib), statistics.median(loop), statistics.median(curl)
        print("runs: %d, file: %d MiB" % (args.runs, args.mib))
        print("library (Wine): %s MiB/s, median %.1f" % (", ".join("%.1f" % (v / mib) for v in lib), lib_m / mib))
        print("WinHTTP loop:   %s MiB/s, median %.1f" % (", ".join("%.1f" % (v / mib) for v in loop),
                                                          loop_m / mib))
        print("curl:           %s MiB/s, median %.1f" % (", ".join("%.1f" % (v / mib) for v in curl), curl_m / mib))
        print("ratio library/curl: %.2f (goal >= 0.9)" % (lib_m / curl_m))
        print("ratio library/WinHTTP loop: %.2f" % (lib_m / loop_m))
        print("library peak working set: %.1f MB (goal < 32 MB)" % (max(peaks) / 1e6))
    finally:
        root.remove()
        out.remove()


if __name__ == "__main__":
    main()
