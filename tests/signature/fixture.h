// Small archives built in memory and a scratch folder for the signature tests.
#pragma once

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/signature/signing.h"

namespace sigtest {

using Bytes = std::string;

// Low byte first, as ZIP stores its numbers: 0x1234 becomes 34 12.
inline void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8 & 0xFF));
}
// The low half goes first, so 0x04034B50 is written as 50 4B 03 04, the "PK" mark of a local
// header.
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

struct Entry {
  std::string name;
  std::string data;
};

// A ZIP of stored entries whose EOCD record gives `comment_length` (by default
// the length of `comment`) and ends with `comment`.
inline Bytes make_zip(const std::vector<Entry>& entries, const Bytes& comment = "",
                      int comment_length = -1) {
  Bytes out, cd;
  for (const Entry& e : entries) {
    const std::uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size());
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034B50);
    put16(out, 10);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, e.data.size());
    put32(out, e.data.size());
    put16(out, e.name.size());
    put16(out, 0);
    out += e.name + e.data;
    put32(cd, 0x02014B50);
    put16(cd, 20);
    put16(cd, 10);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0x21);
    put32(cd, crc);
    put32(cd, e.data.size());
    put32(cd, e.data.size());
    put16(cd, e.name.size());
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, 0);
    put32(cd, offset);
    cd += e.name;
  }
  const std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
  out += cd;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, entries.size());
  put16(out, entries.size());
  put32(out, cd.size());
  put32(out, cd_offset);
  put16(out, comment_length < 0 ? comment.size() : static_cast<unsigned>(comment_length));
  return out + comment;
}

inline Bytes sample_zip(const Bytes& comment = "") {
  return make_zip(
      {{"readme.txt", "Voranto update sample\r\n"}, {"bin/app.dat", std::string(300, '\x5A')}},
      comment);
}

// The signature of the first `signed_size` bytes of `bytes`.
inline sig::Signature sign_prefix(const sig::KeyPair& key, const Bytes& bytes,
                                  std::size_t signed_size) {
  sig::Sha256 h;
  h.update(bytes.data(), signed_size);
  return sig::sign_digest(key, h.finish().value()).value();
}

// `zip_without_comment` (an EOCD ending it) given a 138-byte comment length
// and signed the way the signing tool does it.
inline Bytes signed_zip(const sig::KeyPair& key, Bytes zip_without_comment) {
  // Without a comment the archive ends with the two-byte comment length, low byte first: 138 is 8A
  // 00. It is set before signing, so the signature covers the length but not the comment that is
  // appended afterwards.
  zip_without_comment[zip_without_comment.size() - 2] = static_cast<char>(sig::kCommentSize);
  zip_without_comment[zip_without_comment.size() - 1] = 0;
  const sig::Signature s = sign_prefix(key, zip_without_comment, zip_without_comment.size());
  return zip_without_comment + sig::make_comment(s);
}

inline const sig::KeyPair& test_key() {
  // Made once per process. Each caller gets the same pair, so a signature made in one place
  // matches the public key taken in another.
  static const sig::KeyPair key = sig::generate_key_pair().value();
  return key;
}
inline std::string public_hex(const sig::KeyPair& key) { return sig::to_hex(key.q); }

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    static int counter = 0;
    dir_ = std::filesystem::path(tmp) / (L"vrnt-sig-" + std::to_wstring(GetCurrentProcessId()) +
                                         L"-" + std::to_wstring(++counter));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }

  // Writes `bytes` to `name` in the folder; returns its path as an ANSI text.
  std::string write(const std::wstring& name, const Bytes& bytes) const {
    std::ofstream f(dir_ / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return ansi(dir_ / name);
  }
  Bytes read(const std::wstring& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      out.push_back(e.path().filename().wstring());
    return out;
  }

  static std::string ansi(const std::filesystem::path& p) {
    const std::wstring w = p.wstring();
    // With a length of -1 the result counts the closing null: a path of 4 ANSI characters gives 5.
    // The second call fills all 5, and the resize drops the null again.
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace sigtest
