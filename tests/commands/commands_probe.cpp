// Calls one run-time command and prints what it gave, for the tests that need
// a process of its own:
//   commands_probe exedir
//   commands_probe start WAIT MODE COMMAND_LINE   (WAIT 0, 1 or -; MODE n or -)
//   commands_probe running IMAGE_NAME
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/runtime/runtime.h"

std::span<const rt::HandlerBinding> rt::program_handlers() { return {}; }

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "exedir") == 0) {
    char* dir = rt::ExeDirectory();
    std::printf("exedir=%s\n", dir ? dir : "(null)");
    rt::free_block(dir);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "start") == 0) {
    std::optional<bool> wait;
    if (std::strcmp(argv[2], "-") != 0) wait = std::atoi(argv[2]) != 0;
    std::optional<int32_t> mode;
    if (std::strcmp(argv[3], "-") != 0) mode = std::atoi(argv[3]);
    char cwd[MAX_PATH * 4];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    std::printf("cwd=%s\n", cwd);
    std::fflush(stdout);
    const bool started = rt::StartProcess(argv[4], wait, mode);
    std::printf("result=%d\n", started ? 1 : 0);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "running") == 0) {
    std::printf("running=%d\n", rt::ProcessRunning(argv[2]) ? 1 : 0);
    return 0;
  }
  std::fprintf(stderr, "usage: commands_probe exedir | start WAIT MODE LINE | running NAME\n");
  return 2;
}
