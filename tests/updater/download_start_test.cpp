// Starting the download from the progress window's creation.
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "platform/net/download.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/runtime.h"
#include "updater/globals.h"
#include "updater/handlers.h"
#include "tests/updater/finish_stand_in.h"
#include "tests/updater/fresh_globals.h"
#include "tests/updater/record_fields.h"

namespace {

using updater::task_record;

std::string run_directory() {
  char* dir = rt::ExeDirectory();
  std::string out = dir ? dir : "";
  rt::free_block(dir);
  return out;
}

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

size_t heap_size(const void* block) { return HeapSize(GetProcessHeap(), 0, block); }

class DownloadStart : public FreshGlobals {
 protected:
  void SetUp() override {
    FreshGlobals::SetUp();
    // The first task end in a process takes the final sequence; a later one
    // finds it taken and, as when the program's end has won, runs none.
    finish_expected_ = rt::core::final_sequence_begun() ? 0 : 1;
    updater::init_globals();
    archive_ = run_directory() + "\\vrnt.zip";
    std::ofstream(archive_) << "stale archive of an earlier run";
    ASSERT_TRUE(exists(archive_));
  }
  void TearDown() override {
    // The task ends once when the download object is destroyed, and its end
    // runs the finishing sequence once.
    net::DestroyDownload(updater::download_object);
    EXPECT_EQ(updater::download_object->live_task, 0);
    for (int i = 0; i < 500 && finish_stand_in::runs.load() < finish_expected_; ++i) Sleep(10);
    EXPECT_EQ(finish_stand_in::runs.load(), finish_expected_);
    DeleteFileA(archive_.c_str());
  }
  std::string archive_;
  int finish_expected_ = 1;
};

TEST_F(DownloadStart, FillsTheRecordRemovesTheStaleArchiveAndSubmits) {
  char* old_url = task_record->source_url;
  updater::on_progress_window_created();

  // The name points at the constant, not at a copy.
  ASSERT_NE(updater::archive_name, nullptr);
  EXPECT_STREQ(updater::archive_name, "vrnt.zip");
  EXPECT_TRUE(rt::is_constant_data(updater::archive_name));

  const std::string url = std::string("http://") + VRNT_UPDATE_HOST + "/soft/vrnt.zip";
  EXPECT_STREQ(task_record->source_url, url.c_str());
  EXPECT_NE(task_record->source_url, old_url);
  EXPECT_EQ(heap_size(task_record->source_url), url.size() + 1);
  EXPECT_STREQ(task_record->local_path, archive_.c_str());
  EXPECT_EQ(heap_size(task_record->local_path), archive_.size() + 1);

  for (const auto& f : record_fields::kNumbers)
    EXPECT_EQ(f.read(*task_record), f.for_download) << f.name;
  for (const auto& f : record_fields::kPointers)
    EXPECT_EQ(f.read(*task_record), f.for_download) << f.name;
  for (const auto& f : record_fields::kTexts) EXPECT_STREQ(f.read(*task_record), f.value) << f.name;

  // The stale archive went before the task started, and the task is live.
  EXPECT_FALSE(exists(archive_));
  EXPECT_NE(updater::download_object->live_task, 0);
}

TEST_F(DownloadStart, ReleasingTheRecordsTextsLeavesTheTaskAlone) {
  updater::on_progress_window_created();
  const int32_t task = updater::download_object->live_task;
  ASSERT_NE(task, 0);
  // What the exit routine does to the record while the task may still run.
  std::memset(task_record->source_url, 'x', std::strlen(task_record->source_url));
  rt::free_block(task_record->source_url);
  task_record->source_url = nullptr;
  EXPECT_EQ(updater::download_object->live_task, task);
}

}  // namespace
