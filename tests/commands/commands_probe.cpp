// Calls one run-time command and prints what it gave, for the tests that need
// a process of its own:
//   commands_probe exedir
//   commands_probe exename
//   commands_probe sysdir
//   commands_probe start WAIT MODE COMMAND_LINE [LIMIT_MS]   (WAIT 0, 1 or -; MODE n or -)
//   commands_probe running IMAGE_NAME
//   commands_probe single NAME [HOLD_FILE]   claims the run; with HOLD_FILE,
//                                            holds it until that file exists
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/runtime/runtime.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "exedir") == 0) {
    char* dir = rt::ExeDirectory();
    std::printf("exedir=%s\n", dir ? dir : "(null)");
    rt::free_block(dir);
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "exename") == 0 || std::strcmp(argv[1], "sysdir") == 0)) {
    const bool exe = std::strcmp(argv[1], "exename") == 0;
    char* text = exe ? rt::ExeFileName() : rt::SystemDirectory();
    std::printf("%s=%s\n", argv[1], text ? text : "(null)");
    rt::free_block(text);
    return 0;
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "single") == 0) {
    const bool claimed = rt::claim_single_run(argv[2]);
    std::printf("claimed=%d\n", claimed ? 1 : 0);
    std::fflush(stdout);
    if (claimed && argc == 4) {
      // Bounded, so that a test that fails cannot leave it behind for ever.
      for (int i = 0; i < 12000 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(10);
    }
    return 0;
  }
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "start") == 0) {
    std::optional<bool> wait;
    if (std::strcmp(argv[2], "-") != 0) wait = std::atoi(argv[2]) != 0;
    std::optional<int32_t> mode;
    if (std::strcmp(argv[3], "-") != 0) mode = std::atoi(argv[3]);
    char cwd[MAX_PATH * 4];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    std::printf("cwd=%s\n", cwd);
    std::fflush(stdout);
    std::optional<int32_t> limit;
    if (argc == 6) limit = std::atoi(argv[5]);
    const bool started = rt::StartProcess(argv[4], wait, mode, limit);
    std::printf("result=%d\n", started ? 1 : 0);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "running") == 0) {
    std::printf("running=%d\n", rt::ProcessRunning(argv[2]) ? 1 : 0);
    return 0;
  }
  std::fprintf(stderr,
               "usage: commands_probe exedir | exename | sysdir | start WAIT MODE LINE [LIMIT]"
               " | running NAME | single NAME [HOLD_FILE]\n");
  return 2;
}
