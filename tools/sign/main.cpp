// vrnt-sign: makes the maker's key pair, signs update archives and checks them.
//   vrnt-sign keygen PRIVATE_KEY_FILE        prints the public key
//   vrnt-sign sign PRIVATE_KEY_FILE ARCHIVE
//   vrnt-sign verify PUBLIC_KEY_HEX ARCHIVE  exit 0 good, 1 bad
// Exit code 2 for a wrong command line, 1 for any other failure.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/signature/signature.h"
#include "platform/signature/signing.h"
#include "tools/sign/key_file.h"

namespace {

// Picks one of three commands by its name and exact argument count, and turns the outcome into an
// exit code. keygen and sign pass the key pair through the key file functions and wipe the private
// part from the struct before they report anything; verify needs only the public key. Results go
// to stdout and messages to stderr, so a script can capture the public key alone.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

int usage() {
  std::fputs(
      "usage:\n"
      "  vrnt-sign keygen PRIVATE_KEY_FILE\n"
      "      makes a new key pair, writes the private key to a new file and\n"
      "      prints the public key (128 hex digits) for UPDATE_PUBLIC_KEY\n"
      "  vrnt-sign sign PRIVATE_KEY_FILE ARCHIVE\n"
      "      signs the ZIP archive in place (its comment becomes the signature)\n"
      "  vrnt-sign verify PUBLIC_KEY_HEX ARCHIVE\n"
      "      exit code 0 when the archive is signed by that key, 1 when not\n",
      stderr);
  return kUsage;
}

// Returns the exit code, so a caller can report and leave in one statement.
int fail(const char* what, const char* path, const std::string& why) {
  std::fprintf(stderr, "vrnt-sign: %s %s: %s\n", what, path, why.c_str());
  return kFailed;
}

int keygen(const char* key_path) {
  std::optional<sig::KeyPair> key = sig::generate_key_pair();
  if (!key) {
    std::fputs("vrnt-sign: the system could not make a P-256 key pair\n", stderr);
    return kFailed;
  }
  std::string error;
  const bool ok = signtool::write_key_file(key_path, *key, error);
  const std::string public_hex = sig::to_hex(key->q);
  SecureZeroMemory(key->d.data(), key->d.size());
  if (!ok) return fail("keygen", key_path, error);
  std::printf("%s\n", public_hex.c_str());
  std::fprintf(stderr, "vrnt-sign: wrote the private key to %s; keep it secret and safe\n",
               key_path);
  return kOk;
}

int sign(const char* key_path, const char* archive) {
  sig::KeyPair key;
  std::string error;
  if (!signtool::read_key_file(key_path, key, error))
    return fail("sign: key file", key_path, error);
  const bool ok = sig::sign_archive_file(key, archive, error);
  SecureZeroMemory(key.d.data(), key.d.size());
  if (!ok) return fail("sign: archive", archive, error + "; it is unchanged");
  std::fprintf(stderr, "vrnt-sign: signed %s\n", archive);
  return kOk;
}

int verify(const char* public_hex, const char* archive) {
  sig::PublicKey key;
  if (!sig::from_hex(public_hex, key)) {
    std::fputs("vrnt-sign: verify: the public key must be 128 hex digits (X then Y)\n", stderr);
    return kUsage;
  }
  if (GetFileAttributesA(archive) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "vrnt-sign: verify: cannot find %s\n", archive);
    return kFailed;
  }
  if (!sig::verify_archive_file(archive, public_hex)) {
    std::fprintf(
        stderr,
        "vrnt-sign: verify: %s: BAD signature (unsigned, altered, or signed by another key)\n",
        archive);
    return kFailed;
  }
  std::printf("good signature: %s\n", archive);
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  // argc counts the program name too, so 3 means the command and one argument. A known command
  // with a wrong count falls through to the usage text.
  if (command == "keygen" && argc == 3) return keygen(argv[2]);
  if (command == "sign" && argc == 4) return sign(argv[2], argv[3]);
  if (command == "verify" && argc == 4) return verify(argv[2], argv[3]);
  return usage();
}
