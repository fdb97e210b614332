"""Signatures interchange with openssl's command line: one made by openssl
over the same bytes passes our check, and ours passes openssl's."""
import os
import unittest

import signing
import vrnt
from sigfiles import (Workdir, read_file, comment_of, der_to_rs, key_file_to_sec1, make_zip, openssl,
                      public_key_der, rs_to_der)

W = vrnt.wine_path


class OpensslInterchange(unittest.TestCase):
    def setUp(self):
        self.work = Workdir()
        self.addCleanup(self.work.remove)

    def test_openssl_signature_passes_our_check(self):
        pem = self.work.file("maker.pem")
        rc, _, err = openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", pem)
        self.assertEqual(rc, 0, err)
        rc, spki, err = openssl("ec", "-in", pem, "-pubout", "-outform", "DER")
        self.assertEqual(rc, 0, err)
        public = spki[-64:].hex()

        # The record gives the comment's length before the bytes are signed.
        data = bytearray(read_file(make_zip(self.work)))
        self.assertEqual(data[-22:-18], b"PK\x05\x06")
        data[-2:] = (138).to_bytes(2, "little")
        part = self.work.write("part", bytes(data))
        rc, der, err = openssl("dgst", "-sha256", "-sign", pem, part)
        self.assertEqual(rc, 0, err)
        archive = self.work.write("vrnt.zip", bytes(data) + b"VRNT-SIG1 " + der_to_rs(der).hex().encode())

        rc, out = signing.run_tool("verify", public, W(archive))
        self.assertEqual(rc, 0, out)
        signing.tamper(archive, 0)
        rc, out = signing.run_tool("verify", public, W(archive))
        self.assertEqual(rc, 1, out)

    def test_our_signature_passes_openssl(self):
        key_file = self.work.file("maker.key")
        rc, out = signing.run_tool("keygen", W(key_file))
        self.assertEqual(rc, 0, out)
        public = signing.read_public_key(key_file)
        archive = make_zip(self.work)
        signing.sign_archive(archive, key_file)

        signed, comment = comment_of(archive)
        self.assertTrue(comment.startswith(b"VRNT-SIG1 "))
        part = self.work.write("part", signed)
        sig = self.work.write("sig.der", rs_to_der(bytes.fromhex(comment[10:].decode())))
        pub = self.work.write("pub.der", public_key_der(public))
        rc, out, err = openssl("dgst", "-sha256", "-verify", pub, "-keyform", "DER", "-signature", sig, part)
        self.assertEqual(rc, 0, out + err)
        self.assertIn(b"Verified OK", out)
        rc, out, err = openssl("dgst", "-sha256", "-verify", pub, "-keyform", "DER", "-signature", sig,
                               self.work.write("other", signed + b"x"))
        self.assertEqual(rc, 1, out + err)

    def test_key_files_are_keys_that_openssl_accepts(self):
        # The tool's own and the one the build made with openssl: the private
        # half gives the public half.
        key_file = self.work.file("maker.key")
        rc, out = signing.run_tool("keygen", W(key_file))
        self.assertEqual(rc, 0, out)
        for path in (key_file, signing.DEV_KEY_FILE):
            with self.subTest(os.path.basename(path)):
                sec1 = self.work.write("sec1.der", key_file_to_sec1(path))
                rc, _, err = openssl("ec", "-inform", "DER", "-in", sec1, "-check", "-noout")
                self.assertEqual(rc, 0, err)
                rc, spki, err = openssl("ec", "-inform", "DER", "-in", sec1, "-pubout", "-outform", "DER")
                self.assertEqual(rc, 0, err)
                self.assertEqual(spki[-64:].hex(), signing.read_public_key(path))


if __name__ == "__main__":
    vrnt.main()
