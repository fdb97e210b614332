"""Run-time errors end the program with the error box and -1."""
import os
import unittest

import vrnt

PROGRAMS = os.path.join(vrnt.BUILD_DIR, "programs")


class RuntimeErrors(unittest.TestCase):
    def test_exhausted_heap_shows_the_box_and_ends_with_minus_one(self):
        p = vrnt.WineProcess(os.path.join(PROGRAMS, "heap_exhaust.exe"))
        try:
            box = vrnt.wait_window("^错误$", timeout=60)
            vrnt.screenshot("runtime-error-heap")
            self.assertTrue(p.running(), "the program must wait for the box")
            vrnt.press_key(box, "Return")
            self.assertEqual(p.wait(30), 255)  # -1 as Wine passes it on
        finally:
            p.kill()


if __name__ == "__main__":
    vrnt.main()
