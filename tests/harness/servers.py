"""Servers on loopback: free ports, and nginx serving a folder as a real web
host does."""
import contextlib
import os
import shutil
import socket
import subprocess
import tempfile

from build_tree import BUILD_DIR, UPDATE_PORT, wait_for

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
