"""The library against a scriptable server on loopback: replies it refuses,
redirects, header limits, broken and stalled transfers, refused connections,
stopping a task, the existing-target answers and the request it sends."""
import os
import unittest

import vrnt
import fault_server as fs

E = vrnt.Event
DATA = os.urandom(200000)
PATH = "/soft/vrnt.zip"

# Shortened retries for the cases that retry; the library's own are 5 s and 999.
FAST_RETRY = (100, 5)


class Faults(unittest.TestCase):
    def setUp(self):
        self.run_dir = vrnt.RunDir("net")
        self.addCleanup(self.run_dir.remove)
        self.target = self.run_dir.file("vrnt.zip")
        self.server = fs.FaultServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def run_task(self, path=PATH, url=None, **options):
        options.setdefault("retry", FAST_RETRY)
        run = vrnt.run_net_driver(url or self.server.url(path), vrnt.wine_path(self.target), **options)
        self.assertEqual(run.code, 0, run.output)
        self.assertEqual(run.values.get("submit"), "1", run.output)
        self.assertEqual(len(run.ended), 1, run.output)
        return run

    def assert_downloaded(self, run, data=DATA, target=None):
        with open(target or self.target, "rb") as f:
            self.assertTrue(f.read() == data, "the file differs from the served one\n" + run.output)
        self.assertEqual(run.ended[0][:3], (len(data), 1, len(data)), run.output)
        self.assertEqual(run.codes()[-1], E.CONNECTION_ENDED, run.output)

    def assert_no_download(self, run, value, requests):
        self.assertFalse(os.path.exists(self.target), run.output)
        self.assertEqual(run.ended[0][0], value, run.output)
        self.assertEqual(run.codes(), [E.CONNECTION_STARTED, E.CONNECTION_FAILED], run.output)
        self.assertEqual(len(self.server.requests), requests, self.server.requests)

    # ---- replies that end the task at once, without retry ----

    def test_refused_replies_end_the_task_without_a_download(self):
        big = b"HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\nConnection: close\r\n\r\nxx"
        cases = [
            ("404", fs.status_reply(404), 0),
            ("403", fs.status_reply(403), 0),
            ("500", fs.status_reply(500), 0),
            ("200 without a length", fs.Reply(200, DATA[:5000], add_length=False), -1),
            ("chunked", fs.chunked_reply(DATA[:5000]), -1),
            ("length 0", fs.Reply(200, b""), 0),
            ("length beyond 2^31-1", fs.Reply(raw=big), 0),
            ("HTTP/1.2", fs.Reply(200, DATA, version="HTTP/1.2"), 0),
            ("4098-byte header", fs.sized_header_reply(4098, DATA), 0),
            ("301 without Location", fs.Reply(301, b"x"), 0),
            ("302 to https", fs.redirect("https://127.0.0.1:1/x"), 0),
        ]
        for name, reply, value in cases:
            with self.subTest(name):
                self.server.reset().route(PATH, reply)
                run = self.run_task()
                self.assert_no_download(run, value, requests=1)

    def test_header_of_4097_bytes_and_lower_case_length_are_accepted(self):
        cases = [
            ("4097-byte header", fs.sized_header_reply(4097, DATA)),
            ("content-length", fs.file_reply(DATA, length_name="content-length")),
            ("CONTENT-LENGTH", fs.file_reply(DATA, length_name="CONTENT-LENGTH")),
            ("HTTP/1.0", fs.Reply(200, DATA, version="HTTP/1.0")),
        ]
        for name, reply in cases:
            with self.subTest(name):
                if os.path.exists(self.target):
                    os.remove(self.target)
                self.server.reset().route(PATH, reply)
                self.assert_downloaded(self.run_task())

    # ---- redirects ----

    def chain(self, hops):
        """hops redirects, /r0 -> /r1 -> ... -> PATH, alternating 301 and 302."""
        for i in range(hops):
            nxt = "/r%d" % (i + 1) if i + 1 < hops else PATH
            if i % 3 == 2:  # an absolute address now and then
                nxt = self.server.url(nxt)
            self.server.route("/r%d" % i, fs.redirect(nxt, 301 if i % 2 else 302))
        self.server.route(PATH, fs.file_reply(DATA))

    def test_302_to_another_path_is_followed(self):
        self.server.route("/old/vrnt.zip", fs.redirect("/new/vrnt.zip"))
        self.server.route("/new/vrnt.zip", fs.file_reply(DATA))
        run = self.run_task("/old/vrnt.zip")
        self.assert_downloaded(run)
        self.assertEqual([r.target for r in self.server.requests], ["/old/vrnt.zip", "/new/vrnt.zip"])

    def test_ten_redirects_are_followed_an_eleventh_ends_the_task(self):
        self.chain(10)
        run = self.run_task("/r0")
        self.assert_downloaded(run)
        self.assertEqual(len(self.server.requests), 11)

        os.remove(self.target)
        self.server.requests.clear()
        self.chain(11)
        run = self.run_task("/r0")
        self.assert_no_download(run, 0, requests=11)
        self.assertEqual(self.server.requests_to(PATH), [])

    # ---- broken and stalled transfers ----

    def test_stalled_body_hits_the_receive_timeout_and_resumes(self):
        self.server.route(PATH, fs.file_reply(DATA, stall_after=70000))
        run = self.run_task(receive=1000)
        self.assert_downloaded(run)
        begun = [e for e in run.events if e[0] == E.SEGMENT_BEGUN]
        self.assertEqual([(e[2], e[3]) for e in begun], [(0, len(DATA)), (70000, len(DATA))], run.output)
        second = self.server.requests_to(PATH)[1]
        self.assertEqual(second.header("range"), "bytes=70000-")
        self.assertGreaterEqual(second.time - self.server.requests_to(PATH)[0].time, 1.0)

    def test_cut_transfer_resumes_only_from_the_position_reached(self):
        def wrong_start(request, index):
            if index == 0:
                return fs.Reply(200, DATA, cut_after=50000)
            part = DATA[1000:]
            return fs.Reply(206, part, headers=[("Content-Range", "bytes 1000-%d/%d" % (len(DATA) - 1, len(DATA)))])

        def whole_again(request, index):
            return fs.Reply(200, DATA, cut_after=50000 if index == 0 else None)

        for name, handler in [("206 from elsewhere", wrong_start), ("200 instead of 206", whole_again)]:
            with self.subTest(name):
                if os.path.exists(self.target):
                    os.remove(self.target)
                self.server.reset().route(PATH, handler)
                run = self.run_task()
                self.assertEqual(run.codes()[-1], E.CONNECTION_FAILED, run.output)
                self.assertEqual(run.ended[0][0], len(DATA))
                self.assertEqual(self.server.requests_to(PATH)[1].header("range"), "bytes=50000-")
                with open(self.target, "rb") as f:
                    got = f.read()
                self.assertEqual(len(got), len(DATA))  # created at the announced size
                self.assertTrue(got[:50000] == DATA[:50000])
                self.assertTrue(got[50000:] == bytes(len(DATA) - 50000), "only the part received was written")

    def test_refused_port_is_retried_then_the_task_ends_once(self):
        port = vrnt.free_port()
        run = self.run_task(url="http://127.0.0.1:%d%s" % (port, PATH), retry=(50, 3), log=1)
        self.assertEqual(run.codes(), [E.CONNECTION_STARTED, E.CONNECTION_FAILED], run.output)
        self.assertEqual(run.ended[0][0], 0)
        self.assertEqual(sum(1 for l in run.lines if l.startswith("log 0 GET")), 4, run.output)
        self.assertFalse(os.path.exists(self.target))
        self.assertTrue(run.has("cleared"))

    # ---- stopping ----

    def test_destroy_during_a_transfer(self):
        # A flowing transfer (limited to 20000 bytes a second) and one whose
        # server has stalled with the connection open.
        cases = [
            ("flowing", fs.file_reply(DATA), dict(speed=20000, block=10000, destroy_at=20000)),
            ("stalled", fs.file_reply(DATA, stall_after=30000), dict(receive=3000, destroy_at=30000)),
        ]
        for name, reply, options in cases:
            with self.subTest(name):
                if os.path.exists(self.target):
                    os.remove(self.target)
                self.server.reset().route(PATH, reply)
                run = self.run_task(stop_wait=500, **options)
                # The stop waits its 500 ms at most, not for the stalled receive
                # to time out (3 s).
                self.assertLess(int(run.values["destroyed.ms"]), 3000, run.output)
                self.assertEqual(run.values["destroyed.live"], "0")
                # The end comes once, after the stop, with the bytes written, and
                # leaves the released object alone.
                self.assertLess(run.lines.index(next(l for l in run.lines if l.startswith("destroyed"))),
                                run.lines.index(next(l for l in run.lines if l.startswith("ended"))))
                written = run.ended[0][0]
                self.assertGreaterEqual(written, options["destroy_at"])
                self.assertLess(written, len(DATA))
                self.assertEqual(run.values.get("sentinel.intact"), "1", run.output)
                self.assertEqual(run.values.get("summary.ended"), "1")
                with open(self.target, "rb") as f:
                    got = f.read()
                self.assertTrue(got[:written] == DATA[:written])

    # ---- the record ----

    def test_releasing_the_record_texts_after_submit_changes_nothing(self):
        self.server.route(PATH, fs.file_reply(DATA))
        run = self.run_task(free_texts=1, referer="http://ref.example/page")
        self.assert_downloaded(run)
        self.assertEqual(self.server.requests[0].header("referer"), "http://ref.example/page")

    def test_request_headers_referer_proxy_and_crlf(self):
        self.server.route(PATH, fs.file_reply(DATA))
        cases = [
            ("default referer", {}, PATH, "http://127.0.0.1:%d/soft" % self.server.port),
            ("empty referer", {"referer": ""}, PATH, ""),
            ("CR LF dropped", {"crlf": 1, "url": self.server.url("/so<CRLF>ft/vrnt.zip")}, PATH,
             "http://127.0.0.1:%d/soft" % self.server.port),
            # The proxy is the server itself; the address's host is only named.
            ("through a proxy", {"proxy": "127.0.0.1:%d" % self.server.port,
                                 "url": "http://localhost:%d%s" % (self.server.port, PATH)},
             "http://localhost:%d%s" % (self.server.port, PATH), None),
        ]
        for name, options, target, referer in cases:
            with self.subTest(name):
                if os.path.exists(self.target):
                    os.remove(self.target)
                self.server.requests.clear()
                self.assert_downloaded(self.run_task(**options))
                request = self.server.requests[0]
                self.assertEqual(request.target, target)
                self.assertEqual(request.version, "HTTP/1.1")
                self.assertIn(request.header("host"), ("127.0.0.1:%d" % self.server.port,
                                                       "localhost:%d" % self.server.port))
                self.assertIsNone(request.header("range"))
                self.assertEqual(request.header("referer"), referer)

    # ---- an existing target ----

    def test_existing_target_answers(self):
        self.server.route(PATH, fs.file_reply(DATA))
        stale = b"stale archive"
        renamed = self.run_dir.file("vrnt(1).zip")
        for answer in (0, 1, 2, 7):
            with self.subTest(answer=answer):
                for p in (self.target, renamed):
                    if os.path.exists(p):
                        os.remove(p)
                with open(self.target, "wb") as f:
                    f.write(stale)
                run = self.run_task(answer=answer)
                self.assertEqual(len(run.file_exists), 1, run.output)
                size, total, thread = run.file_exists[0]
                self.assertEqual((size, total), (len(stale), len(DATA)))
                self.assertNotEqual(thread, run.ended[0][3], "asked on the connection thread")
                if answer == 0:
                    self.assert_downloaded(run, target=renamed)
                    with open(self.target, "rb") as f:
                        self.assertEqual(f.read(), stale)
                elif answer == 2:
                    self.assert_downloaded(run)
                else:
                    self.assertEqual(run.codes(), [E.CONNECTION_STARTED, E.CONNECTION_FAILED], run.output)
                    self.assertFalse(os.path.exists(renamed))
                    with open(self.target, "rb") as f:
                        self.assertEqual(f.read(), stale)

    def test_rename_takes_the_first_free_number(self):
        self.server.route(PATH, fs.file_reply(DATA))
        for name in ("vrnt.zip", "vrnt(1).zip", "vrnt(2).zip"):
            self.run_dir.write(name, b"old")
        run = self.run_task(answer=0)
        self.assert_downloaded(run, target=self.run_dir.file("vrnt(3).zip"))


if __name__ == "__main__":
    vrnt.main()
