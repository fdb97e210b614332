"""The demo: a sample run directory with Voranto running, a signed sample
archive on nginx on loopback, the updater under Wine, and what changed."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "harness"))
os.environ["VRNT_BUILD_DIR"] = os.path.abspath(sys.argv[1])
import vrnt  # noqa: E402
import update_env  # noqa: E402


def describe(before, after):
    lines = []
    for path in sorted(set(before) | set(after)):
        if path == "starts.log":
            continue
        if path not in after:
            lines.append("  removed   " + path)
        elif path not in before:
            lines.append("  added     %s (%d bytes)" % (path, len(after[path])))
        elif before[path] != after[path]:
            lines.append("  replaced  %s (%d -> %d bytes)" % (path, len(before[path]), len(after[path])))
    return lines


def main():
    own_display = not os.environ.get("DISPLAY")
    with vrnt.display():
        run = update_env.make_run_dir(extra_files={
            "version.txt": b"Voranto 1.0\r\n",
            "vrnt.exe": b"an old executable",
            "data/login.ini": "[文件名]\r\n文件名称=Voranto.exe\r\n".encode("gbk"),
        })
        archive = update_env.make_archive([
            ("version.txt", b"Voranto 2.0\r\n"),
            ("plugins/", None),
            ("plugins/report.dat", b"new plug-in data\r\n" * 100),
            ("文档/更新说明.txt", "版本 2.0 的更新说明\r\n".encode("gbk")),
        ])
        www = update_env.serve_dir(update_env.signed(archive, run.path))
        print("demo: run directory %s" % run.path)
        update_env.start_fake_app(run)
        print("demo: Voranto is running")
        before = run.snapshot()
        with vrnt.Nginx(www.path) as server:
            print("demo: serving the signed archive on 127.0.0.1:%d" % server.port)
            updater = vrnt.WineProcess(run.file("updater.exe"))
            if own_display:
                box = vrnt.wait_window("^(恭喜|更新失败)$", timeout=120)
                shot = vrnt.screenshot("demo")
                print("demo: the updater's box is open (screenshot %s); confirming it" % shot)
                vrnt.press_until_gone(box, "Return")
            else:
                print("demo: watch the updater's windows and confirm its box")
            code = updater.wait(600)
        print("demo: the updater ended with exit code %d" % code)
        vrnt.wait_for(lambda: update_env.starts(run) >= 2, 30, what="Voranto to start again")
        print("demo: Voranto was started again")
        print("demo: what changed in the run directory:")
        for line in describe(before, run.snapshot()):
            print(line)
        update_env.kill_all("voranto.exe")
        www.remove()
        print("demo: the run directory stays for you to look at: %s" % run.path)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
