// Reading and writing the private key file.
#include "tools/sign/key_file.h"

#include <windows.h>

#include <vector>

#include "platform/handles.h"

namespace signtool {

namespace {

// Turns a key pair into a three-line text and back. Writing formats the text and puts it into a
// file that must not exist yet; reading splits the file into lines and accepts it only if each
// line has its expected form. Both wipe their text buffer after use, because it holds the private
// key in readable form.
constexpr char kMagic[] = "VRNT-KEY1";
constexpr char kPrivate[] = "private: ";
constexpr char kPublic[] = "public: ";
// A key file is about 220 bytes; anything far larger is not one.
constexpr DWORD kMaxFileSize = 4096;

// A line break at the end of the text adds no empty last line, and a CR before the LF is dropped.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A line shorter than the prefix compares unequal, so substr runs only when the prefix is there.
bool field(const std::string& line, const char* name, std::span<std::uint8_t> out) {
  const std::string prefix(name);
  return line.compare(0, prefix.size(), prefix) == 0 &&
         sig::from_hex(std::string_view(line).substr(prefix.size()), out);
}

}  // namespace

std::string key_file_text(const sig::KeyPair& key) {
  return std::string(kMagic) + "\r\n" + kPrivate + sig::to_hex(key.d) + "\r\n" + kPublic +
         sig::to_hex(key.q) + "\r\n";
}

bool read_key_file(const char* path, sig::KeyPair& key, std::string& error) {
  platform::unique_handle f(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) {
    error = "cannot open the key file";
    return false;
  }
  std::string text(kMaxFileSize + 1, '\0');
  DWORD got = 0;
  if (!ReadFile(f.get(), text.data(), kMaxFileSize + 1, &got, nullptr)) {
    error = "cannot read the key file";
    return false;
  }
  text.resize(got);
  std::vector<std::string> lines = split_lines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (got > kMaxFileSize || lines.size() != 3 || lines[0] != kMagic ||
      !field(lines[1], kPrivate, key.d) || !field(lines[2], kPublic, key.q)) {
    SecureZeroMemory(text.data(), text.size());
    error =
        "not a key file of this tool (expected the lines \"VRNT-KEY1\", \"private: \" and 64 hex "
        "digits, "
        "\"public: \" and 128 hex digits)";
    return false;
  }
  SecureZeroMemory(text.data(), text.size());
  for (auto& l : lines) SecureZeroMemory(l.data(), l.size());
  return true;
}

bool write_key_file(const char* path, const sig::KeyPair& key, std::string& error) {
  platform::unique_handle f(
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) {
    error = GetLastError() == ERROR_FILE_EXISTS ? "the key file already exists; it is not replaced"
                                                : "cannot create the key file";
    return false;
  }
  std::string text = key_file_text(key);
  DWORD put = 0;
  const bool ok = WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
                  put == text.size() && FlushFileBuffers(f.get());
  SecureZeroMemory(text.data(), text.size());
  if (!ok) {
    f.reset();
    DeleteFileA(path);
    error = "cannot write the key file";
    return false;
  }
  return true;
}

}  // namespace signtool
