// The inside of a download task: its own copy of the record, its event queue,
// its connections and the lock that ties tasks to Download objects.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/net/download.h"
#include "platform/net/url.h"

namespace net::detail {

// The library's global lock. It guards every Download object's live_task word
// and each task's link back to its object, so that a task that ends after
// DestroyDownload never writes an object that its owner has already released.
// A slim lock holds no resource, so a task still ending while the process
// goes down may take it safely.
SRWLOCK& global_lock();

// Waits up to 2 s in all until every task that DestroyDownload stopped has
// had its end call delivered and returned: the library's part of the
// program's end.
void wait_for_stopped_tasks();

struct RetryPolicy {
  std::atomic<int32_t> pause_ms{5000};
  std::atomic<int32_t> max_retries{999};
};
RetryPolicy& retry_policy();

// The task's copy of what an HTTP download reads of the record: numbers by
// value, texts copied without CR/LF. The FTP, upload and kind fields, and the
// number of connections (a download runs one), play no part.
struct Config {
  std::string source_url, local_path, proxy, referer;
  bool referer_given = false;  // false: the record's referer was null
  int32_t speed_limit = 0, connect_timeout_ms = 0, send_timeout_ms = 0, receive_timeout_ms = 0,
          stop_wait_ms = 0, receive_block = 0;
  LogCallback log_callback = nullptr;
  EventCallback event_callback = nullptr;
};

struct Event {
  int32_t code, value1, value2, value3;
};

class Task;

struct Connection {
  std::atomic<bool> stop{false};
  platform::unique_handle thread;
  int32_t id() const { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this)); }
};

class Task : public std::enable_shared_from_this<Task> {
 public:
  Task();
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  int32_t handle() const { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this)); }

  // Queues an event for download_control_thread.
  void post(int32_t code, int32_t v1, int32_t v2, int32_t v3);
  // Calls the event routine on the calling thread; 0 without one, and 1
  // (give up) once the task's end has begun, since no event follows it.
  int32_t raise_direct(int32_t code, int32_t v1, int32_t v2, int32_t v3);
  // Closes the direct calls for good; waits for one that is under way.
  void close_direct();
  void log(int32_t connection, const std::string& text, const std::string& text2, LogLevel level);
  // Waits up to `ms` for the task to be told to stop; true when it was.
  bool wait_stop(DWORD ms);
  bool stopping() const { return stopping_.load(); }
  // Marks the task as stopping (and aborted: its end reports bytes written).
  void stop(bool aborted);

  Config cfg;
  Url url;
  Download* owner = nullptr;  // guarded by global_lock()
  // Guarded by global_lock(): the control thread has begun the task's end
  // call; DestroyDownload stopped the task before that and the program's end
  // waits for the call to return.
  bool end_called = false;
  bool awaited = false;
  // DestroyDownload has done its wait for the connections: from now on the
  // task's end waits for none of them.
  std::atomic<bool> stop_waited{false};

  std::atomic<int32_t> received{0};  // body bytes received and written
  std::atomic<bool> aborted{false};
  std::atomic<int32_t> end_value{0};  // value 2 of a task that ended by itself
  std::atomic<int32_t> live_connections{0};

  std::mutex connection_lock;
  std::vector<std::unique_ptr<Connection>> connections;

  // The target, closed by the control thread before the task's end call.
  // Guarded by file_lock: a stopped task may end while a connection is still
  // held in a network call, and that connection must then neither write the
  // file nor create one after it was closed (file_closed).
  std::mutex file_lock;
  platform::unique_handle file;
  bool file_closed = false;

  std::mutex queue_lock;
  std::deque<Event> queue;
  bool queue_closed = false;

 private:
  std::atomic<bool> stopping_{false};
  platform::unique_handle stop_event_;
  std::mutex direct_lock_;
  bool direct_closed_ = false;
};

// The body of connection_thread for an HTTP task.
void run_http_connection(Task& task, Connection& connection);

}  // namespace net::detail
