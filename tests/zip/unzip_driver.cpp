// unzip_driver ARCHIVE TARGET: extracts with the compression library, prints
// Unzip's result and exits with it (-1 arrives as 255 under Wine).
#include <cstdio>

#include "platform/runtime/runtime.h"
#include "platform/zip/zip.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unzip_driver ARCHIVE TARGET\n");
    return 2;
  }
  int result = zip::Unzip(0, 0, argv[1], argv[2]);
  std::printf("%d\n", result);
  return result;
}
