// The kill name's check: judged on the characters of the name as the ANSI
// code page (936 here) decodes it, never on its raw bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "updater/exe_name.h"

namespace {

// The name as the finishing sequence reads it: GBK bytes, decoded strictly, so
// that a lead byte with a trail byte it cannot take makes the name unusable.
std::optional<std::wstring> from_gbk(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(),
                              static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                      out.data(), n);
  return out;
}

bool usable(const std::string& gbk) {
  auto wide = from_gbk(gbk);
  return wide && updater::is_plain_file_name(*wide);
}

TEST(KillName, GbkBytesAreJudgedOnTheirCharacters) {
  const struct {
    const char* label;
    std::string bytes;
    bool usable;
  } cases[] = {
      {"plain", "Voranto.exe", true},
      {"two-byte GBK name", "\xb8\xfc\xd0\xc2.exe", true},  // 更新.exe
      {"GBK character whose trail byte is the backslash's", "\x81\x5c.exe", true},
      {"GBK character whose trail byte is the bar's", "\x81\x7c.exe", true},
      {"empty", "", false},
      // A byte of 0x81..0xFE must not swallow the ASCII byte after it.
      {"lead byte, quote", "\x81\" \x81/im \x81\"explorer.exe", false},
      {"lead byte, slash", "a\x81/b.exe", false},
      {"lead byte, colon", "C\x81:x.exe", false},
      {"lead byte, star", "V\x81*", false},
      {"lead byte, question mark", "V\x81?.exe", false},
      {"lead byte, less than", "\xfe<a.exe", false},
      {"lead byte, greater than", "\xfe>a.exe", false},
      {"lead byte, control byte", "\x81\x01.exe", false},
      {"lead byte, tab", "\x81\t.exe", false},
      {"lead byte, DEL", "\x81\x7f.exe", false},
      {"lead byte at the end", "Voranto.exe\x81", false},
      {"quote", "Voranto.exe\" /im \"explorer.exe", false},
      {"path", "sub\\Voranto.exe", false},
      {"control byte", "Vor\x1b.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(usable(c.bytes), c.usable);
  }
}

TEST(KillName, CharactersThatAreRefused) {
  for (wchar_t bad : std::wstring(L"\\/:\"*?<>|\x01\x1f\x7f")) {
    SCOPED_TRACE(static_cast<int>(bad));
    EXPECT_FALSE(updater::is_plain_file_name(std::wstring(L"a") + bad + L"b.exe"));
    EXPECT_FALSE(updater::is_plain_file_name(std::wstring(1, bad)));
  }
  EXPECT_FALSE(updater::is_plain_file_name(std::wstring(L"a\0b.exe", 7)));
  EXPECT_TRUE(updater::is_plain_file_name(L"my program (2) v1.0+x.exe"));
  EXPECT_TRUE(updater::is_plain_file_name(L"\u66f4\u65b0\u3000\u7a0b\u5e8f.exe"));
}

}  // namespace
