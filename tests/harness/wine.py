"""Windows programs under Wine: starting them, finding their processes, their
run directories and paths, and the network library's driver program."""
import contextlib
import enum
import os
import shutil
import signal
import subprocess
import tempfile
import time

from build_tree import BUILD_DIR, WINE_RUN, wait_for

class WineProcess:
    """A Windows program started through wine-run."""

    def __init__(self, exe, args=(), cwd=None, env=None):
        self.exe = exe
        e = dict(os.environ)
        if env:
            e.update(env)
        # Output goes to a file, never a pipe: programs that it starts inherit
        # it and would hold a pipe open for as long as they run.
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([WINE_RUN, exe, *args], cwd=cwd or os.path.dirname(exe),
                                     stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, env=e, start_new_session=True)

    def wait(self, timeout=60.0):
        """The Windows exit code, as a signed 32-bit number's low byte gives it
        (-1 arrives as 255)."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            import desktop  # the screen, as it stands when the program did not end
            shot = desktop.screenshot("timeout-%d" % int(time.time() * 1000))
            raise AssertionError("%s did not end within %.0f s; visible windows: %r; screen: %s"
                                 % (os.path.basename(self.exe), timeout, desktop.window_names(), shot))

    def running(self):
        return self.proc.poll() is None

    def kill(self):
        if self.proc.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.proc.pid, signal.SIGKILL)
            with contextlib.suppress(Exception):
                self.proc.wait(10)

    def output(self):
        """Everything the program wrote so far, as bytes."""
        self.log.seek(0)
        return self.log.read()


def run_exe(exe, args=(), cwd=None, timeout=60.0):
    """Runs a Windows program to its end; returns (exit code, output)."""
    p = subprocess.run([WINE_RUN, exe, *args], cwd=cwd or os.path.dirname(exe),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace")


def _in_our_prefix(pid):
    """True unless the process runs under another Wine prefix than ours, so
    that test runs of two build trees on one machine leave each other alone."""
    ours = os.environ.get("WINEPREFIX") or os.environ.get("VRNT_WINEPREFIX")
    if not ours:
        return True
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            env = f.read().split(b"\0")
    except OSError:
        return True
    for item in env:
        if item.startswith(b"WINEPREFIX="):
            return os.path.realpath(item[len(b"WINEPREFIX="):].decode("utf-8", "replace")) == os.path.realpath(ours)
    return True


def windows_processes(image_name):
    """PIDs of processes whose command line names image_name (Wine shows a
    Windows program in ps with its image path)."""
    out = subprocess.run(["ps", "-eo", "pid=,args="], capture_output=True, text=True).stdout
    pids = []
    needle = image_name.lower()
    for line in out.splitlines():
        pid, _, args = line.strip().partition(" ")
        low = args.lower()
        if needle in low and "wine-run" not in low and "xdotool" not in low:
            if not _in_our_prefix(int(pid)):
                continue
            # the image path's last component must be the name
            for word in low.replace("\\", "/").split():
                if word.rsplit("/", 1)[-1] == needle:
                    pids.append(int(pid))
                    break
    return pids


def wine_path(path):
    """The Windows path under which Wine's drive Z: shows a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def process_alive(pid):
    """True while the process runs (an ended one that its parent has not
    reaped yet counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


def read_bytes(pid):
    """The bytes that a process has read so far with read calls (under Wine,
    what it reads from files; its sockets' bytes do not show here)."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


# ---- run directories -----------------------------------------------------------

class RunDir:
    """A temporary run directory under the build tree, removed afterwards."""

    def __init__(self, prefix="run", below=None):
        """With `below` ("a/b"), the run directory is that folder below a new
        temporary one (`self.top`), which goes with it."""
        os.makedirs(os.path.join(BUILD_DIR, "e2e-tmp"), exist_ok=True)
        self.top = tempfile.mkdtemp(prefix=prefix + "-", dir=os.path.join(BUILD_DIR, "e2e-tmp"))
        self.path = os.path.join(self.top, *below.split("/")) if below else self.top
        os.makedirs(self.path, exist_ok=True)

    def file(self, *parts):
        return os.path.join(self.path, *parts)

    def write(self, rel, data):
        p = self.file(*rel.split("/"))
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        return p

    def copy_in(self, src, name=None):
        dst = self.file(name or os.path.basename(src))
        shutil.copy2(src, dst)
        return dst

    def snapshot(self):
        """{relative path: bytes} of every file below the directory."""
        out = {}
        for root, _, files in os.walk(self.path):
            for f in files:
                p = os.path.join(root, f)
                with open(p, "rb") as fh:
                    out[os.path.relpath(p, self.path).replace(os.sep, "/")] = fh.read()
        return out

    def remove(self):
        shutil.rmtree(self.top, ignore_errors=True)


class ProbeRun:
    """One run of a probe program (build/programs/PROGRAM.exe), copied into a
    folder of its own, where it keeps its log, ends.log."""

    def __init__(self, program, args=()):
        self.dir = RunDir(program)
        exe = shutil.copy(os.path.join(BUILD_DIR, "programs", program + ".exe"),
                          self.dir.file(program + ".exe"))
        self.proc = WineProcess(exe, list(args))

    def log(self):
        try:
            with open(self.dir.file("ends.log"), encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_line(self, line, timeout=60):
        wait_for(lambda: line in self.log(), timeout, what="%r in the log" % line)

    def close(self):
        self.proc.kill()
        self.dir.remove()


# ---- the network transfer library's driver ------------------------------------

NET_DRIVER_EXE = os.path.join(BUILD_DIR, "programs", "net_driver.exe")


class Event(enum.IntEnum):
    """The network library's event codes (platform/net/download.h)."""
    TOTAL_SIZE = 3
    TASK_ENDED = 4
    CONNECTION_STARTED = 5
    SEGMENT_BEGUN = 6
    SEGMENT_TAKEN_OVER = 7
    CONNECTION_ENDED = 8
    CONNECTION_FAILED = 9
    DATA_RECEIVED = 16
    FILE_EXISTS = 18


class NetRun:
    """What net_driver printed about one task (see tests/net/net_driver.cpp)."""

    def __init__(self, code, output):
        self.code, self.output = code, output
        self.lines = [l.strip() for l in output.splitlines() if l.strip()]
        self.events = []        # (code, value1, value2, value3, thread id), in delivery order
        self.file_exists = []   # (value2, value3, thread id)
        self.ended = []         # (value2, live, received, thread id)
        self.values = {}
        for line in self.lines:
            words = line.split()
            if words[0] == "event":
                self.events.append(tuple(int(w) for w in words[1:6]))
            elif words[0] == "file_exists":
                self.file_exists.append(tuple(int(w) for w in words[1:4]))
            elif words[0] == "ended":
                self.ended.append((int(words[1]), int(words[2].split("=")[1]),
                                   int(words[3].split("=")[1]), int(words[4])))
            for w in words[1:]:
                if "=" in w:
                    k, _, v = w.partition("=")
                    self.values[words[0] + "." + k] = v
            if words[0] in ("submit", "peak_working_set"):
                self.values[words[0]] = words[1]

    def codes(self):
        return [e[0] for e in self.events]

    def has(self, line):
        return line in self.lines


def run_net_driver(url, path, timeout=120.0, **options):
    """Runs one task through net_driver.exe; returns a NetRun. Options are the
    driver's key=value arguments (retry=(pause_ms, count) is accepted)."""
    args = [url, path]
    for key, value in options.items():
        if isinstance(value, tuple):
            value = ",".join(str(v) for v in value)
        args.append("%s=%s" % (key, value))
    args.append("timeout=%d" % int(timeout))
    code, out = run_exe(NET_DRIVER_EXE, args, cwd=os.path.dirname(NET_DRIVER_EXE), timeout=timeout + 30)
    return NetRun(code, out)
