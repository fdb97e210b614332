"""The executable name from data\\login.ini decides which process the update
ends; a name that is not a plain file name ends nothing."""
import unittest

import vrnt
from update_env import (kill_all, make_archive, make_run_dir, running_pids, serve_dir, signed,
                        start_fake_app, starts)


def ini(value):
    return ("[文件名]\r\n文件名称=%s\r\n" % value).encode("gbk")


# (case, login.ini bytes or None, fake programs running, programs that must be ended)
CASES = [
    ("no settings file", None, ["Voranto.exe"], ["Voranto.exe"]),
    ("another name", ini("Other.exe"), ["Voranto.exe", "Other.exe"], ["Other.exe"]),
    ("empty value", ini(""), ["Voranto.exe"], []),
    ("a quote", ini('Voranto.exe" /im "explorer.exe'), ["Voranto.exe"], []),
    ("a slash", ini("sub/Voranto.exe"), ["Voranto.exe"], []),
    ("a wildcard", ini("Vor*"), ["Voranto.exe"], []),
    ("a second /im", ini("Voranto.exe /im Other.exe"), ["Voranto.exe", "Other.exe"], []),
]


class KillBySettings(unittest.TestCase):
    def test_settings_cases(self):
        archive = make_archive([("version.txt", b"2")])
        for case, settings, running, ended in CASES:
            with self.subTest(case):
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
                    # The restart always starts Voranto.exe, whatever name was read.
                    vrnt.wait_for(lambda: starts(run) == len(running) + 1, 30,
                                  what="Voranto.exe started again")
                    self.assertEqual(open(run.file("version.txt"), "rb").read(), b"2")
                finally:
                    for name in ("voranto.exe", "other.exe", "updater.exe"):
                        kill_all(name)
                    run.remove()
                    www.remove()


if __name__ == "__main__":
    vrnt.main()
