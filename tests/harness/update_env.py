"""A run directory with the fake main application, a served update archive
and the updater, for the end-to-end tests of the whole update."""
import io
import os
import stat
import unittest
import zipfile

import fault_server as fs
import vrnt

FAKE_APP = os.path.join(vrnt.BUILD_DIR, "fixtures", "Voranto.exe")


def make_archive(entries, stored=False):
    """A ZIP archive's bytes from [(name, bytes or None for a directory)];
    deflated, or stored as they are."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            if data is None:
                z.writestr(zipfile.ZipInfo(name if name.endswith("/") else name + "/"), b"")
            else:
                z.writestr(name, data)
    return buf.getvalue()


def signed(archive_bytes, workdir):
    """The archive signed with the build's development key."""
    import signing
    path = os.path.join(workdir, "to-sign.zip")
    with open(path, "wb") as f:
        f.write(archive_bytes)
    signing.sign_archive(path)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def start_records(folder):
    """The fake application's start records in a folder: one dict a start,
    with its fields (pid, show, cwd, cmdline)."""
    try:
        with open(os.path.join(folder, "starts.log"), "rb") as f:
            lines = [l for l in f.read().decode("utf-8", "replace").splitlines() if l.strip()]
    except FileNotFoundError:
        return []
    return [dict(f.split("=", 1) for f in line.split("\t")[1:] if "=" in f) for line in lines]


def starts(run):
    """How often the fake application was started in the run directory."""
    return len(start_records(run.path))


def running_pids(image="voranto.exe"):
    return vrnt.windows_processes(image)


def kill_all(image):
    for pid in vrnt.windows_processes(image):
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
    vrnt.wait_for(lambda: not vrnt.windows_processes(image), 20, what="%s to end" % image)


def start_fake_app(run, exe_name="Voranto.exe"):
    """Starts the fake main application from the run directory and waits
    until it runs."""
    before = starts(run)
    p = vrnt.WineProcess(run.file(exe_name))
    vrnt.wait_for(lambda: starts(run) > before, 60, what="the fake application to start")
    vrnt.wait_for(lambda: vrnt.windows_processes(exe_name.lower()), 30, what="its process")
    return p


def make_run_dir(ini=None, extra_files=None, fake_names=("Voranto.exe",), below=None):
    run = vrnt.RunDir("update", below)
    run.copy_in(vrnt.UPDATER_EXE)
    for name in fake_names:
        run.copy_in(FAKE_APP, name)
    if ini is not None:
        run.write("data/login.ini", ini)
    for rel, data in (extra_files or {}).items():
        run.write(rel, data)
    return run


def serve_dir(archive_bytes=None):
    """A folder for nginx with soft/vrnt.zip (or no archive at all)."""
    root = vrnt.RunDir("www")
    os.makedirs(root.file("soft"), exist_ok=True)
    if archive_bytes is not None:
        root.write("soft/vrnt.zip", archive_bytes)
    return root


def set_read_only(path):
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)


def is_read_only(path):
    return not (os.stat(path).st_mode & stat.S_IWUSR)


ARCHIVE_PATH = "/soft/vrnt.zip"


def update_server():
    """A FaultServer (not yet started) on the update port, once the port is
    free: for the replies that nginx does not give."""
    vrnt.wait_for(lambda: vrnt.port_free(vrnt.UPDATE_PORT), 20, what="the update port")
    return fs.FaultServer(vrnt.UPDATE_PORT)


class UpdateTestCase(unittest.TestCase):
    """Ends every program that a test left running and removes its folders."""
    IMAGES = ("voranto.exe", "other.exe", "updater.exe")

    def setUp(self):
        self.dirs = []

    def tearDown(self):
        for image in self.IMAGES:
            kill_all(image)
        for d in self.dirs:
            d.remove()
