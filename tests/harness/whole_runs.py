"""Runs each GoogleTest executable of a build tree as one process, all its
cases in one run. ctest runs every case in a process of its own, which hides
cases that rely on running alone or in a given order.

    python3 whole_runs.py BUILD_DIR

The executables and their resource locks come from ctest's own list of the
discovered cases. Executables whose cases take a lock run one at a time; the
others run beside them. Exits 1 when any executable fails."""
import concurrent.futures
import json
import subprocess
import sys

TIMEOUT = 900


def executables(build_dir):
    """{exe: (emulator, working directory, locks)} of the discovered cases."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build_dir, capture_output=True,
                             text=True, check=True).stdout
    found = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if not any(a.startswith("--gtest_filter=") for a in command):
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        emulator, exe = command[0], command[1]
        _, _, locks = found.setdefault(exe, (emulator, props.get("WORKING_DIRECTORY", build_dir), set()))
        locks.update(props.get("RESOURCE_LOCK", []))
    return found


def run_whole(exe, emulator, cwd):
    """(passed, summary, output) of one run of every case of `exe`."""
    try:
        p = subprocess.run([emulator, exe, "--gtest_also_run_disabled_tests"], cwd=cwd,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return False, "did not end within %d s" % TIMEOUT, ""
    out = (p.stdout + p.stderr).decode("utf-8", "replace")
    totals = [l for l in out.splitlines() if l.startswith("[  PASSED  ]") or
              (l.startswith("[  FAILED  ]") and "listed below" in l)]
    return p.returncode == 0, "; ".join(totals) or "exit code %d" % p.returncode, out


def main():
    build_dir = sys.argv[1]
    found = executables(build_dir)
    locked = sorted(e for e, (_, _, locks) in found.items() if locks)
    free = sorted(e for e, (_, _, locks) in found.items() if not locks)
    results = {}

    def one(exe):
        emulator, cwd, _ = found[exe]
        results[exe] = run_whole(exe, emulator, cwd)

    def one_at_a_time(exes):
        for exe in exes:
            one(exe)

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(free) + 1) as pool:
        jobs = [pool.submit(one_at_a_time, locked)] + [pool.submit(one, e) for e in free]
        for job in jobs:
            job.result()
    failed = 0
    for exe in sorted(results):
        passed, summary, out = results[exe]
        print("whole run %-6s %s: %s" % ("passed" if passed else "FAILED", exe, summary))
        if not passed:
            failed += 1
            print(out[-20000:])
    print("whole runs: %d of %d executables passed" % (len(results) - failed, len(results)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
