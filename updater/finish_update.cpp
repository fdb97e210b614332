// The finishing sequence: check the download, end the main application,
// extract the archive, clean up, report, restart and end.
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/net/download.h"
#include "platform/runtime/runtime.h"
#include "platform/signature/signature.h"
#include "platform/skin/skin.h"
#include "platform/zip/zip.h"
#include "update_key.h"
#include "updater/globals.h"
#include "updater/handlers.h"
#include "updater/ids.h"

namespace updater {

namespace {

const char kDefaultExeName[] = "Voranto.exe";
constexpr int kKillWaitMs = 10000;

// A name that can stand in the kill command: a plain file name, not empty,
// with no path, drive, quote, wildcard or control character.
bool is_plain_file_name(const char* name) {
  if (!name || !*name) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p < 0x20 || *p == 0x7F || std::strchr("\\/:\"*?<>|", *p)) return false;
    // A GBK lead byte carries its trail byte, which may look like '\\'.
    if (*p >= 0x81 && *p <= 0xFE && p[1]) ++p;
  }
  return true;
}

// The download is whole and signed by the maker.
bool download_is_good(const char* archive_path) {
  const double size = total_size.load();
  if (!(size > 0.0)) return false;
  if (static_cast<double>(net::ReceivedBytes(download_object)) != size) return false;
  return sig::verify_archive_file(archive_path, VRNT_UPDATE_PUBLIC_KEY);
}

// Ends every process of that name and waits until none is left, within a bound.
void end_main_application(const char* exe_name) {
  if (!is_plain_file_name(exe_name)) return;
  char* command = rt::join_texts({"Taskkill /f /im \"", exe_name, "\""});
  rt::StartProcess(command, true, 1);
  rt::free_block(command);
  for (int waited = 0; waited < kKillWaitMs && rt::ProcessRunning(exe_name); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void show_box(const char* title, const char* text) {
  skin::MessageBoxArgs box;
  box.title = title;
  box.text = text;
  box.buttons = {"确定"};
  skin::skin_message_box(box);
}

void restart_main_application() {
  char* dir = rt::ExeDirectory();
  char* exe = rt::join_texts({dir, "\\Voranto.exe"});
  rt::free_block(dir);
  rt::StartProcess(exe, false, std::nullopt);
  rt::free_block(exe);
}

[[noreturn]] void fail_update(const char* archive_path, const char* exe_name) {
  rt::RemoveFile(archive_path);
  show_box("更新失败", "更新失败！请到我们官网直接下载最新版本！");
  const char* running_name = is_plain_file_name(exe_name) ? exe_name : kDefaultExeName;
  if (!rt::ProcessRunning(running_name)) restart_main_application();
  rt::end_program(1);
}

}  // namespace

void finish_update() {
  // 1. Settings.
  char* dir = rt::ExeDirectory();
  char* ini_path = rt::join_texts({dir, "\\data\\login.ini"});
  rt::free_block(dir);
  char* exe_name = rt::ReadIniText(ini_path, "文件名", "文件名称", kDefaultExeName);
  rt::free_block(ini_path);

  dir = rt::ExeDirectory();
  char* archive_path = rt::join_texts({dir, "\\", archive_name});
  rt::free_block(dir);

  // Nothing is touched before the download has proved whole and signed.
  if (!download_is_good(archive_path)) fail_update(archive_path, exe_name);

  // 2. End the main application, so that its files can be replaced.
  end_main_application(exe_name);

  // 3. Extract.
  dir = rt::ExeDirectory();
  char* target = rt::join_texts({dir, "\\"});
  rt::free_block(dir);
  const int32_t extracted = zip::Unzip(progress_window, progress_zip, archive_path, target);
  rt::free_block(target);
  if (extracted != 1) fail_update(archive_path, exe_name);

  // 4. Delete the archive.
  rt::RemoveFile(archive_path);
  rt::free_block(archive_path);

  // 5. Delete "\vrnt.exe".
  dir = rt::ExeDirectory();
  char* old_exe = rt::join_texts({dir, "\\vrnt.exe"});
  rt::free_block(dir);
  rt::RemoveFile(old_exe);
  rt::free_block(old_exe);

  // 6. Report.
  show_box("恭喜", "更新成功！确定后返回程序！");

  // 7. Restart.
  restart_main_application();

  // 8. End.
  rt::end_program(0);
}

}  // namespace updater
