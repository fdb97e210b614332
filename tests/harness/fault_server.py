"""A small scriptable HTTP server on 127.0.0.1 for the fault cases: replies
cut short, stalled, without a length, chunked, redirected, with over-long
headers, or any bytes at all.

    with FaultServer() as srv:
        srv.route("/soft/vrnt.zip", file_reply(data, cut_after=1000))
        srv.route("/old", redirect("/soft/vrnt.zip"))
        url = srv.url("/soft/vrnt.zip")
        ...
        srv.requests          # every request seen, in order (Request objects)
        srv.requests_to("/soft/vrnt.zip")

A route is either a Reply, used for every request to the path, or a callable
handler(request, index) -> Reply, where index counts the requests to that path
from 0 (so a test can script the first attempt differently from the next).
Paths without a route get 404. Each connection carries one request and is
closed after the reply, which says "Connection: close".

Only the standard library is used.
"""
import contextlib
import socket
import socketserver
import threading
import time

__all__ = ["FaultServer", "CuttingRelay", "Reply", "Request", "file_reply", "status_reply", "redirect",
           "chunked_reply", "sized_header_reply", "header_bytes"]

REASONS = {200: "OK", 206: "Partial Content", 301: "Moved Permanently", 302: "Found",
           400: "Bad Request", 403: "Forbidden", 404: "Not Found", 416: "Range Not Satisfiable",
           500: "Internal Server Error"}


class Request:
    """One request as it arrived: method, target, version, headers (names in
    lower case, last one wins), raw header bytes, and when it arrived."""

    def __init__(self, method, target, version, headers, raw):
        self.method, self.target, self.version = method, target, version
        self.headers, self.raw = headers, raw
        self.time = time.monotonic()

    def header(self, name, default=None):
        return self.headers.get(name.lower(), default)

    def range_start(self):
        """The first byte of a "Range: bytes=N-" header, or None."""
        r = self.header("range")
        if not r or not r.startswith("bytes="):
            return None
        first = r[6:].split("-", 1)[0]
        return int(first) if first.isdigit() else None

    def __repr__(self):
        return "Request(%s %s)" % (self.method, self.target)


class Reply:
    """What to send back.

    status, reason, version: the status line ("HTTP/1.1 200 OK").
    headers: list of (name, value), sent in order exactly as given; unless
        `add_length` is false a "Content-Length" header with the body's length
        is added first, and "Connection: close" is always added last.
    body: bytes.
    cut_after: close the connection after this many body bytes.
    stall_after: after this many body bytes send nothing more and hold the
        connection open until the server stops (or `stall_seconds` pass).
    pace: (bytes, seconds): the body goes in pieces of that many bytes with a
        pause after each, as over a slow line.
    raw: bytes sent exactly as they are instead of all the above.
    """

    def __init__(self, status=200, body=b"", headers=(), reason=None, version="HTTP/1.1",
                 add_length=True, cut_after=None, stall_after=None, stall_seconds=120, raw=None,
                 pace=None):
        self.status, self.body, self.headers = status, body, list(headers)
        self.reason = reason if reason is not None else REASONS.get(status, "Status")
        self.version, self.add_length = version, add_length
        self.cut_after, self.stall_after, self.stall_seconds = cut_after, stall_after, stall_seconds
        self.raw = raw
        self.pace = pace

    def head(self):
        lines = ["%s %d %s" % (self.version, self.status, self.reason)]
        if self.add_length:
            lines.append("Content-Length: %d" % len(self.body))
        lines += ["%s: %s" % (n, v) for n, v in self.headers]
        lines.append("Connection: close")
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def header_bytes(reply):
    """The header bytes that `reply` sends, status line and empty line included."""
    return reply.head()


def status_reply(status, body=b""):
    return Reply(status, body or ("%d" % status).encode())


def redirect(location, status=302):
    return Reply(status, b"moved", headers=[("Location", location)])


def chunked_reply(data, chunk=1000):
    parts = b"".join(b"%x\r\n%s\r\n" % (len(data[i:i + chunk]), data[i:i + chunk])
                     for i in range(0, len(data), chunk)) + b"0\r\n\r\n"
    return Reply(200, parts, headers=[("Transfer-Encoding", "chunked")], add_length=False)


def sized_header_reply(total, body, status=200, length_name="Content-Length"):
    """A reply whose whole header (status line to the empty line) is exactly
    `total` bytes, padded with X-Pad-N headers of at most 1000 bytes a line
    (some HTTP stacks cut longer lines short when they keep the header)."""
    def build(pad):
        headers = [(length_name, str(len(body)))]
        n = 0
        while pad > 0:
            name = "X-Pad-%d" % n
            overhead = len(name) + 4  # ": " and CR LF
            if pad <= overhead:
                # Too little left for a line of its own: widen the last one.
                last_name, last_value = headers[-1]
                headers[-1] = (last_name, last_value + "p" * pad)
                break
            take = min(1000 - overhead, pad - overhead)
            headers.append((name, "p" * take))
            pad -= take + overhead
            n += 1
        return Reply(status, body, add_length=False, headers=headers)
    base = len(build(0).head())
    if total < base + 12:
        raise ValueError("a header of %d bytes cannot hold the fields (%d)" % (total, base))
    reply = build(total - base)
    assert len(reply.head()) == total, (len(reply.head()), total)
    return reply


def file_reply(data, cut_after=None, stall_after=None, length_name="Content-Length",
               cut_first_only=True, extra_headers=()):
    """A handler that serves `data` as a server does: 200 with the whole file,
    or 206 with Content-Range for "Range: bytes=N-". cut_after / stall_after
    (counted in body bytes) apply to the first request only unless
    cut_first_only is false. length_name spells the length header."""
    def handler(request, index):
        faulty = index == 0 or not cut_first_only
        cut = cut_after if faulty else None
        stall = stall_after if faulty else None
        start = request.range_start()
        if start is None:
            return Reply(200, data, add_length=False, cut_after=cut, stall_after=stall,
                         headers=[(length_name, str(len(data)))] + list(extra_headers))
        if start >= len(data):
            return Reply(416, b"", headers=[("Content-Range", "bytes */%d" % len(data))])
        part = data[start:]
        return Reply(206, part, add_length=False, cut_after=cut, stall_after=stall,
                     headers=[(length_name, str(len(part))),
                              ("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))]
                     + list(extra_headers))
    return handler


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        srv = self.server.owner
        sock = self.request
        sock.settimeout(30)
        data = b""
        with contextlib.suppress(OSError):
            while b"\r\n\r\n" not in data and len(data) < 65536:
                chunk = sock.recv(4096)
                if not chunk:
                    return
                data += chunk
        if b"\r\n\r\n" not in data:
            return
        head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
        lines = head.split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) != 3:
            return
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        request = Request(parts[0], parts[1], parts[2], headers, head)
        reply = srv._answer(request)
        with contextlib.suppress(OSError):
            self._send(reply, sock, srv)

    def _send(self, reply, sock, srv):
        if reply.raw is not None:
            sock.sendall(reply.raw)
            return
        sock.sendall(reply.head())
        body = reply.body
        limit = len(body)
        if reply.cut_after is not None:
            limit = min(limit, reply.cut_after)
        if reply.stall_after is not None:
            limit = min(limit, reply.stall_after)
        if reply.pace:
            piece, pause = reply.pace
            for at in range(0, limit, piece):
                sock.sendall(body[at:min(at + piece, limit)])
                time.sleep(pause)
        else:
            sock.sendall(body[:limit])
        if reply.stall_after is not None and limit == reply.stall_after:
            srv._stop.wait(reply.stall_seconds)
            return
        if reply.cut_after is not None and limit == reply.cut_after:
            # A hard close, as when the line breaks.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            return
        sock.shutdown(socket.SHUT_WR)
        # Let the client read to the end before the socket goes.
        with contextlib.suppress(OSError):
            while sock.recv(4096):
                pass


class _Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


class FaultServer:
    """The server; a context manager. `port` defaults to a free one."""

    def __init__(self, port=0):
        self._routes = {}
        self._counts = {}
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self.requests = []
        self._server = _Server(("127.0.0.1", port), _Handler)
        self._server.owner = self
        self.port = self._server.server_address[1]
        self._thread = None

    def route(self, path, reply_or_handler):
        """Answers requests whose target (without query) is `path`."""
        with self._lock:
            self._routes[path] = reply_or_handler
        return self

    def reset(self):
        """Forgets every route, request and request count (one server for
        several cases in a row)."""
        with self._lock:
            self._routes.clear()
            self._counts.clear()
            self.requests.clear()
        return self

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def requests_to(self, path):
        with self._lock:
            return [r for r in self.requests if r.target.split("?", 1)[0] == path]

    def _answer(self, request):
        path = request.target.split("?", 1)[0]
        if "://" in path:  # a request through a proxy names the whole URL
            path = "/" + path.split("://", 1)[1].split("/", 1)[-1]
        with self._lock:
            self.requests.append(request)
            route = self._routes.get(path)
            index = self._counts.get(path, 0)
            self._counts[path] = index + 1
        if route is None:
            return status_reply(404)
        return route(request, index) if callable(route) else route

    def __enter__(self):
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05},
                                        daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(10)


class CuttingRelay:
    """A TCP relay on 127.0.0.1 in front of another loopback server (nginx,
    say) that cuts connections short: connection number i (from 0) is cut
    after cuts[i] bytes of the server's reply when cuts has that entry and it
    is not None; all later ones pass whole.

        with Nginx(root, port) as n, CuttingRelay(port, cuts=[70000]) as relay:
            url = "http://127.0.0.1:%d/file" % relay.port
    """

    def __init__(self, target_port, cuts=(), port=0):
        self.target_port = target_port
        self.cuts = list(cuts)
        self.connections = 0
        self._lock = threading.Lock()
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", port))
        self._listener.listen(16)
        self._listener.settimeout(0.05)
        self.port = self._listener.getsockname()[1]
        self._stop = threading.Event()
        self._thread = None

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                client, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with self._lock:
                n = self.connections
                self.connections += 1
            cut = self.cuts[n] if n < len(self.cuts) else None
            threading.Thread(target=self._relay, args=(client, cut), daemon=True).start()

    def _relay(self, client, cut):
        with contextlib.suppress(OSError), client, socket.create_connection(("127.0.0.1", self.target_port)) as up:
            def upstream():
                with contextlib.suppress(OSError):
                    while True:
                        data = client.recv(65536)
                        if not data:
                            up.shutdown(socket.SHUT_WR)
                            return
                        up.sendall(data)
            threading.Thread(target=upstream, daemon=True).start()
            sent = 0
            while True:
                data = up.recv(65536)
                if not data:
                    break
                if cut is not None and sent + len(data) >= cut:
                    client.sendall(data[:cut - sent])
                    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                    # Wakes the other direction's thread, so that the close
                    # really reaches the client now.
                    client.shutdown(socket.SHUT_RDWR)
                    return
                client.sendall(data)
                sent += len(data)
            client.shutdown(socket.SHUT_WR)

    def __enter__(self):
        self._thread = threading.Thread(target=self._accept_loop, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(10)
        self._listener.close()
