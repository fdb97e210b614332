// The network transfer library: download tasks described by a TaskParam
// record, run on threads of their own, reporting through an event routine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {
struct SupportLibrary;
}

namespace net {

// The event routine: event code, three values, task; returns the answer that
// the library reads for event_file_exists (FileExistsAnswer).
using EventCallback = int32_t(__stdcall*)(int32_t event_code, int32_t value1, int32_t value2,
                                          int32_t value3, int32_t task);
// The log routine: connection, text, second text, level (LogLevel), task.
using LogCallback = void(__stdcall*)(int32_t connection, const char* text, const char* text2,
                                     int32_t level, int32_t task);

// The levels of the log routine's lines.
enum LogLevel : int32_t {
  log_info = 0,  // what the task does: a request, a reply
  log_notice = 1,
  log_warning = 2,  // a step failed and is tried again
  log_error = 3,    // the connection gives up
};

// The download kind in kind_flags' bits 8 to 15. The library runs every task
// as a download, whatever the field holds.
inline constexpr uint32_t kind_download = 0x1000;

// The task parameter record: 20 fields of 32 bits, little-endian, no gaps.
struct TaskParam {
  uint32_t kind_flags;           //  0
  char* source_url;              //  4
  char* local_path;              //  8
  char* ftp_user;                // 12
  char* ftp_password;            // 16
  int32_t connections;           // 20
  int32_t speed_limit;           // 24
  int32_t connect_timeout_ms;    // 28
  int32_t send_timeout_ms;       // 32
  int32_t receive_timeout_ms;    // 36
  int32_t stop_wait_ms;          // 40
  int32_t receive_block;         // 44
  int32_t upload_block;          // 48
  LogCallback log_callback;      // 52
  EventCallback event_callback;  // 56
  char* upload_rename_to;        // 60
  int32_t ftp_transfer_type;     // 64
  char* binary_extensions;       // 68
  char* proxy;                   // 72
  char* referer;                 // 76
};
static_assert(sizeof(void*) == 4, "the record layout is that of a 32-bit process");
static_assert(sizeof(TaskParam) == 80);
static_assert(offsetof(TaskParam, kind_flags) == 0);
static_assert(offsetof(TaskParam, source_url) == 4);
static_assert(offsetof(TaskParam, local_path) == 8);
static_assert(offsetof(TaskParam, ftp_user) == 12);
static_assert(offsetof(TaskParam, ftp_password) == 16);
static_assert(offsetof(TaskParam, connections) == 20);
static_assert(offsetof(TaskParam, speed_limit) == 24);
static_assert(offsetof(TaskParam, connect_timeout_ms) == 28);
static_assert(offsetof(TaskParam, send_timeout_ms) == 32);
static_assert(offsetof(TaskParam, receive_timeout_ms) == 36);
static_assert(offsetof(TaskParam, stop_wait_ms) == 40);
static_assert(offsetof(TaskParam, receive_block) == 44);
static_assert(offsetof(TaskParam, upload_block) == 48);
static_assert(offsetof(TaskParam, log_callback) == 52);
static_assert(offsetof(TaskParam, event_callback) == 56);
static_assert(offsetof(TaskParam, upload_rename_to) == 60);
static_assert(offsetof(TaskParam, ftp_transfer_type) == 64);
static_assert(offsetof(TaskParam, binary_extensions) == 68);
static_assert(offsetof(TaskParam, proxy) == 72);
static_assert(offsetof(TaskParam, referer) == 76);

// The download object: one word that holds its live task, or 0.
struct Download {
  volatile int32_t live_task;
};
static_assert(sizeof(Download) == 4);

// Event codes of a download task.
enum : int32_t {
  event_total_size = 3,
  event_task_ended = 4,
  event_connection_started = 5,
  event_segment_begun = 6,
  event_segment_taken_over = 7,
  event_connection_ended = 8,
  event_connection_failed = 9,
  event_data_received = 16,
  event_file_exists = 18,
};

// What the event routine answers to event_file_exists; any other answer gives
// up as file_exists_give_up does.
enum FileExistsAnswer : int32_t {
  file_exists_free_name = 0,  // download beside it, under the first free name
  file_exists_give_up = 1,    // the connection ends without downloading
  file_exists_replace = 2,    // download over the existing file
};

// The default FTP password, 17 characters.
inline constexpr char kDefaultFtpPassword[] = "guest@voranto.net";

// Starts a task described by `record` on `object`. False (no task, no event)
// when the object holds a task, the URL is unusable or the task cannot start.
// Copies what it reads of the record; keeps no reference to it.
bool SubmitTask(Download* object, const TaskParam* record);

// Bytes of the response body that the object's live task has received; 0
// without a live task. Answers at once, on any thread.
int32_t ReceivedBytes(const Download* object);

// Stops the object's live task, waits up to its stop_wait_ms for the task's
// connection threads and sets live_task to 0. Does nothing without a task.
void DestroyDownload(Download* object);

// The library as the run time starts and ends it.
const rt::SupportLibrary& library();

}  // namespace net
