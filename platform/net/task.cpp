// Tasks: SubmitTask, the control thread, ReceivedBytes and DestroyDownload.
#include <windows.h>

#include <new>

#include "platform/net/download.h"
#include "platform/net/download_testing.h"
#include "platform/net/task.h"
#include "platform/runtime/control.h"

namespace net {

namespace detail {

namespace {
SRWLOCK g_lock = SRWLOCK_INIT;
RetryPolicy g_retry;
std::atomic<int32_t> g_tasks_alive{0};
// Under g_lock: tasks stopped by DestroyDownload whose end call has not yet
// returned, and the condition that tells the program's end of each return.
int32_t g_awaited = 0;
CONDITION_VARIABLE g_end_returned = CONDITION_VARIABLE_INIT;
// How long the program's end waits, in all, for the end calls of stopped
// tasks (the program removes its partial download there).
constexpr ULONGLONG kEndWaitMs = 2000;

// A copy of a record text without carriage returns and line feeds.
std::string copy_text(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    if (*p != '\r' && *p != '\n') out.push_back(*p);
  }
  return out;
}

struct ConnectionStart {
  std::shared_ptr<Task> task;
  Connection* connection;
};

DWORD WINAPI connection_thread(void* arg) {
  std::unique_ptr<ConnectionStart> start(static_cast<ConnectionStart*>(arg));
  Task& task = *start->task;
  run_http_connection(task, *start->connection);
  // The last act of the thread: from here on the control thread may end the
  // task, so nothing of the task is touched afterwards but the reference.
  task.live_connections.fetch_sub(1);
  return 0;
}

void start_connection(const std::shared_ptr<Task>& task) {
  auto connection = std::make_unique<Connection>();
  Connection* c = connection.get();
  {
    std::lock_guard<std::mutex> lock(task->connection_lock);
    task->connections.push_back(std::move(connection));
  }
  task->live_connections.fetch_add(1);
  auto* start = new (std::nothrow) ConnectionStart{task, c};
  platform::unique_handle thread(
      start ? CreateThread(nullptr, 0, connection_thread, start, 0, nullptr) : nullptr);
  if (!thread) {
    delete start;
    task->live_connections.fetch_sub(1);
    task->log(0, "cannot start a connection", "", log_error);
    return;
  }
  c->thread = std::move(thread);
}

bool pop_event(Task& task, Event& out) {
  std::lock_guard<std::mutex> lock(task.queue_lock);
  if (task.queue.empty()) return false;
  out = task.queue.front();
  task.queue.pop_front();
  return true;
}

void deliver(Task& task, const Event& e) {
  if (task.cfg.event_callback)
    task.cfg.event_callback(e.code, e.value1, e.value2, e.value3, task.handle());
}

DWORD WINAPI download_control_thread(void* arg) {
  std::shared_ptr<Task> task = std::move(*static_cast<std::shared_ptr<Task>*>(arg));
  delete static_cast<std::shared_ptr<Task>*>(arg);

  if (task->url.scheme == Scheme::http) {
    start_connection(task);
  } else {
    task->log(0, "no transfer for this scheme", task->cfg.source_url, log_warning);
  }

  // Deliver queued events one at a time, in order, until the connections
  // have stopped. A stopped task goes on to its end once DestroyDownload has
  // waited for them: a connection held in a network call by a stalled server
  // would otherwise hold the end back until its timeout, past the end of the
  // program that waits for it.
  for (;;) {
    Event e;
    if (pop_event(*task, e)) {
      if (!task->aborted.load()) deliver(*task, e);
      continue;
    }
    if (task->live_connections.load() == 0) break;
    if (task->aborted.load() && task->stop_waited.load()) break;
    Sleep(100);
  }

  // Closed before the end call, so that the program may delete the file there.
  {
    std::lock_guard<std::mutex> lock(task->file_lock);
    task->file.reset();
    task->file_closed = true;
  }

  // What the connections queued last still reaches the program (the size of
  // a quick download among it); a stopped task's events are dropped.
  for (;;) {
    Event e;
    if (!pop_event(*task, e)) break;
    if (!task->aborted.load()) deliver(*task, e);
  }
  {
    std::lock_guard<std::mutex> lock(task->queue_lock);
    task->queue_closed = true;
    task->queue.clear();
  }

  task->close_direct();

  AcquireSRWLockExclusive(&g_lock);
  task->end_called = true;
  ReleaseSRWLockExclusive(&g_lock);
  const int32_t value = task->aborted.load() ? task->received.load() : task->end_value.load();
  if (task->cfg.event_callback)
    task->cfg.event_callback(event_task_ended, 0, value, 0, task->handle());

  // Only now does the object stop holding the task, unless DestroyDownload
  // has detached it already (its owner may have released the object since).
  AcquireSRWLockExclusive(&g_lock);
  if (task->owner && task->owner->live_task == task->handle()) task->owner->live_task = 0;
  task->owner = nullptr;
  if (task->awaited) {
    task->awaited = false;
    --g_awaited;
    WakeAllConditionVariable(&g_end_returned);
  }
  ReleaseSRWLockExclusive(&g_lock);

  // A connection of a stopped task may still be leaving its network call.
  {
    std::lock_guard<std::mutex> lock(task->connection_lock);
    for (auto& c : task->connections) {
      if (c->thread) {
        WaitForSingleObject(c->thread.get(), INFINITE);
        c->thread.reset();
      }
    }
  }
  return 0;
}

}  // namespace

SRWLOCK& global_lock() { return g_lock; }

void wait_for_stopped_tasks() {
  const ULONGLONG deadline = GetTickCount64() + kEndWaitMs;
  AcquireSRWLockExclusive(&g_lock);
  while (g_awaited > 0) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    SleepConditionVariableSRW(&g_end_returned, &g_lock, static_cast<DWORD>(deadline - now), 0);
  }
  ReleaseSRWLockExclusive(&g_lock);
}
RetryPolicy& retry_policy() { return g_retry; }

Task::Task() : stop_event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  g_tasks_alive.fetch_add(1);
}

Task::~Task() { g_tasks_alive.fetch_sub(1); }

void Task::post(int32_t code, int32_t v1, int32_t v2, int32_t v3) {
  std::lock_guard<std::mutex> lock(queue_lock);
  if (queue_closed) return;
  queue.push_back(Event{code, v1, v2, v3});
}

int32_t Task::raise_direct(int32_t code, int32_t v1, int32_t v2, int32_t v3) {
  std::lock_guard<std::mutex> lock(direct_lock_);
  if (direct_closed_) return 1;
  return cfg.event_callback ? cfg.event_callback(code, v1, v2, v3, handle()) : 0;
}

void Task::close_direct() {
  std::lock_guard<std::mutex> lock(direct_lock_);
  direct_closed_ = true;
}

void Task::log(int32_t connection, const std::string& text, const std::string& text2,
               LogLevel level) {
  if (cfg.log_callback) cfg.log_callback(connection, text.c_str(), text2.c_str(), level, handle());
}

bool Task::wait_stop(DWORD ms) {
  if (stopping_.load()) return true;
  WaitForSingleObject(stop_event_.get(), ms);
  return stopping_.load();
}

void Task::stop(bool abort) {
  if (abort) aborted.store(true);
  stopping_.store(true);
  SetEvent(stop_event_.get());
}

}  // namespace detail

using detail::Task;

bool SubmitTask(Download* object, const TaskParam* record) {
  if (!object || !record || !record->source_url) return false;
  if (object->live_task != 0) return false;
  auto url = parse_url(detail::copy_text(record->source_url));
  if (!url) return false;

  std::shared_ptr<Task> task;
  try {
    task = std::make_shared<Task>();
    auto& c = task->cfg;
    c.source_url = detail::copy_text(record->source_url);
    c.local_path = detail::copy_text(record->local_path);
    c.proxy = detail::copy_text(record->proxy);
    c.referer = detail::copy_text(record->referer);
    c.referer_given = record->referer != nullptr;
    c.speed_limit = record->speed_limit;
    c.connect_timeout_ms = record->connect_timeout_ms;
    c.send_timeout_ms = record->send_timeout_ms;
    c.receive_timeout_ms = record->receive_timeout_ms;
    c.stop_wait_ms = record->stop_wait_ms;
    c.receive_block = record->receive_block;
    c.log_callback = record->log_callback;
    c.event_callback = record->event_callback;
    task->url = *url;
  } catch (const std::bad_alloc&) {
    return false;
  }

  auto* arg = new (std::nothrow) std::shared_ptr<Task>(task);
  if (!arg) return false;

  AcquireSRWLockExclusive(&detail::global_lock());
  if (object->live_task != 0) {
    ReleaseSRWLockExclusive(&detail::global_lock());
    delete arg;
    return false;
  }
  // The word holds the task before its thread starts: the task's first
  // events, its end among them, may come before this call returns.
  task->owner = object;
  object->live_task = task->handle();
  // The control thread ends by itself: its handle is not kept.
  const platform::unique_handle thread(
      CreateThread(nullptr, 0, detail::download_control_thread, arg, 0, nullptr));
  if (!thread) {
    object->live_task = 0;
    task->owner = nullptr;
    ReleaseSRWLockExclusive(&detail::global_lock());
    delete arg;
    return false;
  }
  ReleaseSRWLockExclusive(&detail::global_lock());
  return true;
}

int32_t ReceivedBytes(const Download* object) {
  if (!object) return 0;
  AcquireSRWLockShared(&detail::global_lock());
  const int32_t word = object->live_task;
  const int32_t n =
      word ? reinterpret_cast<Task*>(static_cast<uintptr_t>(word))->received.load() : 0;
  ReleaseSRWLockShared(&detail::global_lock());
  return n;
}

void DestroyDownload(Download* object) {
  if (!object) return;
  std::shared_ptr<Task> task;
  AcquireSRWLockExclusive(&detail::global_lock());
  if (object->live_task != 0) {
    // The word holds the task only while the control thread still holds its
    // reference, so the task is alive here.
    task = reinterpret_cast<Task*>(static_cast<uintptr_t>(object->live_task))->shared_from_this();
    // A task already in its end call is not waited for: that call is the
    // program's own finishing, which ends the process and never returns.
    if (!task->end_called && !task->awaited) {
      task->awaited = true;
      ++detail::g_awaited;
    }
  }
  ReleaseSRWLockExclusive(&detail::global_lock());
  if (!task) return;

  task->stop(true);
  {
    std::lock_guard<std::mutex> lock(task->connection_lock);
    for (auto& c : task->connections) c->stop.store(true);
  }
  const int32_t steps = task->cfg.stop_wait_ms > 0 ? task->cfg.stop_wait_ms / 20 : 0;
  for (int32_t i = 0; i < steps; ++i) {
    Sleep(20);
    if (task->live_connections.load() == 0) break;
  }

  // Detach the task from the object: its owner may release the object as
  // soon as this returns, and the ending task must not write it then.
  AcquireSRWLockExclusive(&detail::global_lock());
  if (task->owner == object) {
    if (object->live_task == task->handle()) object->live_task = 0;
    task->owner = nullptr;
  }
  ReleaseSRWLockExclusive(&detail::global_lock());
  task->stop_waited.store(true);
}

const rt::SupportLibrary& library() {
  // The global lock is a slim lock: it holds no system resource, so a task
  // that is still ending when the program ends keeps using it safely and
  // there is nothing to give back. The end waits, within a bound, for the
  // end calls of the tasks that DestroyDownload stopped, so that the program
  // can still clean up after a download that its own end cut short.
  static const rt::SupportLibrary lib{"网络传输库", [] {}, &detail::wait_for_stopped_tasks};
  return lib;
}

namespace testing {

void set_retry_policy(int32_t pause_ms, int32_t max_retries) {
  detail::retry_policy().pause_ms.store(pause_ms);
  detail::retry_policy().max_retries.store(max_retries);
}

int32_t tasks_alive() { return detail::g_tasks_alive.load(); }

}  // namespace testing

}  // namespace net
