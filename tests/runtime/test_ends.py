"""Every way a program on the run time ends: which thread runs the clean-up,
whether the exit routines run (once each, in registration order), whether the
libraries hear of it, whether static destructors run, and the exit code."""
import unittest

import vrnt

# What every run logs before its windows open.
START = ["library started", "started", "main created"]
# The clean-up on the GUI thread with the exit routines.
CLEAN_UP = ["exit A gui ending", "exit B", "library ending gui"]


def Run(scenario):
    return vrnt.ProbeRun("ends", [scenario])


class Ends(unittest.TestCase):
    def run_scenario(self, scenario):
        run = Run(scenario)
        self.addCleanup(run.close)
        return run

    def test_last_window_closed_cleans_up_twice_and_runs_the_routines_once(self):
        run = self.run_scenario("last_window")
        main = vrnt.wait_window("^ends-main$", timeout=60)
        vrnt.press_key(main, "Escape")
        self.assertEqual(run.proc.wait(30), 0)
        # The second clean-up, among the static destructors, finds nothing.
        self.assertEqual(run.log(), START + ["loop returned"] + CLEAN_UP + ["static destructor"])

    def test_end_on_the_gui_thread_ends_at_once_after_the_clean_up(self):
        run = self.run_scenario("gui_end")
        self.assertEqual(run.proc.wait(60), 3)
        self.assertEqual(run.log(), START + ["tick"] + CLEAN_UP)

    def test_end_from_another_thread_is_handed_to_the_gui_thread(self):
        run = self.run_scenario("thread_end")
        self.assertEqual(run.proc.wait(60), 0)
        # The asking thread never resumes; no static destructor runs.
        self.assertEqual(run.log(), START + ["tick", "thread asks"] + CLEAN_UP)

    def test_end_from_another_thread_is_taken_inside_a_modal_loop(self):
        run = self.run_scenario("thread_end_modal")
        self.assertEqual(run.proc.wait(60), 6)
        self.assertEqual(run.log(), START + ["tick", "second created", "thread asks",
                                             "exit A gui ending main-disabled", "exit B",
                                             "library ending gui"])


if __name__ == "__main__":
    vrnt.main()
