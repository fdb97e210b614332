"""What the user does with the windows while the archive downloads."""
import os

import fault_server as fs
import vrnt
from update_env import (ARCHIVE_PATH, UpdateTestCase, make_archive, make_run_dir, running_pids, signed,
                        start_fake_app, starts, update_server)

NOTICE = vrnt.NOTICE_WINDOW


class WindowsDuringDownload(UpdateTestCase):
    def archive(self, run):
        # Incompressible, so that the archive is as large as its content.
        return signed(make_archive([("version.txt", b"2"), ("big.bin", os.urandom(400000))]),
                      run.path)

    def test_closing_both_windows_stops_without_updating(self):
        run = make_run_dir(extra_files={"version.txt": b"1", "vrnt.exe": b"old"})
        self.dirs.append(run)
        body = self.archive(run)
        start_fake_app(run)
        # A slow line that stalls after 16 KiB until the server stops; the
        # client's retries get no answer, so that the download neither ends
        # nor fails by itself while the user closes the windows.
        stalled = fs.Reply(200, body, pace=(4096, 0.05), stall_after=16384)
        no_answer = fs.Reply(raw=b"")
        with update_server().route(ARCHIVE_PATH, lambda request, index: no_answer if index else stalled):
            updater = vrnt.WineProcess(run.file("updater.exe"))
            notice = vrnt.wait_window(NOTICE, timeout=60)
            progress = vrnt.wait_progress_window()
            vrnt.screenshot("download-stalled")
            vrnt.press_key(progress, "Escape")
            vrnt.wait_for(lambda: progress not in vrnt.find_windows(""), 20,
                          what="the progress window to close")
            self.assertTrue(updater.running(), "closing the progress window alone ends nothing")
            # Nothing has the keyboard focus once the progress window is gone
            # (there is no window manager), so the user clicks.
            vrnt.click_close_until_gone(notice)
            self.assertEqual(updater.wait(60), 0)
        # No finishing sequence ran: no box, the application untouched.
        self.assertFalse(vrnt.find_windows("^(恭喜|更新失败)$"))
        self.assertTrue(running_pids())
        self.assertEqual(starts(run), 1)
        self.assertEqual(open(run.file("version.txt"), "rb").read(), b"1")
        self.assertEqual(open(run.file("vrnt.exe"), "rb").read(), b"old")
        # The stopped download's partial archive went with the program.
        self.assertFalse(os.path.exists(run.file("vrnt.zip")))

    def test_update_completes_after_the_progress_window_was_closed(self):
        run = make_run_dir(extra_files={"version.txt": b"1"})
        self.dirs.append(run)
        body = self.archive(run)
        start_fake_app(run)
        with update_server().route(ARCHIVE_PATH, fs.Reply(200, body, pace=(8192, 0.1))):
            updater = vrnt.WineProcess(run.file("updater.exe"))
            vrnt.wait_window(NOTICE, timeout=60)
            progress = vrnt.wait_progress_window()
            vrnt.press_key(progress, "Escape")
            box = vrnt.wait_window("^恭喜$", timeout=120)
            self.assertEqual(open(run.file("version.txt"), "rb").read(), b"2")
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(updater.wait(60), 0)
        vrnt.wait_for(lambda: starts(run) == 2, 30, what="the restart")


if __name__ == "__main__":
    vrnt.main()
