// bench_extract extract ARCHIVE TARGET | verify ARCHIVE PUBLIC_KEY_HEX
// Runs one extraction (Unzip) or one signature check and prints its result
// and the seconds it took, measured around the call alone.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/runtime/runtime.h"
#include "platform/signature/signature.h"
#include "platform/zip/zip.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "extract") != 0 && std::strcmp(argv[1], "verify") != 0)) {
    std::fprintf(stderr, "usage: bench_extract extract ARCHIVE TARGET | verify ARCHIVE KEY\n");
    return 2;
  }
  LARGE_INTEGER freq, start, end;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  int result = std::strcmp(argv[1], "extract") == 0
                   ? zip::Unzip(0, 0, argv[2], argv[3])
                   : (sig::verify_archive_file(argv[2], argv[3]) ? 1 : 0);
  QueryPerformanceCounter(&end);
  std::printf("%d %.6f\n", result, double(end.QuadPart - start.QuadPart) / double(freq.QuadPart));
  return 0;
}
