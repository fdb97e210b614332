// A program that updates its own executable, for the tests of the self
// update: copied into a scratch folder, it runs there as the updater would.
//
//   self_update_driver unzip ARCHIVE TARGET   exit code 10 + Unzip's result
//   self_update_driver start                  the compression library's start
#include <cstdio>
#include <cstring>

#include "platform/runtime/control.h"
#include "platform/zip/zip.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "unzip") == 0) {
    const int32_t result = zip::Unzip(0, 0, argv[2], argv[3]);
    std::printf("unzip %d\n", static_cast<int>(result));
    return 10 + result;
  }
  if (argc == 2 && std::strcmp(argv[1], "start") == 0) {
    zip::library().start();
    return 0;
  }
  std::fprintf(stderr, "usage: self_update_driver unzip ARCHIVE TARGET | start\n");
  return 2;
}
