// SubmitTask's refusals, and the life of a task that needs no server.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/net/download.h"
#include "platform/net/download_testing.h"

namespace {

// Checks, without a server, which submissions are refused and how an accepted task ends.
// count_events records what a task reports in atomic globals, since a test may read them while a
// task is still calling back. The refusal tests expect g_events to be 0 without resetting it, so
// they have to run before the scheme test, which leaves it at 1.
std::atomic<int> g_events{0};
std::atomic<int> g_ended{0};
std::atomic<int32_t> g_end_value{12345};
std::atomic<bool> g_live_during_end{false};
net::Download* g_object = nullptr;

int32_t __stdcall count_events(int32_t code, int32_t, int32_t v2, int32_t, int32_t task) {
  g_events.fetch_add(1);
  if (code == net::event_task_ended) {
    // The test against 0 matters: a cleared object would otherwise match a task number of 0 and
    // pass as live.
    g_live_during_end = g_object && g_object->live_task == task && task != 0;
    g_end_value = v2;
    // Raised last, so whoever sees the count also finds the end value and the live flag stored.
    g_ended.fetch_add(1);
  }
  return 0;
}

template <class F>
bool poll(F ok, DWORD ms = 10000) {
  // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 it gives 32
  // ms.
  const DWORD start = GetTickCount();
  while (!ok()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(5);
  }
  return true;
}

net::TaskParam record_for(char* url) {
  net::TaskParam r{};
  r.kind_flags = net::kind_download;
  r.source_url = url;
  r.local_path = const_cast<char*>("C:\\net-test-never-written.bin");
  r.connections = 1;
  r.stop_wait_ms = 1000;
  r.receive_block = 10240;
  r.event_callback = &count_events;
  return r;
}

TEST(SubmitTask, RefusesUnusableUrlsWithoutATaskOrEvent) {
  const char* urls[] = {"https://127.0.0.1/x", "file://127.0.0.1/x", "http://", "http://127.0.0.1",
                        "http:///x",           "127.0.0.1/x",        ""};
  for (const char* u : urls) {
    SCOPED_TRACE(u);
    std::string text = u;
    net::TaskParam r = record_for(text.data());
    net::Download object{0};
    EXPECT_FALSE(net::SubmitTask(&object, &r));
    EXPECT_EQ(object.live_task, 0);
    EXPECT_EQ(net::testing::tasks_alive(), 0);
  }
  net::TaskParam r = record_for(nullptr);
  net::Download object{0};
  EXPECT_FALSE(net::SubmitTask(&object, &r));
  EXPECT_EQ(g_events.load(), 0);
}

TEST(SubmitTask, RefusesWhileTheObjectHoldsATask) {
  std::string url = "http://127.0.0.1:9/x";
  net::TaskParam r = record_for(url.data());
  // 77 belongs to no real task; any word but 0 marks the object as taken, and a refusal must leave
  // it as it was.
  net::Download object{77};
  EXPECT_FALSE(net::SubmitTask(&object, &r));
  EXPECT_EQ(object.live_task, 77);
  EXPECT_EQ(net::testing::tasks_alive(), 0);
  EXPECT_EQ(g_events.load(), 0);
}

TEST(Download, WithoutATaskCountsNothingAndDestroyDoesNothing) {
  net::Download object{0};
  EXPECT_EQ(net::ReceivedBytes(&object), 0);
  const DWORD t0 = GetTickCount();
  net::DestroyDownload(&object);
  // Only a hang: nothing is waited for, not even a stop wait.
  EXPECT_LT(GetTickCount() - t0, 5000u);
  EXPECT_EQ(object.live_task, 0);
}

// The other schemes parse, and their tasks end without a transfer: one
// task-ended event, while the object still holds the task, then the word is 0.
TEST(SubmitTask, OtherSchemesEndOnceWithoutADownload) {
  for (const char* u :
       {"FTP://127.0.0.1/x", "mms://127.0.0.1/x", "mmst://127.0.0.1/x", "rtsp://127.0.0.1/x"}) {
    SCOPED_TRACE(u);
    g_events = 0;
    g_ended = 0;
    g_end_value = 12345;
    std::string url = u;
    net::TaskParam r = record_for(url.data());
    g_object = new net::Download{0};
    ASSERT_TRUE(net::SubmitTask(g_object, &r));
    ASSERT_TRUE(poll([] { return g_object->live_task == 0 && net::testing::tasks_alive() == 0; }));
    EXPECT_EQ(g_ended.load(), 1);
    EXPECT_EQ(g_events.load(), 1);
    EXPECT_EQ(g_end_value.load(), 0);
    EXPECT_TRUE(g_live_during_end.load());
    delete g_object;
    g_object = nullptr;
  }
}

}  // namespace
