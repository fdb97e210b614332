// The run time's heap and texts.
#include <windows.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/runtime/runtime.h"

namespace {

// Checks block allocation, release and text building against the process heap, asking Windows
// itself for sizes and validity. This constant lies in read-only data and the next array in
// writable data, the difference by which free_block knows what to leave alone.
const char kArchiveName[] = "vrnt.zip";
char writable_text[] = "writable";

TEST(Heap, AllocBlockGivesAHeapBlockOfTheSize) {
  void* block = rt::alloc_block(100);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(HeapSize(GetProcessHeap(), 0, block), 100u);
  EXPECT_FALSE(rt::is_constant_data(block));
  rt::free_block(block);
}

TEST(Heap, FreeBlockReleasesHeapBlocks) {
  // A released block is no longer a valid block of the heap.
  void* block = rt::alloc_block(64);
  rt::free_block(block);
  // Asked right after the release, before another allocation could reuse the address.
  EXPECT_FALSE(HeapValidate(GetProcessHeap(), 0, block));
}

TEST(Heap, FreeBlockIgnoresNullAndConstants) {
  rt::free_block(nullptr);
  rt::free_block(const_cast<char*>(kArchiveName));
  rt::free_block(const_cast<char*>("a literal"));
  EXPECT_STREQ(kArchiveName, "vrnt.zip");
  // With a null block HeapValidate checks the whole heap, so damage from the calls above would
  // show.
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

TEST(Heap, ConstantDataIsTheImagesReadOnlySections) {
  EXPECT_TRUE(rt::is_constant_data(kArchiveName));
  EXPECT_TRUE(rt::is_constant_data("another literal"));
  EXPECT_FALSE(rt::is_constant_data(writable_text));  // .data is writable
  int on_stack = 0;
  EXPECT_FALSE(rt::is_constant_data(&on_stack));
  EXPECT_FALSE(rt::is_constant_data(nullptr));
}

// Null parts count as empty.
TEST(Texts, JoinTextsIsExactlyAsLongAsItsParts) {
  struct Case {
    std::initializer_list<const char*> parts;
    const char* expected;
  };
  const Case cases[] = {
      {{"C:\\run", "\\", "vrnt.zip"}, "C:\\run\\vrnt.zip"},
      {{"", ""}, ""},
      {{nullptr, "x", nullptr}, "x"},
      {{"正在", "升级"}, "正在升级"},
  };
  for (const Case& c : cases) {
    char* text = rt::join_texts(c.parts);
    EXPECT_STREQ(text, c.expected);
    // The size includes the closing zero: 6 + 1 + 8 characters in the first row need 16 bytes.
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, text), std::strlen(c.expected) + 1);
    rt::free_block(text);
  }
}

TEST(Texts, CopyTextCopiesIntoANewBlock) {
  char* copy = rt::copy_text(kArchiveName);
  EXPECT_NE(copy, kArchiveName);
  EXPECT_STREQ(copy, "vrnt.zip");
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, copy), 9u);
  rt::free_block(copy);
  // Null gives an empty text in a block of its own, which the caller frees like any other.
  char* empty = rt::copy_text(nullptr);
  EXPECT_STREQ(empty, "");
  rt::free_block(empty);
}

}  // namespace
