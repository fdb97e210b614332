"""The X desktop: finding, reading and driving windows with xdotool, screenshots,
and a display of our own when there is none."""
import contextlib
import os
import subprocess
import time

from build_tree import ARTIFACTS, BUILD_DIR, wait_for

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
