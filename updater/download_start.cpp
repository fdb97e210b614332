// Starting the download.
#include "build_settings.h"
#include "platform/net/download.h"
#include "platform/runtime/owned_text.h"
#include "platform/runtime/runtime.h"
#include "updater/globals.h"
#include "updater/handlers.h"

namespace updater {

namespace {
const char kArchiveName[] = "vrnt.zip";
const char kArchiveUrlBase[] = "http://" VRNT_UPDATE_HOST "/soft/";
}  // namespace

void on_progress_window_created() {
  // The archive's name: a compiled-in text, which free_block leaves alone.
  if (archive_name) rt::free_block(archive_name);
  archive_name = const_cast<char*>(kArchiveName);

  // Remove an archive that an earlier run left.
  const rt::OwnedText stale_path{rt::run_directory_path(archive_name)};
  rt::RemoveFile(stale_path.get(), true);  // ours, so read-only or not

  // The archive's URL.
  const rt::OwnedText url{rt::join_texts({kArchiveUrlBase, archive_name})};

  // The task: the archive into the run directory over one connection, with
  // the program's own timeouts; the other fields keep their defaults.
  task_record->kind_flags = net::kind_download;
  char* url_copy = rt::copy_text(url.get());
  rt::free_block(task_record->source_url);
  task_record->source_url = url_copy;
  task_record->stop_wait_ms = 1000;
  task_record->connections = 1;
  char* local_path = rt::run_directory_path(archive_name);
  rt::free_block(task_record->local_path);
  task_record->local_path = local_path;
  task_record->connect_timeout_ms = 5000;
  task_record->send_timeout_ms = 5000;
  task_record->receive_timeout_ms = 10000;
  task_record->receive_block = 10240;
  task_record->event_callback = &download_event_thunk;

  // Hand it over; the library keeps its own copies of the texts.
  net::SubmitTask(download_object, task_record);
}

}  // namespace updater
