// The finishing sequence: check the download, end the main application,
// extract the archive, clean up, report, restart and end.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/held_file.h"
#include "platform/net/download.h"
#include "platform/runtime/owned_text.h"
#include "platform/runtime/runtime.h"
#include "platform/signature/signature.h"
#include "platform/skin/skin.h"
#include "platform/text.h"
#include "platform/zip/zip.h"
#include "update_key.h"
#include "updater/exe_name.h"
#include "updater/globals.h"
#include "updater/handlers.h"
#include "updater/ids.h"

namespace updater {

namespace {

const char kDefaultExeName[] = "Voranto.exe";
// How long the kill command, and then the main application's end, are waited for.
constexpr int kKillWaitMs = 10000;
constexpr int kKillPollMs = 50;
// The application counts as ended once no process of its name has been seen
// for this long: one that something starts again at once is still running.
constexpr int kEndedForMs = 1000;

using Archive = std::unique_ptr<platform::HeldFile>;

// The name that the kill command and the waits use: the settings' name when
// it is a plain file name other than the updater's own, else the default.
// The name is judged on its characters, so a GBK trail byte never hides a
// quote or a slash, and a byte sequence that is no text is unusable.
const char* kill_target(const char* exe_name) {
  const auto name = platform::to_wide_strict(exe_name ? exe_name : "");
  if (!name || !is_plain_file_name(*name)) return kDefaultExeName;
  const rt::OwnedText own{rt::ExeFileName()};
  const bool is_own =
      platform::same_name_ignoring_case(*name, platform::to_wide(own.get() ? own.get() : ""));
  return is_own ? kDefaultExeName : exe_name;
}

// The download is whole and signed by the maker.
bool download_is_good(const platform::HeldFile& archive) {
  const double size = total_size.load();
  if (!(size > 0.0)) return false;
  if (static_cast<double>(net::ReceivedBytes(download_object)) != size) return false;
  return sig::verify_archive(archive, VRNT_UPDATE_PUBLIC_KEY);
}

// Ends every process of that name and waits, within a bound, until none is
// left; true when none is.
bool end_main_application(const char* name) {
  const rt::OwnedText system_dir{rt::SystemDirectory()};
  const rt::OwnedText command{
      rt::join_texts({"\"", system_dir.get(), "\\Taskkill.exe\" /f /im \"", name, "\""})};
  rt::StartProcess(command.get(), true, 1, kKillWaitMs);
  int gone_for = 0;
  for (int waited = 0; waited <= kKillWaitMs; waited += kKillPollMs) {
    gone_for = rt::ProcessRunning(name) ? 0 : gone_for + kKillPollMs;
    if (gone_for > kEndedForMs) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kKillPollMs));
  }
  return false;
}

void show_box(const char* title, const char* text) {
  skin::MessageBoxArgs box;
  box.title = title;
  box.text = text;
  box.buttons = {"确定"};
  skin::skin_message_box(box);
}

// Starts the main application by its full path, unless it runs already.
void restart_main_application(const char* name) {
  if (rt::ProcessRunning(kDefaultExeName) || rt::ProcessRunning(name)) return;
  const rt::OwnedText path{rt::run_directory_path("Voranto.exe")};
  const rt::OwnedText exe{rt::join_texts({"\"", path.get(), "\""})};
  rt::StartProcess(exe.get(), false, std::nullopt);
}

// Deletes the archive, which must be let go first.
void delete_archive(Archive& archive, const char* archive_path) {
  archive.reset();
  rt::RemoveFile(archive_path, true);
}

[[noreturn]] void fail_update(Archive& archive, const char* archive_path, const char* name) {
  delete_archive(archive, archive_path);
  show_box("更新失败", "更新失败！请到我们官网直接下载最新版本！");
  restart_main_application(name);
  rt::end_program(1);
}

}  // namespace

void finish_update() {
  // Settings.
  const rt::OwnedText ini_path{rt::run_directory_path("data\\login.ini")};
  const rt::OwnedText exe_name{
      rt::ReadIniText(ini_path.get(), "文件名", "文件名称", kDefaultExeName)};
  const char* name = kill_target(exe_name.get());

  // Nothing is touched before the download has proved whole and signed. The
  // archive stays open, shared for reading only, from the check to the end
  // of the extraction, so the bytes extracted are the bytes checked.
  const rt::OwnedText archive_path{rt::run_directory_path(archive_name)};
  Archive archive = platform::HeldFile::open(archive_path.get());
  if (!archive || !download_is_good(*archive)) fail_update(archive, archive_path.get(), name);

  // End the main application, so that its files can be replaced; nothing is
  // written while it may still run.
  if (!end_main_application(name)) fail_update(archive, archive_path.get(), name);

  // Extract.
  const rt::OwnedText target{rt::run_directory_path("")};
  if (zip::Unzip(progress_window, progress_zip, *archive, target.get()) != 1)
    fail_update(archive, archive_path.get(), name);

  // Delete the archive.
  delete_archive(archive, archive_path.get());

  // Delete the old executable.
  rt::RemoveFile(rt::OwnedText{rt::run_directory_path("vrnt.exe")}.get());

  // Report.
  show_box("恭喜", "更新成功！确定后返回程序！");

  // Restart.
  restart_main_application(name);

  // End.
  rt::end_program(0);
}

}  // namespace updater
