"""The run time's commands that need processes of their own: the executable's
directory, starting programs and finding running ones. A small probe program
calls one command and prints what it gave; the fake main application records
each start in its starts.log."""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import vrnt

PROBE = os.path.join(vrnt.BUILD_DIR, "commands", "commands_probe.exe")
NEVER_IDLE = os.path.join(vrnt.BUILD_DIR, "commands", "never_idle.exe")
FAKE_APP = os.path.join(vrnt.BUILD_DIR, "fixtures", "Voranto.exe")
PREFIX = os.path.join(vrnt.BUILD_DIR, "wineprefix")


def parse(output):
    """The probe's name=value lines as a dict."""
    values = {}
    for line in output.decode("gbk", "replace").splitlines():
        name, sep, value = line.strip().partition("=")
        if sep:
            values[name] = value
    return values


def run_to_end(args, cwd, timeout=60):
    """Runs a Windows program to its end; what it printed. The output goes
    through a file: the programs it starts inherit its output, and a pipe
    would stay open as long as they run."""
    with tempfile.TemporaryFile() as out:
        subprocess.run([vrnt.WINE_RUN, *args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL, timeout=timeout)
        out.seek(0)
        return parse(out.read())


def probe(*args, cwd=None, timeout=60):
    """Runs the probe to its end; what it printed."""
    return run_to_end([PROBE, *args], cwd or os.path.dirname(PROBE), timeout)


def starts(folder):
    """The fields of each line of the fake application's starts.log."""
    try:
        with open(os.path.join(folder, "starts.log"), "rb") as f:
            lines = f.read().decode("utf-8").splitlines()
    except FileNotFoundError:
        return []
    return [dict(field.partition("=")[::2] for field in line.split("\t")[1:])
            for line in lines if line.strip()]


def pids_under(folder):
    """PIDs of the processes whose image lies in `folder` (Wine shows a Windows
    program in ps with its image path)."""
    out = subprocess.run(["ps", "-eo", "pid=,args="], capture_output=True, text=True).stdout
    # Started from the Linux side it shows the Linux path; started by another
    # Windows program, the path on drive Z:.
    unix = os.path.join(os.path.abspath(folder), "")
    dos = (vrnt.wine_path(folder) + "\\").lower()
    pids = []
    for line in out.splitlines():
        pid, _, args = line.strip().partition(" ")
        if args.startswith(unix) or args.lower().startswith(dos):
            pids.append(int(pid))
    return pids


def end_all_under(folder):
    for pid in pids_under(folder):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    vrnt.wait_for(lambda: not pids_under(folder), 20, what="the programs in %s to end" % folder)


class Commands(unittest.TestCase):
    def setUp(self):
        self.run_dir = vrnt.RunDir("commands")
        self.addCleanup(self.run_dir.remove)
        self.addCleanup(end_all_under, self.run_dir.path)

    def app_in(self, *parts, name="Voranto.exe"):
        """A copy of the fake application in a folder of the run directory."""
        folder = self.run_dir.file(*parts)
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(FAKE_APP, os.path.join(folder, name))
        return folder, os.path.join(folder, name)

    # ---- ExeDirectory -----------------------------------------------------------

    def test_exe_directory_is_the_folder_without_a_trailing_backslash(self):
        # The second name's GBK form ends in the byte of a backslash.
        assert "琝".encode("gbk")[1:] == b"\\"
        for name in ("commands_probe.exe", "琝.exe"):
            with self.subTest(name=name):
                exe = self.run_dir.copy_in(PROBE, name)
                got = run_to_end([exe, "exedir"], self.run_dir.path)
                self.assertEqual(got.get("exedir"), vrnt.wine_path(self.run_dir.path))

    def test_exe_directory_in_a_drive_root_is_the_drive_alone(self):
        dosdevices = os.path.join(PREFIX, "dosdevices")
        letter = next(l for l in "yxwvutsrqp" if not os.path.lexists(os.path.join(dosdevices, l + ":")))
        link = os.path.join(dosdevices, letter + ":")
        os.symlink(self.run_dir.path, link)
        self.addCleanup(os.remove, link)
        self.run_dir.copy_in(PROBE, "probe.exe")
        got = run_to_end([letter.upper() + ":\\probe.exe", "exedir"], self.run_dir.path)
        self.assertEqual(got.get("exedir"), letter.upper() + ":")

    # ---- StartProcess -------------------------------------------------------------

    def test_without_wait_it_returns_once_the_program_is_ready(self):
        folder, app = self.app_in("path with blanks")
        caller = self.run_dir.file("caller")
        os.makedirs(caller)
        got = probe("start", "-", "-", vrnt.wine_path(app), cwd=caller)
        self.assertEqual(got.get("result"), "1")
        # Ready for input means past its start: the record is already written.
        records = starts(folder)
        self.assertEqual(len(records), 1)
        self.assertEqual(records[0]["cwd"], got["cwd"], "it inherits the caller's current directory")
        self.assertEqual(records[0]["show"], "1", "the mode left out is normal")
        self.assertTrue(pids_under(folder), "it keeps running after the call")

    def test_without_wait_it_returns_from_a_program_that_never_gets_ready(self):
        exe = self.run_dir.copy_in(NEVER_IDLE)
        got = probe("start", "0", "2", vrnt.wine_path(exe), timeout=60)
        self.assertEqual(got.get("result"), "1")
        self.assertTrue(pids_under(self.run_dir.path), "it keeps running after the call")

    def test_with_wait_it_returns_when_the_program_has_ended(self):
        folder, app = self.app_in("app")
        caller = vrnt.WineProcess(PROBE, ("start", "1", "2", vrnt.wine_path(app)))
        self.addCleanup(caller.kill)
        vrnt.wait_for(lambda: starts(folder), 60, what="the fake application to start")
        vrnt.wait_window(r"^Voranto \(test\)$", timeout=30)
        self.assertTrue(caller.running(), "the call must wait while the program runs")
        end_all_under(folder)
        self.assertEqual(caller.wait(30), 0)
        self.assertEqual(parse(caller.output()).get("result"), "1")

    def test_window_modes(self):
        folder, app = self.app_in("modes")
        path = vrnt.wine_path(app)
        # (mode given, show command the program receives)
        cases = [("1", 0), ("2", 1), ("3", 2), ("4", 3), ("5", 4), ("6", 7),
                 ("0", 0), ("-3", 0), ("7", 7), ("100", 7), ("-", 1)]
        for mode, show in cases:
            with self.subTest(mode=mode):
                before = len(starts(folder))
                self.assertEqual(probe("start", "0", mode, path).get("result"), "1")
                records = vrnt.wait_for(lambda: starts(folder)[before:], 30, what="the start")
                self.assertEqual(records[0]["show"], str(show))
                end_all_under(folder)

    def test_programs_that_cannot_start_give_false(self):
        for line in ("vrnt_no_such_program.exe", "Z:\\no\\such\\folder\\x.exe", ""):
            with self.subTest(line=line):
                self.assertEqual(probe("start", "1", "1", line).get("result"), "0")

    def test_the_kill_command_ends_a_running_application(self):
        folder, app = self.app_in("app")
        running = vrnt.WineProcess(app)
        self.addCleanup(running.kill)
        vrnt.wait_for(lambda: starts(folder), 60, what="the fake application to start")
        got = probe("start", "1", "1", 'Taskkill /f /im "Voranto.exe"')
        self.assertEqual(got.get("result"), "1")
        running.wait(30)
        vrnt.wait_for(lambda: probe("running", "Voranto.exe").get("running") == "0", 30,
                      what="no Voranto.exe left")

    def test_a_path_is_the_program_and_no_blank_split_prefix_of_it_runs(self):
        # An install folder with blanks and parentheses; the prefixes that the
        # system would try for the unquoted line stand one level up.
        folder, app = self.app_in("Program Files (x86)", "Voranto")
        for decoy in ("Program.exe", "Program Files.exe"):
            shutil.copy2(FAKE_APP, self.run_dir.file(decoy))
        path = vrnt.wine_path(app)
        quoted = '"%s"' % path
        # (command line, the command line the program receives)
        cases = [(path, quoted),
                 (quoted, quoted),
                 (quoted + " --restart 两 words", quoted + " --restart 两 words")]
        for line, received in cases:
            with self.subTest(line=line):
                before = len(starts(folder))
                self.assertEqual(probe("start", "0", "-", line).get("result"), "1")
                records = vrnt.wait_for(lambda: starts(folder)[before:], 30, what="the start")
                self.assertEqual(len(records), 1)
                self.assertEqual(records[0]["cmdline"], received)
                self.assertEqual(starts(self.run_dir.path), [], "a decoy one level up ran")
                end_all_under(folder)

    def test_a_quoted_path_is_never_looked_up_elsewhere(self):
        # The kill command by the system's own path, with a decoy Taskkill.exe
        # beside the caller and in its current folder.
        folder, app = self.app_in("app")
        running = vrnt.WineProcess(app)
        self.addCleanup(running.kill)
        vrnt.wait_for(lambda: starts(folder), 60, what="the fake application to start")
        caller = self.run_dir.copy_in(PROBE)
        shutil.copy2(FAKE_APP, self.run_dir.file("Taskkill.exe"))
        sysdir = probe("sysdir").get("sysdir")
        self.assertTrue(sysdir)
        line = '"%s\\taskkill.exe" /f /im "Voranto.exe"' % sysdir
        got = run_to_end([caller, "start", "1", "1", line, "20000"], self.run_dir.path)
        self.assertEqual(got.get("result"), "1")
        running.wait(30)
        self.assertEqual(starts(self.run_dir.path), [], "the decoy Taskkill.exe ran")
        # A quoted path that names nothing starts nothing, and finds no other.
        got = run_to_end([caller, "start", "1", "1", '"Taskkill" /f /im "Voranto.exe"'],
                         self.run_dir.path)
        self.assertEqual(got.get("result"), "0")
        self.assertEqual(starts(self.run_dir.path), [])

    def test_a_bare_name_is_found_as_the_system_finds_it(self):
        folder, _ = self.app_in("bare")
        got = probe("start", "0", "-", "Voranto.exe --bare", cwd=folder)
        self.assertEqual(got.get("result"), "1")
        records = vrnt.wait_for(lambda: starts(folder), 30, what="the start")
        self.assertEqual(records[0]["cmdline"], "Voranto.exe --bare")

    def test_a_wait_limit_bounds_the_wait_for_a_program_that_never_ends(self):
        exe = self.run_dir.copy_in(NEVER_IDLE)
        # The bound of the probe's run is far above the limit: only a wait
        # that ignores the limit runs into it.
        got = probe("start", "1", "2", vrnt.wine_path(exe), "500", timeout=90)
        self.assertEqual(got.get("result"), "1")
        self.assertTrue(pids_under(self.run_dir.path), "it keeps running after the call")

    # ---- claim_single_run, ExeFileName ---------------------------------------------

    def test_one_run_at_a_time(self):
        name = "vrnt-test-single-%d" % os.getpid()
        hold = self.run_dir.file("hold")
        first = vrnt.WineProcess(PROBE, ("single", name, vrnt.wine_path(hold)))
        self.addCleanup(first.kill)
        vrnt.wait_for(lambda: parse(first.output()).get("claimed"), 60, what="the first claim")
        self.assertEqual(parse(first.output()).get("claimed"), "1")
        self.assertEqual(probe("single", name).get("claimed"), "0", "while the first holds it")
        self.assertEqual(probe("single", "other-" + name).get("claimed"), "1", "another name")
        with open(hold, "w"):
            pass
        self.assertEqual(first.wait(30), 0)
        self.assertEqual(probe("single", name).get("claimed"), "1", "after the first has ended")

    def test_exe_file_name_is_the_name_without_its_folder(self):
        for name in ("commands_probe.exe", "琝.exe"):
            with self.subTest(name=name):
                exe = self.run_dir.copy_in(PROBE, name)
                got = run_to_end([exe, "exename"], self.run_dir.path)
                self.assertEqual(got.get("exename"), name)

    # ---- ProcessRunning -----------------------------------------------------------

    def test_process_running_by_image_name_in_any_case(self):
        # One after the other: two starts at one moment on a loaded machine
        # have been seen to miss the bound.
        for count, name in enumerate(("Voranto.exe", "沃兰托.exe"), 1):
            app = vrnt.WineProcess(self.app_in("a", name=name)[1])
            self.addCleanup(app.kill)
            vrnt.wait_for(lambda: len(starts(self.run_dir.file("a"))) == count, 60,
                          what="%s to start" % name)
        cases = [("Voranto.exe", "1"), ("VORANTO.EXE", "1"), ("voranto.exe", "1"),
                 ("沃兰托.EXE", "1"), ("Voranto", "0"), ("oranto.exe", "0"),
                 ("Voranto.exe ", "0"), ("", "0")]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(probe("running", name).get("running"), expected)
        end_all_under(self.run_dir.path)
        for name in ("Voranto.exe", "沃兰托.exe"):
            with self.subTest(ended=name):
                self.assertEqual(probe("running", name).get("running"), "0")


if __name__ == "__main__":
    vrnt.main()
