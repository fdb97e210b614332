"""The final sequence: once it has begun, the program's end waits for it.
Close requests are held back, the last window's end ends nothing, an end
asked for meanwhile waits, and the sequence's own end_program gives the exit
code after the exit routine has run once. It cannot begin once the end has
begun, and when both start at the same moment exactly one of them wins."""
import unittest

import vrnt


def focus(wid):
    """Gives a window the keyboard by a click into it, below the caption bar
    (there is no window manager to ask). Keys go to the focused window, not
    to the one that xdotool names."""
    x, y, w, h = vrnt.window_geometry(wid)
    vrnt.click_at(x + w // 2, y + h - 20)


def Run(*args):
    return vrnt.ProbeRun("final_sequence", args)


class FinalSequence(unittest.TestCase):
    def start(self, *args):
        run = Run(*args)
        self.addCleanup(run.close)
        return run

    def test_close_requests_are_held_back_until_the_sequence_ends(self):
        run = self.start("held")
        windows = {"main": vrnt.wait_window("^seq-main$", timeout=60),
                   "second": vrnt.wait_window("^seq-second$", timeout=30)}
        # The sequence's own sends and posts of WM_CLOSE and of the system's
        # close command have all been dealt with.
        for name in windows:
            run.wait_line("closes done " + name)

        def closes(name):
            return run.log().count("close " + name)

        actions = [("Escape", lambda wid: (focus(wid), vrnt.press_key(wid, "Escape"))),
                   ("Alt+F4", lambda wid: (focus(wid), vrnt.press_key(wid, "alt+F4"))),
                   ("close button", vrnt.click_close_button)]
        for what, act in actions:
            for name, wid in windows.items():
                with self.subTest(action=what, window=name):
                    before = closes(name)
                    act(wid)
                    vrnt.wait_for(lambda: closes(name) > before, 30,
                                  what="the %s of %s to arrive" % (what, name))
                    self.assertIn(wid, vrnt.find_windows("^seq-%s$" % name))
        vrnt.screenshot("final-sequence-windows-held")
        self.assertTrue(run.proc.running())

        with open(run.dir.file("finish"), "w"):
            pass
        self.assertEqual(run.proc.wait(60), 0, "the sequence's code, not the stranger's 5")
        log = run.log()
        self.assertIn("sequence begun first=1 again=0 gui-again=0", log)
        self.assertIn("stranger asks", log)
        self.assertIn("windows main=1 second=1 released=0", log)
        self.assertEqual([l for l in log if l.startswith("exit A")], ["exit A gui ending"])
        self.assertNotIn("loop returned", log)
        self.assertNotIn("static destructor", log)

    def test_the_last_window_gone_ends_nothing_while_the_sequence_runs(self):
        run = self.start("last_closed")
        self.assertEqual(run.proc.wait(60), 7)
        log = run.log()
        self.assertIn("windows destroyed quit=0", log)
        self.assertIn("windows gone released=0", log)
        self.assertEqual([l for l in log if l.startswith("exit A")], ["exit A gui ending"])
        self.assertNotIn("loop returned", log)

    def test_no_sequence_once_the_end_has_begun(self):
        with self.subTest(end="the last window closed"):
            run = self.start("refused")
            vrnt.press_until_gone(vrnt.wait_window("^seq-main$", timeout=60), "Escape")
            self.assertEqual(run.proc.wait(30), 0)
            log = [l for l in run.log() if not l.startswith("close ")]
            self.assertEqual(log, ["started", "main created", "loop returned",
                                         "exit A gui ending", "sequence in clean-up gui=0 other=0",
                                         "static destructor"])
        with self.subTest(end="a run-time error"):
            run = self.start("error")
            box = vrnt.wait_window("^错误$", timeout=60)
            run.wait_line("sequence during the error box 0")
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(run.proc.wait(30), 255)
            self.assertFalse([l for l in run.log() if l.startswith("exit A")])

    def test_the_last_window_and_the_sequence_at_the_same_moment(self):
        # The head start of one thread over the other, in microseconds: the
        # window first, the sequence first, both at once, and (about a
        # millisecond after the window here) the sequence beginning around the
        # moment the clean-up takes over.
        offsets = [(0, 0), (0, 0), (200, 0), (0, 200)]
        offsets += [(0, us) for us in (500, 800, 1000, 1200, 1400, 1600, 1800, 2000, 2500, 4000)]
        outcomes = {}
        for gui_us, thread_us in offsets * 2:
            with self.subTest(gui_us=gui_us, thread_us=thread_us):
                run = self.start("race", str(gui_us), str(thread_us))
                code = run.proc.wait(60)
                log = run.log()
                exits = [l for l in log if l.startswith("exit A")]
                self.assertEqual(exits, ["exit A gui ending"], "the exit routine runs once")
                if code == 9:
                    self.assertIn("sequence ran", log)
                    self.assertIn("sequence intact", log)
                    self.assertNotIn("sequence refused", log)
                else:
                    # Refused, or the process ended before the thread asked.
                    self.assertEqual(code, 0)
                    self.assertNotIn("sequence ran", log)
                    self.assertIn("loop returned", log)
                outcomes[code] = outcomes.get(code, 0) + 1
                run.close()
        print("outcomes (exit code: runs):", outcomes)


if __name__ == "__main__":
    vrnt.main()
