// The globals and the task parameter record's defaults.
#include <windows.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/runtime/runtime.h"
#include "tests/updater/fresh_globals.h"
#include "updater/globals.h"

namespace {

using updater::task_record;

// A text field holds a heap block of its own of exactly its length plus one.
void expect_heap_text(const char* field, const char* expected) {
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field, expected);
  EXPECT_FALSE(rt::is_constant_data(field)) << "a constant, not a block of its own";
  const SIZE_T size = HeapSize(GetProcessHeap(), 0, field);
  ASSERT_NE(size, static_cast<SIZE_T>(-1)) << "not a block of the process heap";
  EXPECT_EQ(size, std::strlen(expected) + 1);
}

// Read before main, so before any case has run: what the program starts with.
char* const archive_name_at_start = updater::archive_name;
const double total_size_at_start = updater::total_size.load();

class Globals : public FreshGlobals {};

TEST_F(Globals, AreZeroBeforeInit) {
  EXPECT_EQ(archive_name_at_start, nullptr);
  EXPECT_EQ(total_size_at_start, 0.0);
}

TEST_F(Globals, InitGlobalsBuildsTheRecordWithItsDefaults) {
  updater::init_globals();
  ASSERT_NE(task_record, nullptr);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, task_record), 80u);

  EXPECT_EQ(task_record->kind_flags, 1u);
  expect_heap_text(task_record->source_url, "");
  expect_heap_text(task_record->local_path, "");
  expect_heap_text(task_record->ftp_user, "anonymous");
  expect_heap_text(task_record->ftp_password, net::kDefaultFtpPassword);
  EXPECT_EQ(std::strlen(task_record->ftp_password), 17u);
  EXPECT_NE(std::strchr(task_record->ftp_password, '@'), nullptr);
  EXPECT_EQ(task_record->connections, 1);
  EXPECT_EQ(task_record->speed_limit, 0);
  EXPECT_EQ(task_record->connect_timeout_ms, 20000);
  EXPECT_EQ(task_record->send_timeout_ms, 20000);
  EXPECT_EQ(task_record->receive_timeout_ms, 20000);
  EXPECT_EQ(task_record->stop_wait_ms, 1000);
  EXPECT_EQ(task_record->receive_block, 20480);
  EXPECT_EQ(task_record->upload_block, 1024);
  EXPECT_EQ(task_record->log_callback, nullptr);
  EXPECT_EQ(task_record->event_callback, nullptr);
  expect_heap_text(task_record->upload_rename_to, "");
  EXPECT_EQ(task_record->ftp_transfer_type, 1);
  expect_heap_text(task_record->binary_extensions, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
  EXPECT_EQ(std::strlen(task_record->binary_extensions), 33u);
  EXPECT_EQ(task_record->proxy, nullptr);
  EXPECT_EQ(task_record->referer, nullptr);

  // The empty texts are three separate blocks.
  EXPECT_NE(task_record->source_url, task_record->local_path);
  EXPECT_NE(task_record->local_path, task_record->upload_rename_to);

  ASSERT_NE(updater::download_object, nullptr);
  EXPECT_EQ(updater::download_object->live_task, 0);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, updater::download_object), 4u);
  EXPECT_EQ(updater::archive_name, nullptr);
}

TEST_F(Globals, TotalSizeHoldsTheLargestSizeExactly) {
  updater::total_size.store(static_cast<double>(int32_t{2147483647}));
  EXPECT_EQ(updater::total_size.load(), 2147483647.0);
  EXPECT_EQ(static_cast<int64_t>(updater::total_size.load()), 2147483647);
  updater::total_size.store(0.0);
}

}  // namespace
