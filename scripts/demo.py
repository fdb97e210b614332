"""The demo: runs the built updater under Wine and shows what it does."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
os.environ["VRNT_BUILD_DIR"] = os.path.abspath(sys.argv[1])
import vrnt  # noqa: E402


def main():
    run = vrnt.RunDir("demo")
    exe = run.copy_in(vrnt.UPDATER_EXE)
    print("demo: run directory", run.path)
    p = vrnt.WineProcess(exe)
    try:
        code = p.wait(20)
        print("demo: updater ended with", code)
    except AssertionError:
        shot = vrnt.screenshot("demo")
        print("demo: screenshot", shot)
    finally:
        p.kill()


if __name__ == "__main__":
    main()
