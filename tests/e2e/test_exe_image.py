"""The built updater.exe is a self-contained 32-bit GUI program."""
import re
import subprocess
import unittest

import vrnt

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "gdiplus.dll", "msimg32.dll", "shell32.dll",
    "shlwapi.dll", "winmm.dll", "ws2_32.dll", "comctl32.dll", "comdlg32.dll", "advapi32.dll",
    "imm32.dll", "ole32.dll", "oleaut32.dll", "winspool.drv", "winhttp.dll", "bcrypt.dll",
    "msvcrt.dll", "crypt32.dll", "version.dll", "uxtheme.dll",
}


class ExeImage(unittest.TestCase):
    def test_is_a_pe32_i386_gui_program(self):
        out = subprocess.run(["file", "-b", vrnt.UPDATER_EXE], capture_output=True, text=True).stdout
        self.assertIn("PE32 executable", out)
        self.assertNotIn("PE32+", out)
        self.assertIn("(GUI)", out)
        self.assertIn("Intel 80386", out)

    def test_imports_system_dlls_only(self):
        out = subprocess.run(["i686-w64-mingw32-objdump", "-p", vrnt.UPDATER_EXE],
                             capture_output=True, text=True, check=True).stdout
        dlls = {m.lower() for m in re.findall(r"DLL Name: (\S+)", out)}
        self.assertTrue(dlls, "no imports found")
        self.assertLessEqual(dlls, SYSTEM_DLLS, "imports beyond the system's DLLs")

    def test_manifest_asks_for_no_elevation(self):
        with open(vrnt.UPDATER_EXE, "rb") as f:
            image = f.read()
        self.assertIn(b'requestedExecutionLevel level="asInvoker"', image)


if __name__ == "__main__":
    vrnt.main()
