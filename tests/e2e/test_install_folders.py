"""The update from install folders that real installs have: blanks,
parentheses and Chinese characters in the path, and programs planted where a
careless start would find them instead of the right ones."""
import os
import shutil

import vrnt
from update_env import (FAKE_APP, UpdateTestCase, kill_all, make_archive, make_run_dir, running_pids,
                        serve_dir, signed, start_fake_app, start_records)

# (case, the run directory below a temporary folder)
FOLDERS = [
    ("blanks and parentheses", "Program Files (x86)/Voranto"),
    ("Chinese characters and blanks", "Program Files/沃兰托 软件 (测试)"),
]


class InstallFolders(UpdateTestCase):
    def test_update_in_awkward_folders(self):
        archive = make_archive([("version.txt", b"2")])
        for case, below in FOLDERS:
            with self.subTest(case):
                for image in self.IMAGES:
                    kill_all(image)
                run = make_run_dir(extra_files={"version.txt": b"1"}, below=below)
                self.dirs.append(run)
                # What the system would try for an unquoted path split at its
                # blanks, and a Taskkill that a search of the run directory
                # would find first. Each records its start in its own folder.
                decoy_folders = set()
                folder = run.top
                for part in below.split("/"):
                    for word_end in [i for i, c in enumerate(part) if c == " "]:
                        decoy = os.path.join(folder, part[:word_end] + ".exe")
                        shutil.copy2(FAKE_APP, decoy)
                        decoy_folders.add(folder)
                    folder = os.path.join(folder, part)
                run.copy_in(FAKE_APP, "Taskkill.exe")
                www = serve_dir(signed(archive, run.path))
                self.dirs.append(www)

                start_fake_app(run)
                with vrnt.Nginx(www.path):
                    updater = vrnt.WineProcess(run.file("updater.exe"))
                    box = vrnt.wait_window("^恭喜$", timeout=90)
                    self.assertFalse(running_pids(), "the application was not ended")
                    vrnt.press_until_gone(box, "Return")
                    self.assertEqual(updater.wait(60), 0)
                vrnt.wait_for(lambda: len(start_records(run.path)) == 2, 30,
                              what="the application's restart")
                self.assertEqual(open(run.file("version.txt"), "rb").read(), b"2")

                restart = start_records(run.path)[1]
                app_path = vrnt.wine_path(run.file("Voranto.exe"))
                self.assertEqual(restart["cmdline"].lower(), '"%s"' % app_path.lower())
                self.assertEqual(len(running_pids()), 1)
                for folder in decoy_folders:
                    self.assertEqual(start_records(folder), [], "a decoy in %s ran" % folder)
                # The planted Taskkill.exe never ran: every start recorded in
                # the run directory is Voranto's.
                for record in start_records(run.path):
                    self.assertNotIn("taskkill", record["cmdline"].lower())


if __name__ == "__main__":
    vrnt.main()
