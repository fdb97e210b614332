"""Where the build tree under test is, the port that its updater fetches the
update from, and the one bounded wait that every test polls with."""
import os
import time
import unittest

BUILD_DIR = os.environ.get("VRNT_BUILD_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", "build"))
WINE_RUN = os.path.join(BUILD_DIR, "wine-run")
UPDATER_EXE = os.path.join(BUILD_DIR, "updater.exe")
# The port of UPDATE_HOST in test builds (scripts/test builds with it).
UPDATE_PORT = int(os.environ.get("VRNT_UPDATE_PORT", "18080"))
ARTIFACTS = os.path.join(BUILD_DIR, "test-artifacts")


def wait_for(predicate, timeout=30.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def main():
    unittest.main(verbosity=2)
