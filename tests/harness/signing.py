"""Signing update archives in tests, with the build's signing tool under Wine.

The build tree holds a development key pair (keys/dev.key, the tool's key file
format); a build configured without UPDATE_PUBLIC_KEY checks archives against
it, so sign_archive(path) makes an archive that build's updater accepts.
"""
import os

import vrnt

SIGN_EXE = os.path.join(vrnt.BUILD_DIR, "tools", "vrnt-sign.exe")
DEV_KEY_FILE = os.path.join(vrnt.BUILD_DIR, "keys", "dev.key")
COMMENT_SIZE = 138


def run_tool(*args, timeout=120.0):
    """Runs vrnt-sign with the given arguments; returns (exit code, output)."""
    return vrnt.run_exe(SIGN_EXE, args, timeout=timeout)


def sign_archive(path, key_file=None):
    """Signs the ZIP archive at path in place (default key: the build's
    development key); raises AssertionError when the tool refuses."""
    rc, out = run_tool("sign", vrnt.wine_path(key_file or DEV_KEY_FILE), vrnt.wine_path(path))
    if rc != 0:
        raise AssertionError("vrnt-sign sign %s failed (%d): %s" % (path, rc, out))


def verify_archive(path, public_key=None):
    """True when the tool finds the archive signed by public_key (128 hex
    digits; default: the key this build checks against)."""
    rc, out = run_tool("verify", public_key or build_public_key(), vrnt.wine_path(path))
    if rc not in (0, 1):
        raise AssertionError("vrnt-sign verify failed (%d): %s" % (rc, out))
    return rc == 0


def read_public_key(key_file):
    """The public key (128 hex digits) of a key file of the tool."""
    with open(key_file) as f:
        for line in f:
            if line.startswith("public: "):
                return line[len("public: "):].strip()
    raise AssertionError("%s holds no public key" % key_file)


def dev_public_key():
    return read_public_key(DEV_KEY_FILE)


def build_public_key():
    """The public key compiled into this build's updater."""
    with open(os.path.join(vrnt.BUILD_DIR, "keys", "build-public-key")) as f:
        return f.read().strip()


def tamper(path, offset=None):
    """Flips one bit of a signed archive's signed part, by default in its
    middle; returns the offset changed."""
    size = os.path.getsize(path)
    if offset is None:
        offset = (size - COMMENT_SIZE) // 2
    with open(path, "r+b") as f:
        f.seek(offset)
        b = f.read(1)
        f.seek(offset)
        f.write(bytes([b[0] ^ 0x01]))
    return offset
