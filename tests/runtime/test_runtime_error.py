"""Run-time errors end the program with the error box and -1, without the
exit routines, from whichever thread met them."""
import os
import shutil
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
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(p.wait(30), 255)  # -1 as Wine passes it on
        finally:
            p.kill()

    def test_unreadable_window_definitions_stop_the_start(self):
        p = vrnt.WineProcess(os.path.join(PROGRAMS, "bad_definitions.exe"))
        try:
            box = vrnt.wait_window("^错误$", timeout=60)
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(p.wait(30), 255)
            self.assertFalse(vrnt.find_windows("^bad_definitions$", visible=False))
        finally:
            p.kill()

    def run_ends(self, scenario, screenshot=None):
        """Runs the ends program into a run-time error; returns its log."""
        run = vrnt.RunDir("error")
        self.addCleanup(run.remove)
        exe = shutil.copy(os.path.join(PROGRAMS, "ends.exe"), run.file("ends.exe"))
        p = vrnt.WineProcess(exe, [scenario])
        self.addCleanup(p.kill)
        box = vrnt.wait_window("^错误$", timeout=60)
        if screenshot:
            vrnt.screenshot(screenshot)
        self.assertTrue(p.running(), "the program must wait for the box")
        vrnt.press_until_gone(box, "Return")
        self.assertEqual(p.wait(30), 255)
        with open(run.file("ends.log"), encoding="utf-8") as f:
            return f.read().splitlines()

    def test_a_startup_window_that_cannot_open_ends_without_the_exit_routines(self):
        log = self.run_ends("startup_fail", "runtime-error-startup-window")
        # The libraries still hear of the end; the registered routines do not run.
        self.assertEqual(log, ["library started", "started", "library ending gui"])

    def test_a_write_to_a_window_that_is_not_loaded(self):
        log = self.run_ends("write_unloaded")
        self.assertEqual(log, ["library started", "started", "main created", "library ending gui"])

    def test_an_error_on_another_thread_is_cleaned_up_on_the_gui_thread(self):
        log = self.run_ends("thread_error")
        self.assertEqual(log, ["library started", "started", "main created", "tick",
                               "library ending gui"])

    # The end with -1 and without the exit routines holds from before the box
    # is shown: an end that something else asks for while the box is open
    # ends the same way.

    def start_ends(self, scenario):
        run = vrnt.RunDir("error")
        self.addCleanup(run.remove)
        exe = shutil.copy(os.path.join(PROGRAMS, "ends.exe"), run.file("ends.exe"))
        p = vrnt.WineProcess(exe, [scenario])
        self.addCleanup(p.kill)

        def log():
            with open(run.file("ends.log"), encoding="utf-8") as f:
                return f.read().splitlines()
        return p, log

    def test_another_thread_asking_for_the_end_while_the_box_is_open(self):
        p, log = self.start_ends("error_while_thread_ends")
        # Nobody confirms the box: the other thread's request ends the program.
        self.assertEqual(p.wait(60), 255)
        self.assertEqual(log(), ["library started", "started", "main created", "tick",
                                 "thread asks", "library ending gui"])

    def test_the_last_window_closed_while_the_box_is_open(self):
        p, log = self.start_ends("thread_error")
        vrnt.wait_window("^错误$", timeout=60)
        main = vrnt.wait_window("^ends-main$", timeout=10)
        # The box has the keyboard: a click into the window takes it back
        # (there is no window manager to ask).
        x, y, w, h = vrnt.window_geometry(main)
        vrnt.click_at(x + w // 2, y + h // 2)
        vrnt.press_until_gone(main, "Escape")
        self.assertEqual(p.wait(30), 255)
        self.assertEqual(log(), ["library started", "started", "main created", "tick",
                                 "loop returned", "library ending gui", "static destructor"])


if __name__ == "__main__":
    vrnt.main()
