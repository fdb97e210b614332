// Program entry and shut-down.
#include "platform/net/download.h"
#include "platform/runtime/control.h"
#include "platform/runtime/runtime.h"
#include "platform/skin/skin.h"
#include "platform/zip/zip.h"
#include "updater/globals.h"
#include "updater/handlers.h"
#include "updater/ids.h"

namespace updater {

// Gives back what init_globals and the start of the download allocated.
void release_globals() {
  if (archive_name) rt::free_block(archive_name);  // a constant: left alone
  char* const texts[] = {
      task_record->source_url,   task_record->local_path,       task_record->ftp_user,
      task_record->ftp_password, task_record->upload_rename_to, task_record->binary_extensions,
      task_record->proxy,        task_record->referer};
  for (char* text : texts)
    if (text) rt::free_block(text);
  rt::free_block(task_record);
  net::DestroyDownload(download_object);
  rt::free_block(download_object);
}

void (*finish_routine)() = &finish_update;

namespace {
// Held for the whole run, so that a second updater touches nothing.
const char kSingleRunName[] = "Local\\Voranto.Updater.OneRun";
}  // namespace

int32_t run_program(std::span<const rt::HandlerBinding> handlers) {
  if (!rt::claim_single_run(kSingleRunName)) return 0;
  // The libraries of the windows' controls, in the order they start.
  static const rt::SupportLibrary* const libraries[] = {&rt::core_library(), &net::library(),
                                                        &zip::library(), &skin::library()};
  rt::runtime_init(libraries, handlers);
  init_globals();
  rt::register_exit_routine(&release_globals);
  rt::open_startup_window(notice_window);
  rt::run_message_loop();
  return 0;
}

}  // namespace updater
