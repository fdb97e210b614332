"""The updater's start as the user sees it: the notice window, then the
progress window over it, both centred on the screen, and how they close."""
import time
import unittest

import fault_server as fs
import vrnt
from update_env import ARCHIVE_PATH, make_run_dir, update_server

NOTICE = vrnt.NOTICE_WINDOW


class Startup(unittest.TestCase):
    def setUp(self):
        self.run_dir = make_run_dir()
        self.addCleanup(self.run_dir.remove)
        # Headers and then nothing until the server stops: the download
        # neither finishes nor fails while the test looks.
        self.server = update_server().route(ARCHIVE_PATH, fs.Reply(200, bytes(1000000), stall_after=0))
        self.server.__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.updater = vrnt.WineProcess(self.run_dir.file("updater.exe"))
        self.addCleanup(self.updater.kill)
        self.notice = vrnt.wait_window(NOTICE, timeout=60)
        self.progress = vrnt.wait_progress_window()

    def windows(self):
        """The updater's visible top-level windows with their geometry."""
        out = {}
        for w in vrnt.xdotool("search", "--onlyvisible", "--classname", "updater.exe").split():
            try:
                g = vrnt.window_geometry(int(w))
            except KeyError:
                continue
            if g[2] > 1 and g[3] > 1:
                out[int(w)] = g
        return out

    def test_both_windows_stand_centred_and_the_progress_window_opens_once(self):
        screen = tuple(int(v) for v in vrnt.xdotool("getdisplaygeometry").split())
        self.assertEqual(screen, (1920, 1080))
        self.assertEqual(vrnt.window_geometry(self.notice), (736, 484, 447, 111))
        self.assertEqual(vrnt.window_geometry(self.progress), (764, 495, 391, 90))
        vrnt.wait_for(lambda: self.server.requests, 30, what="the download's request")
        vrnt.screenshot("startup-both-windows")
        # Through three of the progress timer's ticks, every tenth of a second:
        # one progress window, one download, the notice window still open.
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline:
            self.assertEqual(sorted(self.windows()), sorted([self.notice, self.progress]))
            self.assertEqual([r.target for r in self.server.requests], [ARCHIVE_PATH])
            time.sleep(0.1)

    def test_esc_closes_only_the_progress_window_and_alt_f4_the_notice_window(self):
        vrnt.press_key(self.progress, "Escape")
        vrnt.wait_for(lambda: self.progress not in self.windows(), 20,
                      what="the progress window to close")
        self.assertIn(self.notice, self.windows())
        vrnt.screenshot("startup-notice-alone")
        self.assertTrue(self.updater.running(), "the notice window is still open")
        vrnt.press_key(self.notice, "alt+F4")
        self.assertEqual(self.updater.wait(60), 0)


if __name__ == "__main__":
    vrnt.main()
