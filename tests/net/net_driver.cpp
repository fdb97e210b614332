// Runs one download task and prints what the program would see of it, one line
// per happening, for the tests against servers on loopback and the benchmark.
//
//   net_driver URL PATH [key=value ...]
//
// keys: connect, send, receive, stop_wait, block, speed, connections (the
// record's fields); proxy, referer (texts; referer unset means null);
// answer (reply to event_file_exists, default 0); retry=PAUSE,COUNT;
// destroy_at=N (DestroyDownload once N bytes have arrived); free_texts=1
// (release and overwrite the record's texts right after SubmitTask);
// quiet=1 (no data lines); memory=1 (peak working set); timeout=S; crlf=1
// (the token "<CRLF>" in URL and PATH becomes CR LF); log=1 (log lines).
//
// The program's end, as the run time makes it: end=1 (after destroy_at, the
// library's program_ending, then the process ends at once); finish=1 (the
// end call stands for the finishing sequence: it never returns, and the main
// thread ends the program meanwhile with DestroyDownload, program_ending and
// the end of the process). What the end call does: on_end=delete (deletes
// PATH), on_end=hang (never returns); end_sleep=MS (takes that long first).
//
// Lines: "submit R", "event CODE V1 V2 V3 TID", "file_exists V2 V3 TID",
// "ended V2 live=L received=N TID", "destroyed ms=M live=L", "cleared",
// "sentinel intact=B", "threads_done", "summary ended=K elapsed_ms=E",
// "peak_working_set B", "end_done deleted=B error=E", "program_ending ms=M".
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/net/download.h"
#include "platform/net/download_testing.h"
#include "platform/runtime/control.h"

namespace {

net::Download* g_object = nullptr;
std::atomic<int> g_ended{0};
std::atomic<bool> g_quiet{false};
std::atomic<bool> g_destroyed{false};  // the object counts as released
int32_t g_answer = 0;
std::string g_on_end;  // "", "delete" or "hang"
DWORD g_end_sleep_ms = 0;
std::string g_target;
bool g_finish = false;
HANDLE g_end_begun = nullptr;  // set when the end call begins

// What the program does in its end call.
void end_call() {
  if (g_finish) SetEvent(g_end_begun);
  if (g_end_sleep_ms) Sleep(g_end_sleep_ms);
  if (g_on_end == "delete") {
    const BOOL deleted = DeleteFileA(g_target.c_str());
    std::printf("end_done deleted=%d error=%lu\n", deleted ? 1 : 0, deleted ? 0UL : GetLastError());
    std::fflush(stdout);
  }
  if (g_on_end == "hang" || g_finish) Sleep(INFINITE);
}

// The end of the program after its exit routine destroyed the object: the
// libraries hear of it, and the process ends at once.
[[noreturn]] void end_program() {
  const DWORD t0 = GetTickCount();
  net::library().program_ending();
  std::printf("program_ending ms=%lu\n", GetTickCount() - t0);
  std::fflush(stdout);
  ExitProcess(0);
}

int32_t __stdcall on_event(int32_t code, int32_t v1, int32_t v2, int32_t v3, int32_t task) {
  const unsigned long tid = GetCurrentThreadId();
  if (code == net::event_file_exists) {
    std::printf("file_exists %ld %ld %lu\n", long(v2), long(v3), tid);
    std::fflush(stdout);
    return g_answer;
  }
  if (code == net::event_task_ended) {
    const bool gone = g_destroyed.load();
    const bool live = !gone && g_object->live_task != 0 && g_object->live_task == task;
    std::printf("ended %ld live=%d received=%ld %lu\n", long(v2), live ? 1 : 0,
                gone ? -1L : long(net::ReceivedBytes(g_object)), tid);
    std::fflush(stdout);
    g_ended.fetch_add(1);
    end_call();
    return 0;
  }
  if (code == net::event_data_received && g_quiet.load()) return 0;
  std::printf("event %ld %ld %ld %ld %lu\n", long(code), long(v1), long(v2), long(v3), tid);
  std::fflush(stdout);
  return 0;
}

void __stdcall on_log(int32_t connection, const char* text, const char* text2, int32_t level,
                      int32_t task) {
  std::printf("log %ld %s | %s\n", long(level), text, text2);
  std::fflush(stdout);
}

char* heap_text(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

void release_text(char*& p) {
  if (!p) return;
  std::memset(p, 'X', std::strlen(p));
  std::free(p);
  p = nullptr;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 6, "<CRLF>") == 0) {
      out += "\r\n";
      i += 5;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool wait_until(bool (*ok)(), DWORD ms) {
  const DWORD start = GetTickCount();
  while (!ok()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(5);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: net_driver URL PATH [key=value ...]\n");
    return 2;
  }
  std::map<std::string, std::string> opt;
  for (int i = 3; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (eq) opt[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
  }
  auto num = [&](const char* key, int32_t fallback) {
    auto it = opt.find(key);
    return it == opt.end() ? fallback
                           : static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 10));
  };
  g_quiet = num("quiet", 0) != 0;
  g_on_end = opt.count("on_end") ? opt["on_end"] : "";
  g_end_sleep_ms = static_cast<DWORD>(num("end_sleep", 0));
  g_finish = num("finish", 0) != 0;
  g_end_begun = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_answer = num("answer", 0);
  if (opt.count("retry")) {
    int pause = 0, count = 0;
    std::sscanf(opt["retry"].c_str(), "%d,%d", &pause, &count);
    net::testing::set_retry_policy(pause, count);
  }

  std::string url = argv[1], path = argv[2];
  if (num("crlf", 0)) {
    url = unescape(url);
    path = unescape(path);
  }
  g_target = path;

  net::TaskParam record{};
  record.kind_flags = net::kind_download;
  record.source_url = heap_text(url);
  record.local_path = heap_text(path);
  record.ftp_user = heap_text("anonymous");
  record.ftp_password = heap_text(net::kDefaultFtpPassword);
  record.connections = num("connections", 1);
  record.speed_limit = num("speed", 0);
  record.connect_timeout_ms = num("connect", 5000);
  record.send_timeout_ms = num("send", 5000);
  record.receive_timeout_ms = num("receive", 10000);
  record.stop_wait_ms = num("stop_wait", 1000);
  record.receive_block = num("block", 10240);
  record.upload_block = 1024;
  record.event_callback = &on_event;
  if (num("log", 0)) record.log_callback = &on_log;
  record.upload_rename_to = heap_text("");
  record.ftp_transfer_type = 1;
  record.binary_extensions = heap_text(".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
  if (opt.count("proxy")) record.proxy = heap_text(opt["proxy"]);
  if (opt.count("referer")) record.referer = heap_text(opt["referer"]);

  g_object = static_cast<net::Download*>(std::malloc(sizeof(net::Download)));
  g_object->live_task = 0;

  const DWORD start = GetTickCount();
  const bool submitted = net::SubmitTask(g_object, &record);
  if (num("free_texts", 0)) {
    for (char** field :
         {&record.source_url, &record.local_path, &record.ftp_user, &record.ftp_password,
          &record.upload_rename_to, &record.binary_extensions, &record.proxy, &record.referer})
      release_text(*field);
  }
  std::printf("submit %d\n", submitted ? 1 : 0);
  std::fflush(stdout);
  const DWORD timeout_ms = static_cast<DWORD>(num("timeout", 120)) * 1000;

  bool destroyed = false;
  if (submitted && opt.count("destroy_at")) {
    static int32_t threshold;
    threshold = num("destroy_at", 0);
    if (!wait_until([] { return net::ReceivedBytes(g_object) >= threshold || g_ended.load() > 0; },
                    timeout_ms)) {
      std::printf("timeout waiting for bytes\n");
      return 3;
    }
    const DWORD t0 = GetTickCount();
    net::DestroyDownload(g_object);
    std::printf("destroyed ms=%lu live=%ld\n", GetTickCount() - t0, long(g_object->live_task));
    std::fflush(stdout);
    // The program would release the object now; whatever the task does
    // afterwards must leave this word alone.
    g_destroyed = true;
    g_object->live_task = 0x5A5A5A5A;
    destroyed = true;
    if (num("end", 0)) end_program();
  }

  if (submitted && g_finish) {
    if (WaitForSingleObject(g_end_begun, timeout_ms) != WAIT_OBJECT_0) {
      std::printf("timeout waiting for the end call\n");
      return 3;
    }
    net::DestroyDownload(g_object);
    std::printf("destroyed ms=0 live=%ld\n", long(g_object->live_task));
    std::fflush(stdout);
    end_program();
  }

  if (submitted) {
    if (!wait_until([] { return g_ended.load() > 0; }, timeout_ms)) {
      std::printf("timeout waiting for the end\n");
      return 3;
    }
    if (!destroyed) {
      if (!wait_until([] { return g_object->live_task == 0; }, 10000)) {
        std::printf("timeout waiting for live_task\n");
        return 3;
      }
      std::printf("cleared\n");
    }
    if (!wait_until([] { return net::testing::tasks_alive() == 0; }, 10000)) {
      std::printf("timeout waiting for the task's threads\n");
      return 3;
    }
    std::printf("threads_done\n");
    if (destroyed) std::printf("sentinel intact=%d\n", g_object->live_task == 0x5A5A5A5A ? 1 : 0);
  }
  std::printf("summary ended=%d elapsed_ms=%lu\n", g_ended.load(), GetTickCount() - start);
  if (num("memory", 0)) {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    std::printf("peak_working_set %lu\n", static_cast<unsigned long>(pmc.PeakWorkingSetSize));
  }
  std::fflush(stdout);
  return 0;
}
