"""Closing the notice window before the start-up timer's first tick: no
progress window, no download, the globals released, exit code 0."""
import os
import unittest

import vrnt

PROGRAM = os.path.join(vrnt.BUILD_DIR, "programs", "early_close.exe")


class EarlyClose(unittest.TestCase):
    def test_closing_the_notice_window_before_the_first_tick(self):
        run = vrnt.RunDir("early")
        self.addCleanup(run.remove)
        exe = run.copy_in(PROGRAM)
        code, _ = vrnt.run_exe(exe, timeout=60)
        self.assertEqual(code, 0)
        with open(run.file("early_close.txt")) as f:
            report = dict(line.strip().split("=", 1) for line in f if "=" in line)
        self.assertEqual(report, {
            "startup_ticks": "0",
            "progress_windows": "0",
            "archive_name": "null",   # the exit routine found it null
            "record_released": "1",
            "object_released": "1",
        })
        self.assertFalse(os.path.exists(run.file("vrnt.zip")))


if __name__ == "__main__":
    vrnt.main()
