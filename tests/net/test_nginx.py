"""The library against nginx on loopback: a whole download byte for byte with
the events in their order, and a transfer cut mid-body that resumes with Range."""
import os
import unittest

import vrnt
from fault_server import CuttingRelay

E = vrnt.Event
SIZE = 3 * 1024 * 1024 + 12345


class NginxDownloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = vrnt.RunDir("net-www")
        os.makedirs(cls.root.file("soft"))
        cls.data = os.urandom(SIZE)
        cls.root.write("soft/vrnt.zip", cls.data)
        os.chmod(cls.root.path, 0o755)  # nginx's workers run as another user
        cls.port = vrnt.free_port()
        cls.nginx = vrnt.Nginx(cls.root.path, cls.port).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.nginx.__exit__(None, None, None)
        cls.root.remove()

    def setUp(self):
        self.run_dir = vrnt.RunDir("net")
        self.addCleanup(self.run_dir.remove)
        self.target = self.run_dir.file("vrnt.zip")

    def check_queued_thread(self, run):
        # Every queued event and the end come on one thread: the control thread.
        threads = {e[4] for e in run.events} | {run.ended[0][3]}
        self.assertEqual(len(threads), 1, run.output)

    def test_whole_file_with_the_lifecycle_order(self):
        url = "http://127.0.0.1:%d/soft/vrnt.zip" % self.port
        log_before = len(self.nginx.access_log())
        run = vrnt.run_net_driver(url, vrnt.wine_path(self.target))
        self.assertEqual(run.code, 0, run.output)
        with open(self.target, "rb") as f:
            self.assertTrue(f.read() == self.data, "the file differs from the served one")

        codes = run.codes()
        self.assertEqual(codes[:3], [E.CONNECTION_STARTED, E.SEGMENT_BEGUN, E.TOTAL_SIZE], run.output)
        self.assertEqual(codes[-1], E.CONNECTION_ENDED, run.output)
        self.assertEqual(set(codes[3:-1]), {E.DATA_RECEIVED})
        connection = run.events[0][1]
        self.assertTrue(all(e[1] == connection for e in run.events))
        self.assertEqual(run.events[1][2:4], (0, SIZE))   # segment begun: position 0, end the size
        self.assertEqual(run.events[2][2], SIZE)          # total size
        self.assertEqual(run.events[-1][2], SIZE)         # connection ended at the end
        self.assertEqual(sum(e[2] for e in run.events if e[0] == E.DATA_RECEIVED), SIZE)
        self.assertTrue(all(0 < e[2] <= 10240 for e in run.events if e[0] == E.DATA_RECEIVED))
        self.check_queued_thread(run)

        # One end, with the size; the object held the task during it and the
        # count still answered; afterwards the word is 0.
        self.assertEqual(len(run.ended), 1)
        self.assertEqual(run.ended[0][:3], (SIZE, 1, SIZE))
        self.assertTrue(run.has("cleared"))
        self.assertEqual(run.values.get("summary.ended"), "1")

        log = self.nginx.access_log()[log_before:]
        self.assertEqual(log.count("GET /soft/vrnt.zip HTTP/1.1"), 1, log)
        self.assertIn('" 200 %d ' % SIZE, log)

    def test_cut_mid_body_resumes_with_range(self):
        cut = 1000000
        with CuttingRelay(self.port, cuts=[cut]) as relay:
            url = "http://127.0.0.1:%d/soft/vrnt.zip" % relay.port
            run = vrnt.run_net_driver(url, vrnt.wine_path(self.target), retry=(200, 5))
        self.assertEqual(run.code, 0, run.output)
        with open(self.target, "rb") as f:
            self.assertTrue(f.read() == self.data, "the resumed file differs from the served one")

        begun = [e for e in run.events if e[0] == E.SEGMENT_BEGUN]
        self.assertEqual(len(begun), 2, run.output)
        self.assertEqual(begun[0][2], 0)
        resumed_at = begun[1][2]
        self.assertGreater(resumed_at, 0)
        self.assertLess(resumed_at, cut)          # the header came through the relay too
        self.assertEqual(begun[1][3], SIZE)
        self.assertEqual(run.codes().count(E.TOTAL_SIZE), 1)  # the size comes once
        self.assertEqual(run.codes()[-1], E.CONNECTION_ENDED)
        self.assertEqual(run.ended[0][:3], (SIZE, 1, SIZE))
        self.check_queued_thread(run)

        log = self.nginx.access_log()
        self.assertIn('" 206 %d ' % (SIZE - resumed_at), log)


if __name__ == "__main__":
    vrnt.main()
