"""An archive may carry a new updater.exe: the running updater's own file is
replaced, and the old one it set aside is gone after the next start."""
import os

import vrnt
from update_env import (UpdateTestCase, make_archive, make_run_dir, serve_dir, signed,
                        start_fake_app, starts)


class SelfUpdate(UpdateTestCase):
    def test_the_updater_replaces_its_own_file(self):
        with open(vrnt.UPDATER_EXE, "rb") as f:
            # Still the same program: bytes after the image change nothing of it.
            new_updater = f.read() + b"\0a newer build of the updater\0"
        run = make_run_dir(extra_files={"version.txt": b"1"})
        self.dirs.append(run)
        www = serve_dir(signed(make_archive([("updater.exe", new_updater), ("version.txt", b"2")]),
                               run.path))
        self.dirs.append(www)
        start_fake_app(run)
        files_before = set(os.listdir(run.path))
        with vrnt.Nginx(www.path):
            updater = vrnt.WineProcess(run.file("updater.exe"))
            box = vrnt.wait_window("^恭喜$", timeout=90)
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(updater.wait(60), 0)
        vrnt.wait_for(lambda: starts(run) == 2, 30, what="the application's restart")
        with open(run.file("updater.exe"), "rb") as f:
            self.assertTrue(f.read() == new_updater, "the new updater is not in place")
        self.assertEqual(open(run.file("version.txt"), "rb").read(), b"2")
        set_aside = set(os.listdir(run.path)) - files_before - {"vrnt.zip"}
        self.assertEqual(len(set_aside), 1, "expected the old updater set aside: %r" % set_aside)

        # The next start, whatever comes of it, removes the old file.
        www_empty = serve_dir(None)
        self.dirs.append(www_empty)
        with vrnt.Nginx(www_empty.path):
            again = vrnt.WineProcess(run.file("updater.exe"))
            box = vrnt.wait_window("^更新失败$", timeout=90)
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(again.wait(60), 1)
        self.assertEqual(set(os.listdir(run.path)) - files_before - {"vrnt.zip"}, set())


if __name__ == "__main__":
    vrnt.main()
