// The program's globals and the task parameter record's defaults.
#include "updater/globals.h"

#include <cstring>

#include "platform/runtime/runtime.h"

namespace updater {

char* archive_name = nullptr;
net::TaskParam* task_record = nullptr;
net::Download* download_object = nullptr;
std::atomic<double> total_size{0.0};

void init_globals() {
  task_record = static_cast<net::TaskParam*>(rt::alloc_block(sizeof(net::TaskParam)));
  std::memset(task_record, 0, sizeof(net::TaskParam));
  task_record->kind_flags = 1;
  task_record->source_url = rt::copy_text("");
  task_record->local_path = rt::copy_text("");
  task_record->ftp_user = rt::copy_text("anonymous");
  task_record->ftp_password = rt::copy_text(net::kDefaultFtpPassword);
  task_record->connections = 1;
  task_record->speed_limit = 0;
  task_record->connect_timeout_ms = 20000;
  task_record->send_timeout_ms = 20000;
  task_record->receive_timeout_ms = 20000;
  task_record->stop_wait_ms = 1000;
  task_record->receive_block = 20480;
  task_record->upload_block = 1024;
  // log_callback and event_callback stay 0.
  task_record->upload_rename_to = rt::copy_text("");
  task_record->ftp_transfer_type = 1;
  task_record->binary_extensions = rt::copy_text(".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
  // proxy and referer stay null.

  download_object = static_cast<net::Download*>(rt::alloc_block(sizeof(net::Download)));
  download_object->live_task = 0;
}

}  // namespace updater
