// Not a test: the plainest WinHTTP download loop, to show how fast WinHTTP
// itself delivers a body on this system, apart from the library; the
// benchmark runs it next to the library.
//
//   winhttp_loop PORT PATH [block=N] [query=0|1] [receive=MS] [out=FILE]
//                [read_buffer=N]
//
// block: the most one WinHttpReadData asks for (default 20480); query=1 (the
// default) asks WinHttpQueryDataAvailable before each read, as the library
// does; receive: a receive time-out, as the library sets one; out: the body
// goes to this file; read_buffer: asks for WINHTTP_OPTION_READ_BUFFER_SIZE.
// Prints "bytes N ms M reads R avg_read A mib_s X".
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const INTERNET_PORT port = static_cast<INTERNET_PORT>(std::atoi(argv[1]));
  std::wstring path;
  for (const char* p = argv[2]; *p; ++p) path.push_back(static_cast<wchar_t>(*p));
  DWORD block = 20480;
  bool query = true;
  const char* out = nullptr;
  int receive = 0;
  DWORD read_buffer = 0;
  for (int i = 3; i < argc; ++i) {
    if (!std::strncmp(argv[i], "block=", 6)) block = static_cast<DWORD>(std::atoi(argv[i] + 6));
    if (!std::strncmp(argv[i], "query=", 6)) query = std::atoi(argv[i] + 6) != 0;
    if (!std::strncmp(argv[i], "out=", 4)) out = argv[i] + 4;
    if (!std::strncmp(argv[i], "receive=", 8)) receive = std::atoi(argv[i] + 8);
    if (!std::strncmp(argv[i], "read_buffer=", 12))
      read_buffer = static_cast<DWORD>(std::atoi(argv[i] + 12));
  }
  HINTERNET session = WinHttpOpen(L"loop/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (receive) WinHttpSetTimeouts(session, 0, 60000, -1, receive);
  HINTERNET connect = WinHttpConnect(session, L"127.0.0.1", port, 0);
  HINTERNET request = WinHttpOpenRequest(connect, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  if (read_buffer &&
      !WinHttpSetOption(request, WINHTTP_OPTION_READ_BUFFER_SIZE, &read_buffer, sizeof read_buffer))
    std::printf("read_buffer refused %lu\n", GetLastError());
  const DWORD t0 = GetTickCount();
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                          0) ||
      !WinHttpReceiveResponse(request, nullptr)) {
    std::printf("request failed %lu\n", GetLastError());
    return 1;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  if (out)
    file = CreateFileA(out, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  std::vector<char> buffer(block);
  long long total = 0, reads = 0, queried = 0;
  for (;;) {
    DWORD ask = block;
    if (query) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) break;
      if (available == 0) break;
      queried += available;
      if (available < ask) ask = available;
    }
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer.data(), ask, &got) || got == 0) break;
    ++reads;
    total += got;
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, buffer.data(), got, &written, nullptr);
    }
  }
  const DWORD ms = GetTickCount() - t0;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  std::printf("bytes %lld ms %lu reads %lld avg_read %.0f mib_s %.1f\n", total, ms, reads,
              reads ? double(total) / reads : 0.0, ms ? total / 1048576.0 / (ms / 1000.0) : 0.0);
  return 0;
}
