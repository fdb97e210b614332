"""The library at the program's end: a download stopped by DestroyDownload has
its end call delivered before the process is gone, so that the program can
remove the partial file there; a task already in its end call (the finishing
sequence, which never returns) does not hold the end back; and the wait has a
bound."""
import os
import unittest

import vrnt
import fault_server as fs

DATA = os.urandom(200000)
PATH = "/soft/vrnt.zip"

# The library waits this long in all for the end calls of stopped tasks.
END_BOUND_MS = 2000


class ProgramEnd(unittest.TestCase):
    def setUp(self):
        self.run_dir = vrnt.RunDir("net-end")
        self.addCleanup(self.run_dir.remove)
        self.target = self.run_dir.file("vrnt.zip")
        self.server = fs.FaultServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def run_task(self, **options):
        options.setdefault("retry", (100, 5))
        run = vrnt.run_net_driver(self.server.url(PATH), vrnt.wine_path(self.target), **options)
        self.assertEqual(run.code, 0, run.output)
        self.assertEqual(run.values.get("submit"), "1", run.output)
        return run

    def test_a_download_stopped_by_the_end_can_remove_its_file_in_the_end_call(self):
        # A server that stalls with the connection open, for longer than the
        # whole bound; one that keeps sending, slowly; and an end call that
        # takes a while before it removes the file.
        cases = [
            ("stalled", fs.file_reply(DATA, stall_after=30000),
             dict(receive=60000, destroy_at=30000)),
            ("flowing", fs.file_reply(DATA), dict(speed=20000, block=10000, destroy_at=20000)),
            ("slow end call", fs.file_reply(DATA, stall_after=30000),
             dict(receive=60000, destroy_at=30000, end_sleep=500)),
        ]
        for name, reply, options in cases:
            with self.subTest(name):
                if os.path.exists(self.target):
                    os.remove(self.target)
                self.server.reset().route(PATH, reply)
                run = self.run_task(stop_wait=1000, end=1, on_end="delete", **options)
                self.assertTrue(run.has("end_done deleted=1 error=0"), run.output)
                self.assertFalse(os.path.exists(self.target), run.output)
                # The end call came once, after the stop, and returned before
                # the library let the program end.
                self.assertEqual(len(run.ended), 1, run.output)
                self.assertGreaterEqual(run.ended[0][0], options["destroy_at"], run.output)
                order = [l.split()[0] for l in run.lines
                         if l.split()[0] in ("destroyed", "ended", "end_done", "program_ending")]
                self.assertEqual(order, ["destroyed", "ended", "end_done", "program_ending"], run.output)

    def test_a_task_that_ended_by_itself_can_remove_its_file_in_the_end_call(self):
        self.server.route(PATH, fs.file_reply(DATA))
        run = self.run_task(on_end="delete")
        self.assertTrue(run.has("end_done deleted=1 error=0"), run.output)
        self.assertFalse(os.path.exists(self.target))
        self.assertEqual(run.ended[0][0], len(DATA))

    def test_the_end_is_not_held_by_a_task_already_in_its_end_call(self):
        # The end call is the finishing sequence: it ends the program and never
        # returns, so waiting for it would only hold the end for the bound.
        for name, reply in [("complete", fs.file_reply(DATA)), ("404", fs.status_reply(404))]:
            with self.subTest(name):
                if os.path.exists(self.target):
                    os.remove(self.target)
                self.server.reset().route(PATH, reply)
                run = self.run_task(finish=1)
                self.assertEqual(len(run.ended), 1, run.output)
                self.assertIn("program_ending.ms", run.values, run.output)
                self.assertLess(int(run.values["program_ending.ms"]), END_BOUND_MS // 2, run.output)

    def test_an_end_call_that_never_returns_holds_the_end_for_the_bound_only(self):
        self.server.route(PATH, fs.file_reply(DATA, stall_after=30000))
        run = self.run_task(receive=60000, destroy_at=30000, stop_wait=500, end=1, on_end="hang")
        self.assertEqual(len(run.ended), 1, run.output)
        waited = int(run.values["program_ending.ms"])
        self.assertGreaterEqual(waited, END_BOUND_MS - 100, run.output)
        self.assertLess(waited, 30000, run.output)  # a hang detector only


if __name__ == "__main__":
    vrnt.main()
