"""The skinned message box as a person meets it: found by its title, confirmed
with Return, called from a second thread while the main thread runs its loop."""
import os
import subprocess
import unittest

import vrnt

SHOW_BOX = os.path.join(vrnt.BUILD_DIR, "programs", "skin_show_box.exe")


def painted(wid):
    """True once the window shows more than the black of a fresh X window."""
    p = subprocess.run(["import", "-window", str(wid), "-format", "%[fx:mean]", "info:"],
                       capture_output=True, text=True)
    try:
        return float(p.stdout.strip() or 0) > 0.5
    except ValueError:
        return False


class MessageBox(unittest.TestCase):
    def run_box(self, args, key, expected, shot=None):
        p = vrnt.WineProcess(SHOW_BOX, args)
        try:
            title = args[0] if args else "恭喜"
            box = vrnt.wait_window("^%s$" % title, timeout=60)
            vrnt.wait_for(lambda: vrnt.window_geometry(box)[2] > 100, 10, what="the box mapped")
            vrnt.wait_for(lambda: painted(box), 10, what="the box painted")
            if shot:
                vrnt.screenshot(shot)
            self.assertTrue(p.running(), "the program waits for the box")
            vrnt.press_until_gone(box, key)
            # exit code: the box's result, plus 100 if the app stayed disabled
            self.assertEqual(p.wait(30), expected)
        finally:
            p.kill()

    def test_return_confirms_the_success_box(self):
        self.run_box([], "Return", 1, shot="skin-message-box-success")

    def test_return_confirms_the_failure_box(self):
        self.run_box(["更新失败", "更新失败！请到我们官网直接下载最新版本！", "确定"], "Return", 1,
                     shot="skin-message-box-failure")

    def test_escape_counts_as_the_last_button(self):
        self.run_box(["提示", "要继续吗？", "是", "否"], "Escape", 2)

    def test_box_is_centred_on_the_screen(self):
        p = vrnt.WineProcess(SHOW_BOX, [])
        try:
            box = vrnt.wait_window("^恭喜$", timeout=60)
            x, y, w, h = vrnt.wait_for(
                lambda: (lambda g: g if g[2] > 100 else None)(vrnt.window_geometry(box)), 10)
            self.assertLessEqual(abs(x + w // 2 - 960), 1)
            self.assertLessEqual(abs(y + h // 2 - 540), 1)
            vrnt.press_until_gone(box, "Return")
            self.assertEqual(p.wait(30), 1)
        finally:
            p.kill()


if __name__ == "__main__":
    vrnt.main()
