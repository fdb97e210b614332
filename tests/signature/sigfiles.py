"""Shared by the signing tool's tests: ZIP archives made by Info-ZIP's zip, and
openssl's forms of keys and signatures."""
import os
import re
import shutil
import subprocess
import tempfile

import signing
import vrnt

# The DER header of a P-256 SubjectPublicKeyInfo; X and Y follow it.
SPKI_PREFIX = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d03010703420004")


class Workdir:
    """A temporary folder under the build tree."""

    def __init__(self):
        base = os.path.join(vrnt.BUILD_DIR, "e2e-tmp")
        os.makedirs(base, exist_ok=True)
        self.path = tempfile.mkdtemp(prefix="sig-", dir=base)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        p = self.file(name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


FILES = {
    "readme.txt": b"Voranto 2.0\r\n",
    "bin/app.dll": bytes(range(256)) * 400,
    "data/empty.dat": b"",
}


def make_zip(work, name="vrnt.zip", comment=None):
    """A deflated ZIP of FILES made by Info-ZIP's zip; with `comment` as its
    archive comment when given."""
    src = os.path.join(work.path, "src-" + name)
    for rel, data in FILES.items():
        p = os.path.join(src, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
    archive = work.file(name)
    cmd = ["zip", "-q", "-r", "-X", archive, "."]
    if comment is not None:
        cmd.insert(1, "-z")
    subprocess.run(cmd, cwd=src, check=True, input=(comment or b"") + b"\n" if comment is not None else None)
    shutil.rmtree(src)
    return archive


def openssl(*args, data=None):
    p = subprocess.run(["openssl", *args], input=data, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def der_to_rs(der):
    """r || s (32 bytes each) of a DER ECDSA signature."""
    assert der[0] == 0x30
    i = 2 if der[1] < 0x80 else 3
    out = b""
    for _ in range(2):
        assert der[i] == 0x02
        n = der[i + 1]
        value = der[i + 2:i + 2 + n]
        out += value.lstrip(b"\0").rjust(32, b"\0")
        i += 2 + n
    return out


def rs_to_der(rs):
    """The DER ECDSA signature of r || s."""
    def integer(v):
        v = v.lstrip(b"\0") or b"\0"
        if v[0] & 0x80:
            v = b"\0" + v
        return bytes([0x02, len(v)]) + v
    body = integer(rs[:32]) + integer(rs[32:])
    return bytes([0x30, len(body)]) + body


def public_key_der(public_hex):
    return SPKI_PREFIX + bytes.fromhex(public_hex)


def key_file_to_sec1(key_file):
    """The private key of a tool key file as SEC1 DER, the form openssl reads."""
    with open(key_file) as f:
        text = f.read()
    d = re.search(r"^private: ([0-9a-fA-F]{64})\r?$", text, re.M).group(1)
    q = re.search(r"^public: ([0-9a-fA-F]{128})\r?$", text, re.M).group(1)
    return (bytes.fromhex("30770201010420") + bytes.fromhex(d) +
            bytes.fromhex("a00a06082a8648ce3d030107a14403420004") + bytes.fromhex(q))


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def comment_of(path):
    data = read_file(path)
    return data[:-signing.COMMENT_SIZE], data[-signing.COMMENT_SIZE:]
