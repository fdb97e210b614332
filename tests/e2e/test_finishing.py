"""Once the update is being applied it runs to its end, whatever the user does
with the windows, and a second updater started meanwhile touches nothing."""
import os

import vrnt
from update_env import (UpdateTestCase, make_archive, make_run_dir, running_pids, serve_dir,
                        signed, start_fake_app, starts)

# Large enough that checking its signature and extracting it take a while
# under Wine; incompressible, so that the archive is that large too.
BIG = 160 * 1024 * 1024


class Finishing(UpdateTestCase):
    @classmethod
    def setUpClass(cls):
        cls.big = os.urandom(BIG)
        sign_dir = vrnt.RunDir("sign")
        try:
            cls.archive = signed(make_archive([("version.txt", b"2"), ("big.bin", cls.big)],
                                              stored=True), sign_dir.path)
        finally:
            sign_dir.remove()

    def start_update(self):
        """A run directory with the application running and the updater
        downloading the big archive from nginx (self.server); returns (run,
        updater)."""
        run = make_run_dir(extra_files={"version.txt": b"1", "vrnt.exe": b"old"})
        self.dirs.append(run)
        www = serve_dir(self.archive)
        self.dirs.append(www)
        start_fake_app(run)
        self.server = vrnt.Nginx(www.path)
        self.server.__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        updater = vrnt.WineProcess(run.file("updater.exe"))
        return run, updater

    def updater_pid(self):
        return vrnt.wait_for(lambda: (vrnt.windows_processes("updater.exe") or [None])[0], 30,
                             what="the updater's process")

    def extracting(self, run):
        """True once the extraction has begun: the application has been ended
        and a temporary file is being written beside big.bin."""
        if running_pids():
            return False
        return any(name not in ("version.txt", "vrnt.exe", "vrnt.zip", "Voranto.exe",
                                "updater.exe", "starts.log")
                   for name in os.listdir(run.path))

    def signature_check(self, server, pid, app_pid):
        """A poll that is true while the signature is being checked: the
        archive has been sent whole, the updater has read a fifth of it again
        since, and the application still runs. Cheap, since the check takes
        less than a second."""
        sent_at = []

        def poll():
            if not sent_at:
                if "GET /soft/vrnt.zip" not in server.access_log():
                    return False
                sent_at.append(vrnt.read_bytes(pid))
            return (vrnt.read_bytes(pid) - sent_at[0] > 0.2 * len(self.archive)
                    and vrnt.process_alive(app_pid))
        return poll

    def close_both_windows(self, notice, progress):
        vrnt.press_key(progress, "Escape")
        vrnt.press_key(notice, "Escape")
        vrnt.click_close_button(notice)

    def check_finished_update(self, run, updater, notice, progress):
        box = vrnt.wait_window("^恭喜$", timeout=180)
        # The close requests were held back: both windows are still there.
        self.assertIn(notice, vrnt.find_windows(""))
        self.assertIn(progress, vrnt.find_windows(""))
        vrnt.press_until_gone(box, "Return")
        self.assertEqual(updater.wait(60), 0)
        vrnt.wait_for(lambda: starts(run) == 2, 30, what="the application's restart")
        self.assertTrue(running_pids())
        self.assertFalse(os.path.exists(run.file("vrnt.zip")))
        self.assertEqual(open(run.file("version.txt"), "rb").read(), b"2")
        with open(run.file("big.bin"), "rb") as f:
            self.assertTrue(f.read() == self.big, "big.bin differs from the archive's")

    def test_closing_the_windows_during_the_extraction(self):
        run, updater = self.start_update()
        notice = vrnt.wait_window(vrnt.NOTICE_WINDOW, timeout=60)
        progress = vrnt.wait_progress_window()
        vrnt.wait_for(lambda: self.extracting(run), 180, interval=0.02, what="the extraction")
        self.close_both_windows(notice, progress)
        vrnt.screenshot("closed-during-extraction")
        self.check_finished_update(run, updater, notice, progress)

    def test_closing_the_windows_during_the_signature_check(self):
        run, updater = self.start_update()
        notice = vrnt.wait_window(vrnt.NOTICE_WINDOW, timeout=60)
        progress = vrnt.wait_progress_window()
        pid = self.updater_pid()
        app_pid = running_pids()[0]
        vrnt.wait_for(self.signature_check(self.server, pid, app_pid), 180, interval=0.002,
                      what="the signature check")
        self.close_both_windows(notice, progress)
        self.check_finished_update(run, updater, notice, progress)

    def test_a_second_updater_touches_nothing(self):
        run, first = self.start_update()
        notice = vrnt.wait_window(vrnt.NOTICE_WINDOW, timeout=60)
        progress = vrnt.wait_progress_window()
        vrnt.wait_for(lambda: self.extracting(run), 180, interval=0.02, what="the extraction")
        second = vrnt.WineProcess(run.file("updater.exe"))
        # It ends at once, with 0, having shown nothing.
        self.assertEqual(second.wait(30), 0)
        self.assertEqual(len(vrnt.find_windows(vrnt.NOTICE_WINDOW)), 1)
        self.assertFalse(vrnt.find_windows("^更新失败$"))
        self.assertEqual(starts(run), 1)
        # The first one ends as usual.
        self.check_finished_update(run, first, notice, progress)


if __name__ == "__main__":
    vrnt.main()
