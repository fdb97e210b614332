"""A download that is missing, cut short, unsigned or tampered with changes
nothing: the failure box, exit code 1, the application keeps running. An
archive that cannot be extracted whole reports failure too."""
import fault_server as fs
import vrnt
from update_env import (ARCHIVE_PATH, UpdateTestCase, make_archive, make_run_dir, running_pids, serve_dir, signed,
                        start_fake_app, starts, update_server)

FAIL_TITLE = "^更新失败$"


def cut_short(body):
    """A route that announces the whole archive, sends half of it and closes;
    any later request (a resume) is refused."""
    def handler(request, index):
        if index > 0:
            return fs.status_reply(404)
        return fs.Reply(200, body[: len(body) // 2], add_length=False,
                        headers=[("Content-Length", str(len(body)))])
    return handler


class Failures(UpdateTestCase):
    def run_failing_update(self, run, serve):
        """Runs the updater against `serve` (a context manager), expects the
        failure box and exit code 1; returns the run directory's files before
        and after."""
        start_fake_app(run)
        before = run.snapshot()
        with serve:
            updater = vrnt.WineProcess(run.file("updater.exe"))
            box = vrnt.wait_window(FAIL_TITLE, timeout=120)
            self.assertFalse(vrnt.find_windows("^恭喜$"))
            self.assertTrue(running_pids(), "the application must keep running")
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(updater.wait(60), 1)
        self.assertTrue(running_pids())
        return before, run.snapshot()

    def check_download_failure(self, archive_bytes=None, serve=None, name="failure"):
        run = make_run_dir(extra_files={"vrnt.exe": b"old", "version.txt": b"1"})
        self.dirs.append(run)
        if serve is None:
            www = serve_dir(archive_bytes)
            self.dirs.append(www)
            serve = vrnt.Nginx(www.path)
        before, after = self.run_failing_update(run, serve)
        self.assertEqual(after, before, "the run directory changed")
        self.assertEqual(starts(run), 1, "the running application was started twice")

    def test_missing_archive(self):
        self.check_download_failure(None)

    def test_unsigned_archive(self):
        self.check_download_failure(make_archive([("version.txt", b"2")]))

    def test_tampered_archive(self):
        run_tmp = vrnt.RunDir("sign")
        self.dirs.append(run_tmp)
        good = bytearray(signed(make_archive([("version.txt", b"2" * 1000)]), run_tmp.path))
        good[40] ^= 0x01
        self.check_download_failure(bytes(good))

    def test_download_cut_short(self):
        run_tmp = vrnt.RunDir("sign")
        self.dirs.append(run_tmp)
        body = signed(make_archive([("big.bin", bytes(range(256)) * 4000)]), run_tmp.path)
        self.check_download_failure(serve=update_server().route(ARCHIVE_PATH, cut_short(body)))

    def test_archive_whose_third_entry_cannot_be_written(self):
        run = make_run_dir(extra_files={"vrnt.exe": b"old", "c.txt/inside": b"a folder"})
        self.dirs.append(run)
        archive = make_archive([("a.txt", b"A"), ("b.txt", b"B"), ("c.txt", b"C"), ("d.txt", b"D")])
        www = serve_dir(signed(archive, run.path))
        self.dirs.append(www)
        start_fake_app(run)
        with vrnt.Nginx(www.path):
            updater = vrnt.WineProcess(run.file("updater.exe"))
            box = vrnt.wait_window(FAIL_TITLE, timeout=120)
            vrnt.screenshot("update-failure-box")
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(updater.wait(60), 1)
        files = run.snapshot()
        self.assertEqual(files.get("a.txt"), b"A")
        self.assertEqual(files.get("b.txt"), b"B")
        self.assertNotIn("d.txt", files)
        self.assertEqual(files.get("c.txt/inside"), b"a folder")
        self.assertNotIn("vrnt.zip", files)
        # The update did not go through, so the old executable stays.
        self.assertEqual(files.get("vrnt.exe"), b"old")
        # It was ended for the extraction and is running again afterwards.
        vrnt.wait_for(lambda: running_pids(), 30, what="the application running again")


if __name__ == "__main__":
    vrnt.main()
