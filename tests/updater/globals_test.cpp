// The globals and the task parameter record's defaults.
#include <windows.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/runtime/runtime.h"
#include "tests/updater/fresh_globals.h"
#include "tests/updater/record_fields.h"
#include "updater/globals.h"

namespace {

using updater::task_record;

// A text field holds a heap block of its own of exactly its length plus one.
void expect_heap_text(const char* field, const char* expected) {
  // A failed ASSERT returns from this helper only, so the calling test still goes on to its next
  // field.
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field, expected);
  EXPECT_FALSE(rt::is_constant_data(field)) << "a constant, not a block of its own";
  const SIZE_T size = HeapSize(GetProcessHeap(), 0, field);
  // HeapSize reports failure as -1, so stop before comparing it as a length. For "anonymous", nine
  // characters plus the terminator, the size must be 10.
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

  for (const auto& f : record_fields::kNumbers)
    EXPECT_EQ(f.read(*task_record), f.initial) << f.name;
  for (const auto& f : record_fields::kPointers) EXPECT_EQ(f.read(*task_record), nullptr) << f.name;
  // Every text is a heap block of its own, which the exit routine frees; the
  // empty ones too are three separate blocks.
  for (const auto& f : record_fields::kTexts) {
    SCOPED_TRACE(f.name);
    expect_heap_text(f.read(*task_record), f.value);
  }
  expect_heap_text(task_record->source_url, "");
  expect_heap_text(task_record->local_path, "");
  EXPECT_NE(task_record->source_url, task_record->local_path);
  EXPECT_NE(task_record->local_path, task_record->upload_rename_to);
  EXPECT_EQ(std::strlen(task_record->ftp_password), 17u);
  EXPECT_NE(std::strchr(task_record->ftp_password, '@'), nullptr);

  ASSERT_NE(updater::download_object, nullptr);
  EXPECT_EQ(updater::download_object->live_task, 0);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, updater::download_object), 4u);
  EXPECT_EQ(updater::archive_name, nullptr);
}

}  // namespace
