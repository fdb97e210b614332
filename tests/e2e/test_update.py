"""The whole update, end to end: the built updater.exe under Wine, a fake
Voranto running in its run directory, the signed archive served by nginx."""
import os

import vrnt
from update_env import (UpdateTestCase, FAKE_APP, is_read_only, make_archive, make_run_dir,
                        running_pids, serve_dir, set_read_only, signed, start_fake_app, starts)

NEW_VERSION = b"version 2\r\n"


class WholeUpdate(UpdateTestCase):
    def test_update_replaces_the_files_and_restarts_the_application(self):
        with open(FAKE_APP, "rb") as f:
            app = f.read()
        archive = make_archive([
            ("Voranto.exe", app),  # the running application's own file
            ("version.txt", NEW_VERSION),
            ("readonly.txt", b"replaced\r\n"),
            ("plugins/", None),
            ("plugins/deep/new/part.dat", b"\x00\x01" * 5000),
            ("文档/说明.txt", "说明".encode("gbk")),
        ])
        run = make_run_dir(extra_files={
            "version.txt": b"version 1\r\n",
            "readonly.txt": b"old\r\n",
            "vrnt.exe": b"an old executable",
            "keep.txt": b"not in the archive",
        })
        self.dirs.append(run)
        set_read_only(run.file("readonly.txt"))
        www = serve_dir(signed(archive, run.path))
        self.dirs.append(www)

        start_fake_app(run)
        with vrnt.Nginx(www.path) as server:
            updater = vrnt.WineProcess(run.file("updater.exe"))
            box = vrnt.wait_window("^恭喜$", timeout=90)
            vrnt.screenshot("update-success-box")
            self.assertIn("GET /soft/vrnt.zip", server.access_log())

        # Everything is in place before the user confirms.
        # Wine's process may take a moment to vanish after Windows saw it end.
        vrnt.wait_for(lambda: not running_pids(), 10, what="the application to have ended")
        self.assertEqual(open(run.file("version.txt"), "rb").read(), NEW_VERSION)
        self.assertEqual(open(run.file("readonly.txt"), "rb").read(), b"replaced\r\n")
        self.assertFalse(is_read_only(run.file("readonly.txt")))
        self.assertEqual(open(run.file("plugins", "deep", "new", "part.dat"), "rb").read(),
                         b"\x00\x01" * 5000)
        self.assertTrue(os.path.isdir(run.file("plugins")))
        self.assertEqual(open(run.file("文档", "说明.txt"), "rb").read(), "说明".encode("gbk"))
        self.assertEqual(open(run.file("keep.txt"), "rb").read(), b"not in the archive")
        self.assertFalse(os.path.exists(run.file("vrnt.zip")))
        self.assertFalse(os.path.exists(run.file("vrnt.exe")))
        # While the box is open the application is not started again.
        self.assertEqual(starts(run), 1)
        self.assertTrue(updater.running())

        vrnt.press_until_gone(box, "Return")
        self.assertEqual(updater.wait(60), 0)
        vrnt.wait_for(lambda: starts(run) == 2, 30, what="the application's restart")
        self.assertTrue(running_pids())
        # No leftovers of the extraction.
        leftovers = [p for p in run.snapshot() if "tmp" in p.lower() and p != "keep.txt"]
        self.assertEqual(leftovers, [])

    def test_a_read_only_stale_archive_blocks_nothing(self):
        run = make_run_dir(extra_files={"version.txt": b"version 1\r\n",
                                        "vrnt.zip": b"left by an earlier run"})
        self.dirs.append(run)
        set_read_only(run.file("vrnt.zip"))
        www = serve_dir(signed(make_archive([("version.txt", NEW_VERSION)]), run.path))
        self.dirs.append(www)
        start_fake_app(run)
        with vrnt.Nginx(www.path):
            updater = vrnt.WineProcess(run.file("updater.exe"))
            box = vrnt.wait_window("^恭喜$", timeout=90)
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(updater.wait(60), 0)
        self.assertEqual(open(run.file("version.txt"), "rb").read(), NEW_VERSION)
        self.assertFalse(os.path.exists(run.file("vrnt.zip")))


if __name__ == "__main__":
    vrnt.main()
