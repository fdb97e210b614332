// Signing an archive file in place, for the maker's tool.
#include <cstring>
#include <vector>

#include "platform/signature/internal.h"
#include "platform/text.h"

namespace sig {

namespace {

constexpr std::uint8_t kLocalHeaderMagic[4] = {'P', 'K', 3, 4};

bool write_all(const platform::unique_handle& f, const void* data, std::size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD want = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!WriteFile(f.get(), p, want, &put, nullptr) || put == 0) return false;
    p += put;
    size -= put;
  }
  return true;
}

// Copies `length` bytes from `in` (at its current position) to `out`, feeding
// them to `hash` on the way.
bool copy_hashing(const platform::unique_handle& in, const platform::unique_handle& out,
                  std::uint64_t length, Sha256& hash) {
  std::vector<char> block(1 << 20);
  while (length > 0) {
    const DWORD want =
        length > block.size() ? static_cast<DWORD>(block.size()) : static_cast<DWORD>(length);
    DWORD got = 0;
    if (!ReadFile(in.get(), block.data(), want, &got, nullptr) || got == 0) return false;
    hash.update(block.data(), got);
    if (!write_all(out, block.data(), got)) return false;
    length -= got;
  }
  return hash.ok();
}

// A new file beside `target`, for the signed copy; tries a few names so that a
// temporary file left by a crash does not block the next run.
platform::unique_handle create_temp_beside(const std::wstring& target, std::wstring& temp_path) {
  for (int n = 0; n < 100; ++n) {
    temp_path =
        target + L".signing-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n);
    platform::unique_handle f(CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (f.valid() || GetLastError() != ERROR_FILE_EXISTS) return f;
  }
  return platform::unique_handle();
}

std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = n && text ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return "error " + std::to_string(code) + (s.empty() ? "" : " (" + s + ")");
}

// Writes the signed copy of `in` to `out`: the bytes before the old comment
// length, the new length, and the comment over everything before it.
bool write_signed(const KeyPair& key, const platform::unique_handle& in, std::uint64_t eocd,
                  const platform::unique_handle& out, std::string& error) {
  Sha256 hash;
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(in.get(), zero, nullptr, FILE_BEGIN) ||
      !copy_hashing(in, out, eocd + 20, hash)) {
    error = "could not copy the archive: " + system_message(GetLastError());
    return false;
  }
  const std::uint8_t length[2] = {static_cast<std::uint8_t>(kCommentSize & 0xFF),
                                  static_cast<std::uint8_t>(kCommentSize >> 8)};
  hash.update(length, sizeof length);
  const std::optional<Digest> digest = hash.finish();
  if (!digest) {
    error = "the system's SHA-256 failed";
    return false;
  }
  const std::optional<Signature> s = sign_digest(key, *digest);
  if (!s) {
    error = "the system refused the private key";
    return false;
  }
  // A key file whose public half does not belong to its private half would
  // sign archives that no updater accepts.
  if (!verify_digest(key.q, *digest, *s)) {
    error = "the key file's public key does not match its private key";
    return false;
  }
  const std::string comment = make_comment(*s);
  if (!write_all(out, length, sizeof length) || !write_all(out, comment.data(), comment.size()) ||
      !FlushFileBuffers(out.get())) {
    error = "could not write the signed archive: " + system_message(GetLastError());
    return false;
  }
  return true;
}

}  // namespace

bool sign_archive_file(const KeyPair& key, const char* path, std::string& error) {
  // Split as UTF-16, so that a GBK trail byte is never taken for a separator.
  const std::wstring wpath = platform::to_wide_strict(path ? path : "").value_or(std::wstring());
  if (wpath.empty()) {
    error = "the path is not a valid file name";
    return false;
  }
  platform::unique_handle in = detail::open_for_reading(wpath);
  if (!in.valid()) {
    error = "could not open it: " + system_message(GetLastError());
    return false;
  }
  std::uint64_t size = 0;
  if (!detail::file_size(in, size)) {
    error = "could not read it: " + system_message(GetLastError());
    return false;
  }
  const std::size_t tail_size = size < kMaxEocdTail ? static_cast<std::size_t>(size) : kMaxEocdTail;
  std::vector<std::uint8_t> tail(tail_size);
  if (!detail::read_at(in, size - tail_size, tail.data(), tail_size)) {
    error = "could not read it: " + system_message(GetLastError());
    return false;
  }
  const std::optional<std::size_t> at = find_eocd(tail, size);
  if (!at) {
    std::uint8_t head[4] = {};
    const bool zip_start = size >= 4 && detail::read_at(in, 0, head, 4) &&
                           std::memcmp(head, kLocalHeaderMagic, 4) == 0;
    error = zip_start ? "its end-of-central-directory record cannot be found (a cut-off archive?)"
                      : "it is not a ZIP archive";
    return false;
  }
  const std::uint64_t eocd = size - tail_size + *at;

  std::wstring temp;
  {
    platform::unique_handle out = create_temp_beside(wpath, temp);
    if (!out.valid()) {
      error = "could not create a temporary file beside it: " + system_message(GetLastError());
      return false;
    }
    if (!write_signed(key, in, eocd, out, error)) {
      out.reset();
      DeleteFileW(temp.c_str());
      return false;
    }
  }
  in.reset();  // the archive cannot be replaced while it is open
  if (!MoveFileExW(temp.c_str(), wpath.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = "could not replace it with the signed copy: " + system_message(GetLastError());
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace sig
