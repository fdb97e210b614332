// The kill name's check, on names decoded from GBK (as the program reads the
// settings file) and on raw UTF-16 code units. A name it passes can stand in
// quotes in the command line: no byte of its GBK form is a quote, a path or
// drive character, a wildcard or a control byte.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "updater/exe_name.h"
#include "tests/fuzz/contract.h"
#include "tests/fuzz/decode.h"

namespace {

std::optional<std::wstring> from_gbk(const uint8_t* data, size_t size) {
  static iconv_t cd = iconv_open("WCHAR_T", "GBK");
  return decode(cd, data, size);
}

bool refused_character(wchar_t c) {
  return c < 0x20 || c == 0x7F || (c < 0x80 && std::strchr("\\/:\"*?<>|", static_cast<char>(c)));
}

void check(const std::wstring& name) {
  bool plain = updater::is_plain_file_name(name);
  bool any_refused = false;
  for (wchar_t c : name) any_refused |= refused_character(c);
  CHECK(plain == (!name.empty() && !any_refused));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto name = from_gbk(data, size)) {
    check(*name);
    if (updater::is_plain_file_name(*name)) {
      // GBK trail bytes start at 0x40, so these bytes can only be themselves.
      for (size_t i = 0; i < size; ++i) {
        CHECK(data[i] >= 0x20 && data[i] != 0x7F);
        CHECK(!std::strchr("/:\"*?<>", data[i]) || data[i] == 0);
      }
    }
  }
  std::wstring units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  check(units);
  return 0;
}
