// Program entry and shut-down.
#include "platform/net/download.h"
#include "platform/runtime/runtime.h"
#include "updater/globals.h"
#include "updater/handlers.h"
#include "updater/ids.h"

namespace updater {

// Gives back what init_globals and the start of the download allocated.
void release_globals() {
  if (archive_name) rt::free_block(archive_name);  // a constant: left alone
  char* const texts[] = {task_record->source_url,       task_record->local_path,
                         task_record->ftp_user,         task_record->ftp_password,
                         task_record->upload_rename_to, task_record->binary_extensions,
                         task_record->proxy,            task_record->referer};
  for (char* text : texts)
    if (text) rt::free_block(text);
  rt::free_block(task_record);
  net::DestroyDownload(download_object);
  rt::free_block(download_object);
}

}  // namespace updater

namespace {
// Held for the whole run, so that a second updater touches nothing.
const char kSingleRunName[] = "Local\\Voranto.Updater.OneRun";
}  // namespace

int32_t program_entry() {
  if (!rt::claim_single_run(kSingleRunName)) return 0;
  rt::runtime_init();
  updater::init_globals();
  rt::register_exit_routine(&updater::release_globals);
  rt::open_startup_window(updater::notice_window);
  rt::run_message_loop();
  return 0;
}
