"""Shared helpers of the end-to-end tests, one module per concern, gathered
here so that a test needs one import:

- build_tree: the build tree, the update port, the bounded wait, main();
- wine: Windows programs under Wine, run directories, Windows paths and the
  network library's driver;
- desktop: windows on the X display, input, screenshots, a display of our own;
- servers: ports and nginx on loopback.

Every wait polls with a bound; nothing sleeps a fixed time and hopes.
"""
from build_tree import ARTIFACTS, BUILD_DIR, UPDATE_PORT, UPDATER_EXE, WINE_RUN, main, wait_for
from desktop import (NOTICE_WINDOW, click_at, click_close_button, click_close_until_gone,
                     display, find_progress_window, find_windows, press_key, press_until_gone, screenshot,
                     until_gone, wait_no_window, wait_progress_window, wait_window, window_geometry,
                     window_names, xdotool)
from servers import Nginx, free_port, port_free, wait_port
from wine import (NET_DRIVER_EXE, Event, NetRun, ProbeRun, RunDir, WineProcess, process_alive, read_bytes,
                  run_exe, run_net_driver, wine_path, windows_processes)

__all__ = [
    "ARTIFACTS",
    "BUILD_DIR",
    "UPDATE_PORT",
    "UPDATER_EXE",
    "WINE_RUN",
    "main",
    "wait_for",
    "NOTICE_WINDOW",
    "click_at",
    "click_close_button",
    "click_close_until_gone",
    "display",
    "find_progress_window",
    "find_windows",
    "press_key",
    "press_until_gone",
    "screenshot",
    "until_gone",
    "wait_no_window",
    "wait_progress_window",
    "wait_window",
    "window_geometry",
    "window_names",
    "xdotool",
    "Nginx",
    "free_port",
    "port_free",
    "wait_port",
    "NET_DRIVER_EXE",
    "Event",
    "NetRun",
    "ProbeRun",
    "RunDir",
    "WineProcess",
    "process_alive",
    "read_bytes",
    "run_exe",
    "run_net_driver",
    "wine_path",
    "windows_processes",
]
