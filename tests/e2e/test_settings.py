"""The executable name from data\\login.ini decides which process the update
ends. A name that cannot be used (not a plain file name, no text in the ANSI
code page, or the updater's own) falls back to Voranto.exe, as a missing one
does, and nothing is extracted while a process of the name still runs."""
import os
import subprocess
import threading

import vrnt
from update_env import (UpdateTestCase, kill_all, make_archive, make_run_dir, running_pids,
                        serve_dir, signed, start_fake_app, starts)


def ini(value):
    raw = value if isinstance(value, bytes) else value.encode("gbk")
    return b"[" + "文件名".encode("gbk") + b"]\r\n" + "文件名称".encode("gbk") + b"=" + raw + b"\r\n"


# (case, login.ini bytes or None, fake programs running, programs that must be ended)
CASES = [
    ("no settings file", None, ["Voranto.exe"], ["Voranto.exe"]),
    ("another name", ini("Other.exe"), ["Voranto.exe", "Other.exe"], ["Other.exe"]),
    ("a two-byte GBK name", ini("沃兰托.exe"), ["Voranto.exe", "沃兰托.exe"], ["沃兰托.exe"]),
    ("empty value", ini(""), ["Voranto.exe"], ["Voranto.exe"]),
    ("a quote", ini('Voranto.exe" /im "Other.exe'), ["Voranto.exe", "Other.exe"], ["Voranto.exe"]),
    ("a slash", ini("sub/Other.exe"), ["Voranto.exe"], ["Voranto.exe"]),
    ("a wildcard", ini("Oth*"), ["Voranto.exe", "Other.exe"], ["Voranto.exe"]),
    ("a second /im", ini("Voranto.exe /im Other.exe"), ["Voranto.exe", "Other.exe"], ["Voranto.exe"]),
    # A GBK lead byte before ASCII is no character: the quote is not hidden.
    ("a lead byte before a quote", ini(b'\x81" /im \x81"Other.exe'), ["Voranto.exe", "Other.exe"],
     ["Voranto.exe"]),
    ("the updater's own name", ini("UPDATER.exe"), ["Voranto.exe"], ["Voranto.exe"]),
]


class KillBySettings(UpdateTestCase):
    def test_settings_cases(self):
        archive = make_archive([("version.txt", b"2")])
        for case, settings, running, ended in CASES:
            with self.subTest(case):
                for image in self.IMAGES:
                    kill_all(image)
                run = make_run_dir(ini=settings, fake_names=running)
                www = serve_dir(signed(archive, run.path))
                try:
                    for name in running:
                        start_fake_app(run, name)
                    with vrnt.Nginx(www.path):
                        updater = vrnt.WineProcess(run.file("updater.exe"))
                        box = vrnt.wait_window("^恭喜$", timeout=90)
                        for name in running:
                            alive = bool(running_pids(name.lower()))
                            self.assertEqual(alive, name not in ended, "%s running: %s" % (name, alive))
                        vrnt.press_until_gone(box, "Return")
                        self.assertEqual(updater.wait(60), 0)
                    self.assertEqual(open(run.file("version.txt"), "rb").read(), b"2")
                    # The restart starts Voranto.exe, whatever name was read,
                    # and only when none runs: never a second instance.
                    restarted = "Voranto.exe" in ended
                    vrnt.wait_for(lambda: starts(run) == len(running) + restarted, 30,
                                  what="Voranto.exe started again" if restarted else "no restart")
                    self.assertEqual(len(running_pids("voranto.exe")), 1)
                finally:
                    run.remove()
                    www.remove()

    def test_an_application_that_outlives_the_wait_is_never_written_over(self):
        # A watchdog starts the application again each time it is ended.
        run = make_run_dir(extra_files={"version.txt": b"1", "vrnt.exe": b"old"})
        self.dirs.append(run)
        www = serve_dir(signed(make_archive([("version.txt", b"2")]), run.path))
        self.dirs.append(www)
        start_fake_app(run)
        before = run.snapshot()
        stop = threading.Event()
        watchdog = threading.Thread(target=self.watchdog, args=(run, stop), daemon=True)
        watchdog.start()
        try:
            with vrnt.Nginx(www.path):
                updater = vrnt.WineProcess(run.file("updater.exe"))
                box = vrnt.wait_window("^更新失败$", timeout=120)
                self.assertGreater(starts(run), 1, "the application was never ended")
                vrnt.press_until_gone(box, "Return")
                self.assertEqual(updater.wait(60), 1)
        finally:
            stop.set()
            watchdog.join(30)
        after = run.snapshot()
        for snapshot in (before, after):
            snapshot.pop("starts.log", None)
        self.assertEqual(after, before, "the run directory changed")
        # The updater started no instance of its own beside the watchdog's.
        self.assertEqual(len(running_pids()), 1)

    def watchdog(self, run, stop):
        env = dict(os.environ, WINEPREFIX=os.environ.get("WINEPREFIX", os.path.join(vrnt.BUILD_DIR, "wineprefix")))
        while not stop.is_set():
            if not running_pids():
                subprocess.Popen(["wine", run.file("Voranto.exe")], cwd=run.path, env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
                vrnt.wait_for(lambda: running_pids() or stop.is_set(), 30, interval=0.01,
                              what="the watchdog's start")
            stop.wait(0.01)


if __name__ == "__main__":
    vrnt.main()
