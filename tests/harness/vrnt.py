"""Shared helpers of the end-to-end tests: run Windows programs under Wine in a
temporary run directory, find and drive their windows with xdotool, take
screenshots, and serve files from nginx on loopback.

Every wait polls with a bound; nothing sleeps a fixed time and hopes.
"""
import contextlib
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

BUILD_DIR = os.environ.get("VRNT_BUILD_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", "..", "build"))
WINE_RUN = os.path.join(BUILD_DIR, "wine-run")
UPDATER_EXE = os.path.join(BUILD_DIR, "updater.exe")
# The port of UPDATE_HOST in test builds (scripts/test builds with it).
UPDATE_PORT = int(os.environ.get("VRNT_UPDATE_PORT", "18080"))
ARTIFACTS = os.path.join(BUILD_DIR, "test-artifacts")


def wait_for(predicate, timeout=30.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


# ---- Windows programs under Wine --------------------------------------------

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
            shot = screenshot("timeout-%d" % int(time.time() * 1000))
            raise AssertionError("%s did not end within %.0f s; visible windows: %r; screen: %s"
                                 % (os.path.basename(self.exe), timeout, window_names(), shot))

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


# ---- windows on the display ---------------------------------------------------

def xdotool(*args, check=False):
    p = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and p.returncode != 0:
        raise AssertionError("xdotool %s: %s" % (" ".join(args), p.stderr.strip()))
    return p.stdout


def find_windows(name, visible=True):
    """X window ids whose name matches the regular expression `name`."""
    args = ["search"]
    if visible:
        args.append("--onlyvisible")
    args += ["--name", name]
    return [int(w) for w in xdotool(*args).split()]


def window_names():
    """The names of the visible windows on the display, for failure messages."""
    out = xdotool("search", "--onlyvisible", "--name", "", "getwindowname", "%@")
    return [n for n in out.splitlines() if n and n != "Default IME"]


def wait_window(name, timeout=30.0, visible=True):
    """The first X window whose name matches, once it exists. On a time-out the
    screen is kept as a screenshot and the visible windows are named."""
    try:
        return wait_for(lambda: (find_windows(name, visible) or [None])[0], timeout,
                        what="a window named %r" % name)
    except AssertionError as e:
        shot = screenshot("timeout-%d" % int(time.time() * 1000))
        raise AssertionError("%s; visible windows: %r; screen: %s" % (e, window_names(), shot))


def wait_no_window(name, timeout=30.0):
    wait_for(lambda: not find_windows(name), timeout, what="no window named %r" % name)


def window_geometry(wid):
    """(left, top, width, height) of an X window on the screen."""
    out = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True).stdout
    vals = {}
    for line in out.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                vals[key] = int(line.split(":")[1])
    return (vals["Absolute upper-left X"], vals["Absolute upper-left Y"], vals["Width"], vals["Height"])


NOTICE_WINDOW = "^《Voranto》升级程序$"


def find_progress_window():
    """The updater's progress window: it has no window text, so it is the
    visible top-level window of its size (391 x 90) that lies over the notice
    window. None while there is none."""
    for w in find_windows(""):
        try:
            if window_geometry(w)[2:] == (391, 90):
                return w
        except KeyError:
            continue
    return None


def wait_progress_window(timeout=30.0):
    return wait_for(find_progress_window, timeout, what="the progress window")


def process_alive(pid):
    """True while the process runs (an ended one that its parent has not
    reaped yet counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


def read_bytes(pid):
    """The bytes that a process has read so far, from files and sockets alike
    (the kernel's count of what it asked read calls for)."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def press_key(wid, key):
    xdotool("key", "--window", str(wid), key)


def click_at(x, y, button=1):
    """A mouse click at screen coordinates. The pointer comes from elsewhere,
    as a user's does: a window that appeared under a pointer that has not
    moved since has seen no motion over it."""
    xdotool("mousemove", "--sync", str(max(0, x - 40)), str(max(0, y + 40)))
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("click", str(button))


def screenshot(name):
    """Saves the whole screen as build/test-artifacts/NAME.png; returns the path."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    return path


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


# ---- servers on loopback -------------------------------------------------------

def port_free(port, host="127.0.0.1"):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind((host, port))
            return True
        except OSError:
            return False


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=15.0):
    def up():
        with socket.socket() as s:
            s.settimeout(0.2)
            return s.connect_ex(("127.0.0.1", port)) == 0
    wait_for(up, timeout, what="a server on port %d" % port)


class Nginx:
    """nginx from Debian serving `root` on 127.0.0.1:port, as a real server
    does (Range requests answered with 206)."""

    def __init__(self, root, port=None, extra_locations=""):
        self.root = os.path.abspath(root)
        self.port = port or UPDATE_PORT
        self.dir = tempfile.mkdtemp(prefix="nginx-", dir=os.path.join(BUILD_DIR, "e2e-tmp")) \
            if os.path.isdir(os.path.join(BUILD_DIR, "e2e-tmp")) else tempfile.mkdtemp(prefix="nginx-")
        self.extra_locations = extra_locations
        self.proc = None

    def __enter__(self):
        d = self.dir
        for sub in ("logs", "tmp"):
            os.makedirs(os.path.join(d, sub), exist_ok=True)
        # nginx's workers run as an unprivileged user: the served folders must
        # be readable to them (temporary folders are made private).
        folder = self.root
        while folder.startswith(BUILD_DIR) and folder != BUILD_DIR:
            os.chmod(folder, os.stat(folder).st_mode | 0o755)
            folder = os.path.dirname(folder)
        conf = os.path.join(d, "nginx.conf")
        with open(conf, "w") as f:
            f.write("""
daemon off;
worker_processes 1;
pid %(d)s/nginx.pid;
error_log %(d)s/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log %(d)s/logs/access.log;
  client_body_temp_path %(d)s/tmp/body;
  proxy_temp_path %(d)s/tmp/proxy;
  fastcgi_temp_path %(d)s/tmp/fastcgi;
  uwsgi_temp_path %(d)s/tmp/uwsgi;
  scgi_temp_path %(d)s/tmp/scgi;
  types { application/zip zip; }
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:%(port)d;
    root %(root)s;
    %(extra)s
  }
}
""" % {"d": d, "port": self.port, "root": self.root, "extra": self.extra_locations})
        wait_for(lambda: port_free(self.port), 20, what="port %d to be free" % self.port)
        self.proc = subprocess.Popen(["nginx", "-p", d, "-c", conf], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_port(self.port)
        return self

    def access_log(self):
        with open(os.path.join(self.dir, "logs", "access.log")) as f:
            return f.read()

    def __exit__(self, *exc):
        if self.proc:
            self.proc.terminate()
            with contextlib.suppress(Exception):
                self.proc.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)


def main():
    unittest.main(verbosity=2)


@contextlib.contextmanager
def display():
    """Uses $DISPLAY, or an Xvfb of our own at 1920x1080x24 for the block."""
    if os.environ.get("DISPLAY"):
        yield os.environ["DISPLAY"]
        return
    proc = None
    for n in range(200, 300):
        if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
            continue
        proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % n) or proc.poll() is not None, 10)
        except AssertionError:
            pass
        if os.path.exists("/tmp/.X11-unix/X%d" % n):
            os.environ["DISPLAY"] = ":%d" % n
            break
        proc = None
    if proc is None:
        raise RuntimeError("could not start Xvfb")
    try:
        yield os.environ["DISPLAY"]
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(BUILD_DIR, "wineprefix")),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        del os.environ["DISPLAY"]
        proc.terminate()
        proc.wait(10)


# ---- the network transfer library's driver ------------------------------------

NET_DRIVER_EXE = os.path.join(BUILD_DIR, "programs", "net_driver.exe")


def wine_path(path):
    """The Windows path under which Wine's drive Z: shows a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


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


def click_close_button(wid):
    """Clicks the skinned frame's close button, the rightmost caption button
    (30 x 30, one pixel in from the top right corner)."""
    x, y, w, h = window_geometry(wid)
    click_at(x + w - 1 - 15, y + 1 + 15)


def until_gone(wid, act, what, timeout=30.0, settle=1.0):
    """Does `act()` until window `wid` is gone, waiting `settle` seconds after
    each time. Input that reaches a window while it is still taking its focus,
    or while the system is busy, can be lost, so once is not enough to rely on."""
    deadline = time.monotonic() + timeout
    while True:
        act()
        try:
            wait_for(lambda: wid not in find_windows(""), settle, what="window %d to go" % wid)
            return
        except AssertionError:
            if time.monotonic() > deadline:
                raise AssertionError("window %d did not go after %s for %.0f s" % (wid, what, timeout))


def press_until_gone(wid, key="Return", timeout=30.0):
    """Presses `key` in window `wid` until the window is gone."""
    until_gone(wid, lambda: press_key(wid, key), "pressing " + key, timeout)


def click_close_until_gone(wid, timeout=30.0):
    """Clicks the skinned frame's close button until the window is gone (a
    window's close takes a moment under Wine, so the next click waits)."""
    def click():
        try:
            click_close_button(wid)
        except KeyError:  # gone meanwhile
            pass
    until_gone(wid, click, "clicking its close button", timeout, settle=4.0)
