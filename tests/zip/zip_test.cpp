// The compression library against crafted archives: the reader from memory,
// Unzip against real files in a temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/runtime/runtime.h"
#include "platform/zip/reader.h"
#include "platform/zip/zip.h"
#include "tests/zip/scratch_files.h"
#include "tests/zip/zip_builder.h"

namespace {

using ziptest::ansi, ziptest::exists, ziptest::read_file, ziptest::remove_tree, ziptest::write_file;
using ziptest::Entry;
using ziptest::Options;

// Ids of a window and its ZIP control that are not loaded: the extraction
// must not need them.
constexpr uint32_t kWindow = 0x52000002;
constexpr uint32_t kControl = 0x1601002D;

// A u8 literal has the type char8_t, which does not convert to std::string, so the bytes are
// copied one by one. The text is kept as UTF-8 whatever character set plain literals use.
std::string utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

// Names of leftover temporary files anywhere under `path`.
std::vector<std::wstring> temp_files(const std::wstring& path) {
  // A folder that is missing or can't be listed gives an empty list, so callers can ask before the
  // target exists. Found names carry their full path, which is why the recursive results are added
  // unchanged.
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (auto& f : temp_files(path + L"\\" + name)) found.push_back(f);
    } else if (name.starts_with(L"~vrnt")) {
      found.push_back(path + L"\\" + name);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

// An archive that another tool made, kept beside the tests (see
// fixtures/make_fixtures.py).
std::string fixture(const char* name) {
  // Under Wine, drive Z: maps to the root of the Unix file system, so the Unix path in
  // VRNT_ZIP_FIXTURES becomes a Windows path. Both strings are widened char by char, which is
  // right for ASCII paths only.
  std::wstring path =
      L"Z:" + std::wstring(VRNT_ZIP_FIXTURES, VRNT_ZIP_FIXTURES + strlen(VRNT_ZIP_FIXTURES)) +
      L"/" + std::wstring(name, name + strlen(name));
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  auto bytes = read_file(path);
  // An ASSERT can't be used in a function that returns a value, so a missing fixture is recorded
  // as a failure and an empty string returned. In cases() that empty string makes the test build
  // an archive from the row's empty entry list, which does not give the row's result of 1 either.
  EXPECT_TRUE(bytes) << name;
  return bytes.value_or("");
}

// Some bytes that compress, long enough to need several reads.
std::string big_text(size_t size) {
  // The seed is fixed, so equal sizes give equal bytes and a test may call this once for the
  // archive and again for the expected contents. A shorter text is a prefix of a longer one.
  std::string s;
  s.reserve(size);
  uint32_t x = 12345;
  while (s.size() < size) {
    x = x * 1103515245 + 12345;
    s += "line " + std::to_string(x % 1000) +
         (x & 0x10000 ? " of the big file\n" : " \x01\x02\xff\n");
  }
  // The loop stops after a whole line and can overshoot, so the tail is cut to the exact size.
  s.resize(size);
  return s;
}

// Gives each test a scratch folder with the archive and the target side by side in it. A name that
// climbs one level out of the target therefore lands in root_, where a test can look for it and
// TearDown removes it. The target is not made here: tests that need files in it beforehand create
// it themselves, and the others show that Unzip makes it.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ziptest::new_scratch_folder(L"vrnt-zip-");
    // new_scratch_folder returns its path whether or not the folder could be made, so this stops
    // the test before it works in a folder that is not there.
    ASSERT_TRUE(ziptest::is_folder(root_));
    target_ = root_ + L"\\t";
    archive_ = root_ + L"\\a.zip";
  }
  void TearDown() override { remove_tree(root_); }

  // Writes the archive over the one from any earlier call, so a test may call this repeatedly.
  // Unzip takes narrow paths, and ansi() converts them; a character outside the ANSI code page
  // would not survive that. The converted strings are temporaries that live until the call
  // returns.
  int32_t unzip_bytes(const std::string& zip, const std::wstring& target) {
    write_file(archive_, zip);
    return zip::Unzip(kWindow, kControl, ansi(archive_).c_str(), ansi(target).c_str());
  }
  int32_t unzip(const std::vector<Entry>& entries, const Options& o = {}) {
    return unzip_bytes(ziptest::build(entries, o), target_);
  }
  std::wstring in_target(const std::wstring& relative) const { return target_ + L"\\" + relative; }

  std::wstring root_, target_, archive_;
};

// ---- the table of crafted archives ------------------------------------------

struct Case {
  const char* label;
  std::vector<Entry> entries;
  // What Unzip must return: 1 when the whole archive came out, 0 when it was refused or stopped
  // part way. The -1 for a missing archive or argument has a test of its own.
  int32_t result;
  // Checked for failing cases too: entries extracted before the one that fails must still be
  // there.
  std::map<std::wstring, std::string> files;  // relative to the target: contents
  std::vector<std::wstring> dirs;             // relative to the target
  // Paths that must not exist as files. A path may begin with `..` to name a place outside the
  // target.
  std::vector<std::wstring> absent;           // relative to the target
  Options options = {};
  std::vector<std::wstring> existing_dirs = {};  // made before the extraction
  // If this is not empty, `entries` and `options` are ignored.
  std::string archive = {};  // an archive made by another tool, in place of `entries`
};

// Method 0: build() copies the data into the archive as it stands.
Entry stored(std::string name, std::string data) {
  Entry e{std::move(name), std::move(data)};
  e.method = 0;
  return e;
}
// Entry's default method is 8, so build() compresses the data.
Entry deflated(std::string name, std::string data) {
  return Entry{std::move(name), std::move(data)};
}
// The name must end in "/": build() sets the folder attribute by that, and nothing else in the
// entry marks it as a folder.
Entry dir(std::string name) { return stored(std::move(name), ""); }
// Applies `f` to its own copy of the entry and returns it, so that a changed entry can be written
// inside an initializer list.
template <typename F>
Entry with(Entry e, F f) {
  f(e);
  return e;
}

// A refused name between two good entries: the first stays, the rest is not
// extracted, and nothing lands outside the target.
Case refused(const char* label, std::string name, std::wstring escape) {
  // `escape` is where the middle entry would land if its name were followed, seen from the target:
  // `..\x-escape.txt` is root_\x-escape.txt. Names with a drive or a server can't be caught that
  // way; for the drive rows the test looks at a fixed path on C: as well.
  return {
      label,
      {stored("first.txt", "1"), deflated(std::move(name), "escaped"), stored("later.txt", "3")},
      0,
      {{L"first.txt", "1"}},
      {},
      {L"later.txt", std::move(escape)}};
}

// Three MiB, more than one fill of the 1 MiB buffer, so extracting this entry takes several rounds
// of reading and writing.
std::vector<Case> cases() {
  std::string big = big_text(3 << 20);
  // The last deflate match of these straddles Unzip's 1 MiB buffer.
  std::string past_a_buffer((1 << 20) + 100, 'A');
  // The rows are positional, in the order of Case's fields, and an empty pair of braces holds the
  // place of a field that is not needed. The plain literal in the GBK row takes its bytes from the
  // execution character set, which must therefore be GBK and match the ANSI code page at run time;
  // the UTF-8 rows go through utf8() or raw bytes instead.
  return {
      {"stored and deflated",
       {stored("a.txt", "alpha"), deflated("big.txt", big), deflated("empty.txt", ""),
        stored("empty-stored.txt", "")},
       1,
       {{L"a.txt", "alpha"}, {L"big.txt", big}, {L"empty.txt", ""}, {L"empty-stored.txt", ""}}},
      {"forward slashes; folders with and without entries",
       {dir("p/q/r/"), deflated("s/t/u.txt", "deep"), deflated("p/q/r/v.txt", "in r")},
       1,
       {{L"s\\t\\u.txt", "deep"}, {L"p\\q\\r\\v.txt", "in r"}},
       {L"p\\q\\r", L"s\\t"}},
      {"backslashes in a name", {deflated("w\\v.txt", "bs")}, 1, {{L"w\\v.txt", "bs"}}},
      {"a climb that stays inside", {deflated("a/../b.txt", "b")}, 1, {{L"b.txt", "b"}}},
      {"data descriptors",
       {with(deflated("d1.txt", big.substr(0, 100000)), [](Entry& e) { e.descriptor = true; }),
        with(stored("d2.txt", "two"), [](Entry& e) { e.descriptor = true; })},
       1,
       {{L"d1.txt", big.substr(0, 100000)}, {L"d2.txt", "two"}}},
      {"GBK name", {deflated("中文目录/文件.txt", "gbk")}, 1, {{L"中文目录\\文件.txt", "gbk"}}},
      {"UTF-8 flagged name outside the ANSI code page",
       {with(deflated(utf8(u8"한글/中文.txt"), "utf8"), [](Entry& e) { e.flags = 0x0800; })},
       1,
       {{L"한글\\中文.txt", "utf8"}}},
      {"UTF-8 flag on bytes that are not UTF-8",
       {stored("ok.txt", "1"),
        with(stored("\xff\xfe.txt", "x"), [](Entry& e) { e.flags = 0x0800; })},
       0,
       {{L"ok.txt", "1"}}},
      {"signature-sized comment",
       {deflated("c.txt", "c")},
       1,
       {{L"c.txt", "c"}},
       {},
       {},
       Options{.comment = "VRNT-SIG1 " + std::string(128, 'a')}},
      {"longest comment",
       {deflated("c.txt", "c")},
       1,
       {{L"c.txt", "c"}},
       {},
       {},
       Options{.comment = std::string(65535, 'z')}},
      refused("parent climb", "../x-escape.txt", L"..\\x-escape.txt"),
      refused("nested climb", "a/../../x-escape.txt", L"..\\x-escape.txt"),
      refused("climb with backslashes", "..\\x-escape.txt", L"..\\x-escape.txt"),
      refused("drive", "C:\\vrnt-zip-escape.txt", L"..\\x-escape.txt"),
      refused("drive-relative", "C:vrnt-zip-escape.txt", L"..\\x-escape.txt"),
      refused("UNC", "\\\\server\\share\\x.txt", L"..\\x-escape.txt"),
      refused("UNC with slashes", "//server/share/x.txt", L"..\\x-escape.txt"),
      refused("rooted", "/x-escape.txt", L"..\\x-escape.txt"),
      refused("dots only", ".../x.txt", L"..\\x-escape.txt"),
      {"CRC mismatch",
       {stored("ok.txt", "1"),
        with(deflated("bad.txt", "bad data"), [](Entry& e) { e.crc_delta = 1; }),
        stored("after.txt", "3")},
       0,
       {{L"ok.txt", "1"}},
       {},
       {L"bad.txt", L"after.txt"}},
      {"third entry's path is an existing folder",
       {stored("one.txt", "1"), deflated("two.txt", "2"), deflated("three.txt", "3"),
        stored("four.txt", "4")},
       0,
       {{L"one.txt", "1"}, {L"two.txt", "2"}},
       {L"three.txt"},
       {L"four.txt"},
       {},
       {L"three.txt"}},
      {"encrypted",
       {stored("ok.txt", "1"), with(stored("enc.txt", "x"), [](Entry& e) { e.flags = 1; })},
       0,
       {{L"ok.txt", "1"}},
       {},
       {L"enc.txt"}},
      {"another method",
       {stored("ok.txt", "1"), with(stored("bz.txt", "x"), [](Entry& e) { e.method = 12; })},
       0,
       {{L"ok.txt", "1"}},
       {},
       {L"bz.txt"}},
      {"ZIP64 sizes",
       {stored("ok.txt", "1"),
        with(stored("z64.txt", "x"),
             [](Entry& e) { e.compressed_size = e.uncompressed_size = 0xFFFFFFFF; })},
       0,
       {{L"ok.txt", "1"}},
       {},
       {L"z64.txt"}},
      {"ZIP64 extra field",
       {stored("ok.txt", "1"), with(stored("z64.txt", "x"),
                                    [](Entry& e) {
                                      // Four header bytes, little-endian: id 1 and length 8, then
                                      // eight zero bytes, 12 in all. The explicit length 4 is
                                      // needed because the literal holds zero bytes, at the first
                                      // of which a plain conversion would stop.
                                      e.extra =
                                          std::string("\x01\x00\x08\x00", 4) + std::string(8, '\0');
                                    })},
       0,
       {{L"ok.txt", "1"}},
       {},
       {L"z64.txt"}},
      {"ZIP64 archive",
       {stored("ok.txt", "1")},
       0,
       {},
       {},
       {L"ok.txt"},
       Options{.zip64_locator = true}},
      {"compressed size past the data",
       {stored("ok.txt", "1"), with(deflated("long.txt", big.substr(0, 5000)),
                                    [](Entry& e) { e.compressed_size = 100000; })},
       0,
       {{L"ok.txt", "1"}},
       {},
       {L"long.txt"}},
      {"deflated data longer than its size",
       {with(deflated("more.txt", big.substr(0, 200000)),
             [](Entry& e) { e.uncompressed_size = 1000; })},
       0,
       {},
       {},
       {L"more.txt"}},
      {"deflated data shorter than its size",
       {with(deflated("less.txt", "short"), [](Entry& e) { e.uncompressed_size = 6; })},
       0,
       {},
       {},
       {L"less.txt"}},
      {"stored sizes that differ",
       {with(stored("st.txt", "12345"), [](Entry& e) { e.uncompressed_size = 4; })},
       0,
       {},
       {},
       {L"st.txt"}},
      {"deflated data cut short",
       {with(deflated("cut.txt", big.substr(0, 100000)),
             [](Entry& e) { e.compressed_size = 1000; })},
       0,
       {},
       {},
       {L"cut.txt"}},
      {"more entries than the directory holds",
       {stored("ok.txt", "1")},
       0,
       {},
       {},
       {},
       Options{.entry_count = 5}},
      {"directory offset past the file",
       {stored("ok.txt", "1")},
       0,
       {},
       {},
       {L"ok.txt"},
       Options{.directory_offset = 0x7FFFFFFF}},
      {"name length past the directory",
       {stored("ok.txt", "1")},
       0,
       {},
       {},
       {L"ok.txt"},
       Options{.name_size_delta = 300}},
      {"Info-ZIP: last match across the read buffer's end",
       {},
       1,
       {{L"big.bin", past_a_buffer}},
       {},
       {},
       {},
       {},
       fixture("infozip-1mib-plus-100.zip")},
      {"Python zipfile: last match across the read buffer's end",
       {},
       1,
       {{L"big.bin", past_a_buffer}},
       {},
       {},
       {},
       {},
       fixture("zipfile-1mib-plus-100.zip")},
  };
}

// Runs the rows one after another within a single fixture; the trace names the row in any failure
// message. An ASSERT that fails ends the whole test, so the rows after it are not run.
TEST_F(ZipTest, CraftedArchives) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    // Starts each row from an empty folder. Otherwise a file left by one row could satisfy or
    // break the checks of the next.
    remove_tree(root_);
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    for (const auto& d : c.existing_dirs) {
      // CreateDirectoryW makes one level at a time, so the target has to come first. For a second
      // folder this call fails because the target exists, which does no harm; the ASSERT below
      // checks the folder that matters.
      CreateDirectoryW(target_.c_str(), nullptr);
      ASSERT_TRUE(CreateDirectoryW(in_target(d).c_str(), nullptr));
    }
    EXPECT_EQ(
        unzip_bytes(c.archive.empty() ? ziptest::build(c.entries, c.options) : c.archive, target_),
        c.result);
    for (const auto& [path, contents] : c.files) {
      auto got = read_file(in_target(path));
      ASSERT_TRUE(got) << ansi(path);
      // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so that a mismatch in a file of
      // several MiB prints its size and not its contents.
      EXPECT_TRUE(*got == contents) << ansi(path) << ": " << got->size() << " bytes";
    }
    for (const auto& d : c.dirs) EXPECT_TRUE(ziptest::is_folder(in_target(d))) << ansi(d);
    // A folder at this path passes; only a file counts as extracted.
    for (const auto& a : c.absent)
      EXPECT_FALSE(exists(in_target(a)) && !ziptest::is_folder(in_target(a))) << ansi(a);
    // Covers the two refused names with a drive letter, whose destination can't be written
    // relative to the target.
    EXPECT_FALSE(exists(L"C:\\vrnt-zip-escape.txt"));
    // Searches from root_, not the target, so a temporary file left beside the target is found
    // too.
    EXPECT_TRUE(temp_files(root_).empty());
  }
}

// ---- results of the call itself ---------------------------------------------

TEST_F(ZipTest, MissingArchiveOrArgumentsGiveMinusOne) {
  // SetUp only chose the archive's path, so at this point no file exists there.
  std::string archive = ansi(archive_), target = ansi(target_);
  EXPECT_EQ(zip::Unzip(kWindow, kControl, archive.c_str(), target.c_str()), -1);
  EXPECT_FALSE(exists(target_));

  // From here on the archive is valid, so a -1 must come from the argument under test.
  write_file(archive_, ziptest::build({stored("a.txt", "a")}));
  EXPECT_EQ(zip::Unzip(kWindow, kControl, nullptr, target.c_str()), -1);
  EXPECT_EQ(zip::Unzip(kWindow, kControl, "", target.c_str()), -1);
  EXPECT_EQ(zip::Unzip(kWindow, kControl, archive.c_str(), nullptr), -1);
  EXPECT_EQ(zip::Unzip(kWindow, kControl, archive.c_str(), ""), -1);
  EXPECT_EQ(zip::Unzip(kWindow, kControl, ansi(root_).c_str(), target.c_str()), -1)
      << "a folder is no archive file";
  // None of the refused calls may have made the target folder, not even those that were given a
  // usable target.
  EXPECT_FALSE(exists(target_));
}

// Here the file can be opened but holds no usable archive, which must give 0 and not -1. An
// archive without entries, just the 22-byte end record, counts among these. Behind "MZ" every
// recorded offset is two bytes short of the real place. Dropping the last 10 bytes leaves 12 of
// the end record's 22.
TEST_F(ZipTest, FilesThatAreNoZipGiveZero) {
  std::string real = ziptest::build({stored("a.txt", "a"), deflated("b.txt", big_text(50000))});
  const std::pair<const char*, std::string> files[] = {
      {"text", "just some text, no archive"},
      {"empty file", ""},
      {"archive without entries", ziptest::build({})},
      {"archive behind other bytes", "MZ" + real},
      {"first half of an archive", real.substr(0, real.size() / 2)},
      {"archive without its end record", real.substr(0, real.size() - 10)},
  };
  for (const auto& [label, bytes] : files) {
    SCOPED_TRACE(label);
    EXPECT_EQ(unzip_bytes(bytes, target_), 0);
    EXPECT_FALSE(exists(in_target(L"a.txt")));
  }
}

TEST_F(ZipTest, TargetIsMadeWithItsParents) {
  std::string zip = ziptest::build({stored("a.txt", "a")});
  // Three shapes of target: several missing levels, a trailing backslash, and names outside ASCII
  // that must survive the conversion in ansi().
  const std::wstring targets[] = {root_ + L"\\n1\\n2\\n3", root_ + L"\\slash\\",
                                  root_ + L"\\目标\\子目录"};
  for (const auto& t : targets) {
    SCOPED_TRACE(ansi(t));
    EXPECT_EQ(unzip_bytes(zip, t), 1);
    std::wstring file = t.back() == L'\\' ? t + L"a.txt" : t + L"\\a.txt";
    // read_file gives an optional; if the file is missing it is empty and compares unequal, so no
    // separate check is needed.
    EXPECT_EQ(read_file(file), "a");
  }
}

// A file already has the name that the target, or in the second call its parent, would need as a
// folder. The archive and arguments are good, so the result is 0 and not -1.
TEST_F(ZipTest, TargetThatCannotBeMadeGivesZero) {
  write_file(root_ + L"\\file", "not a folder");
  EXPECT_EQ(unzip_bytes(ziptest::build({stored("a.txt", "a")}), root_ + L"\\file"), 0);
  EXPECT_EQ(unzip_bytes(ziptest::build({stored("a.txt", "a")}), root_ + L"\\file\\below"), 0);
}

TEST_F(ZipTest, ReadOnlyFileIsReplacedAndTakesTheEntrysTime) {
  CreateDirectoryW(target_.c_str(), nullptr);
  write_file(in_target(L"ro.txt"), "old contents");
  SetFileAttributesW(in_target(L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);

  // The first entry carries just its DOS time. The second has the same default DOS time and an
  // extended timestamp as well, and the checks below expect the timestamp to win.
  Entry dos = deflated("ro.txt", "new");
  Entry ut = stored("ut.txt", "unix time");
  ut.extra = ziptest::extended_timestamp(1600000000);  // 2020-09-13 12:26:40 UTC
  ASSERT_EQ(unzip({dos, ut}), 1);

  EXPECT_EQ(read_file(in_target(L"ro.txt")), "new");
  DWORD a = GetFileAttributesW(in_target(L"ro.txt").c_str());
  EXPECT_FALSE(a & FILE_ATTRIBUTE_READONLY);

  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(in_target(L"ro.txt").c_str(), GetFileExInfoStandard, &data));
  // DOS times are local, while the file system reports UTC, so the time is turned back to local
  // before it is compared. The seconds are even because the DOS form counts in steps of two: 8 is
  // stored as 4.
  FILETIME local;
  SYSTEMTIME st;
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  FileTimeToSystemTime(&local, &st);
  EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond}),
            std::vector<int>({2021, 3, 4, 5, 6, 8}));

  ASSERT_TRUE(GetFileAttributesExW(in_target(L"ut.txt").c_str(), GetFileExInfoStandard, &data));
  uint64_t t =
      (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  // A FILETIME counts 100 ns ticks from 1601. Dividing by 10000000 gives seconds, and 11644473600
  // is the number of seconds from 1601 to 1970: 13244473600 - 11644473600 = 1600000000.
  EXPECT_EQ(t / 10000000 - 11644473600ULL, 1600000000ULL);
}

TEST_F(ZipTest, FailedEntryLeavesTheExistingFileWhole) {
  CreateDirectoryW(target_.c_str(), nullptr);
  write_file(in_target(L"keep.txt"), "old contents");
  // The CRC covers the whole entry, so the mismatch shows only after all 2 MiB have been unpacked.
  // By then an extraction straight into keep.txt would have destroyed the old contents.
  Entry bad = deflated("keep.txt", big_text(2 << 20));
  bad.crc_delta = 1;
  EXPECT_EQ(unzip({bad}), 0);
  EXPECT_EQ(read_file(in_target(L"keep.txt")), "old contents");
  EXPECT_TRUE(temp_files(root_).empty());
}

TEST_F(ZipTest, LockedTargetIsRetriedUntilReleased) {
  CreateDirectoryW(target_.c_str(), nullptr);
  write_file(in_target(L"app.exe"), "old");
  // Share mode 0 keeps anyone else from opening, replacing or deleting the file while this handle
  // is open.
  HANDLE lock = CreateFileW(in_target(L"app.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  // Let go of the file once the new one waits beside it.
  std::atomic<bool> saw_temp{false};
  std::thread releaser([&] {
    // Gives up after 1000 looks with a pause of 1 ms or more between them, and closes the handle
    // in either case, so join() can't hang. If the loop ran out, saw_temp stays false and the test
    // fails even if the extraction succeeded.
    for (int i = 0; i < 1000 && !saw_temp; ++i) {
      if (!temp_files(target_).empty())
        saw_temp = true;
      else
        Sleep(1);
    }
    CloseHandle(lock);
  });
  int32_t result = unzip({deflated("app.exe", "new")});
  // Must come before the checks: it makes sure that the lock is gone, since read_file could not
  // open the file otherwise, and that no running thread still uses these locals.
  releaser.join();
  EXPECT_TRUE(saw_temp);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(read_file(in_target(L"app.exe")), "new");
}

TEST_F(ZipTest, TargetLockedForGoodStopsTheExtraction) {
  CreateDirectoryW(target_.c_str(), nullptr);
  write_file(in_target(L"app.exe"), "old");
  HANDLE lock = CreateFileW(in_target(L"app.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  // A steady clock, because a change of the system time during the wait would falsify the
  // measurement.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(unzip({deflated("app.exe", "new"), stored("next.txt", "n")}), 0);
  auto waited = std::chrono::steady_clock::now() - start;
  // The handle must be closed before read_file, which would fail against share mode 0, and before
  // TearDown, which could not delete the file.
  CloseHandle(lock);
  // Shows that the extraction kept trying for about two seconds and did not give up at the first
  // refusal. There is no upper limit, so a slow machine does not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_EQ(read_file(in_target(L"app.exe")), "old");
  EXPECT_FALSE(exists(in_target(L"next.txt")));
  EXPECT_TRUE(temp_files(root_).empty());
}

// ---- the reader from memory ---------------------------------------------------

// Reads every entry in reads of `step` bytes; the status of the first
// failure, or ok.
zip::Status read_all(const std::string& bytes, std::vector<std::string>* contents = nullptr,
                     size_t step = 4096) {
  zip::MemorySource source(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  zip::Reader reader(source);
  if (auto s = reader.open(); s != zip::Status::ok) return s;
  std::vector<uint8_t> buf(step);
  // Both first_entry() and next_entry() feed the same status, so the loop ends at the first
  // failure or at the end of the list.
  zip::Status s = reader.first_entry();
  for (; s == zip::Status::ok; s = reader.next_entry()) {
    if (auto o = reader.open_entry(); o != zip::Status::ok) return o;
    std::string data;
    for (;;) {
      size_t got = 0;
      // A successful read of zero bytes marks the end of the entry. Reads may return less than
      // `step` without ending it.
      if (auto r = reader.read_entry(buf, got); r != zip::Status::ok) return r;
      if (got == 0) break;
      data.append(reinterpret_cast<char*>(buf.data()), got);
      // No entry may hand out more than its header says.
      if (data.size() > reader.entry_info().uncompressed_size) return zip::Status::data_error;
    }
    // The status of closing counts like that of a read, so a fault reported only at this point is
    // not lost. The contents are handed over after it, so the caller's list holds entries that
    // passed in full.
    if (auto c = reader.close_entry(); c != zip::Status::ok) return c;
    if (contents) contents->push_back(data);
  }
  // Running off the end of the list is the normal way out and is reported as ok.
  return s == zip::Status::end_of_list ? zip::Status::ok : s;
}

TEST(ZipReader, EntryInformation) {
  Entry ut = with(deflated("d/b.txt", "bee"),
                  [](Entry& e) { e.extra = ziptest::extended_timestamp(86400); });
  std::string bytes = ziptest::build(
      {dir("d/"), ut, with(stored(utf8(u8"ü.txt"), "u"), [](Entry& e) { e.flags = 0x0800; })},
      Options{.comment = "note"});
  zip::MemorySource source(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  zip::Reader reader(source);
  ASSERT_EQ(reader.open(), zip::Status::ok);
  EXPECT_EQ(reader.entry_count(), 3u);
  ASSERT_EQ(reader.first_entry(), zip::Status::ok);
  EXPECT_EQ(reader.entry_info().name, "d/");
  EXPECT_TRUE(reader.entry_info().directory);
  ASSERT_EQ(reader.next_entry(), zip::Status::ok);
  // `b` is used only until the next call of next_entry(), after which it could describe another
  // entry.
  const zip::EntryInfo& b = reader.entry_info();
  EXPECT_EQ(b.name, "d/b.txt");
  EXPECT_FALSE(b.directory);
  EXPECT_EQ(b.method, zip::kMethodDeflated);
  EXPECT_EQ(b.uncompressed_size, 3u);
  EXPECT_EQ(b.unix_mtime, 86400);
  EXPECT_EQ(b.dos_date, ziptest::kDosDate);
  ASSERT_EQ(reader.next_entry(), zip::Status::ok);
  EXPECT_TRUE(reader.entry_info().utf8);
  // This entry has no extra field, so no Unix time may be reported, nor the 86400 of the entry
  // before it carried over.
  EXPECT_FALSE(reader.entry_info().unix_mtime);
  EXPECT_EQ(reader.next_entry(), zip::Status::end_of_list);

  std::vector<std::string> contents;
  // A second pass with a reader of its own. The folder entry yields an empty string, so the list
  // has three items.
  EXPECT_EQ(read_all(bytes, &contents), zip::Status::ok);
  EXPECT_EQ(contents, (std::vector<std::string>{"", "bee", "u"}));
}

TEST(ZipReader, FailuresAreNamed) {
  // Unzip turns all of these into 0; here the reader has to tell them apart. The two wrong sizes
  // miss the real 9000 bytes by one on either side. For the longer one, read_all returns
  // data_error itself if the reader hands out more than the header states.
  const std::tuple<const char*, std::string, zip::Status> table[] = {
      {"crc", ziptest::build({with(deflated("a", "abc"), [](Entry& e) { e.crc_delta = 7; })}),
       zip::Status::crc_error},
      {"method", ziptest::build({with(stored("a", "abc"), [](Entry& e) { e.method = 14; })}),
       zip::Status::unsupported},
      {"strong encryption",
       ziptest::build({with(stored("a", "abc"), [](Entry& e) { e.flags = 0x41; })}),
       zip::Status::unsupported},
      {"zip64 archive", ziptest::build({stored("a", "abc")}, Options{.zip64_locator = true}),
       zip::Status::unsupported},
      {"too long",
       ziptest::build(
           {with(deflated("a", big_text(9000)), [](Entry& e) { e.uncompressed_size = 8999; })}),
       zip::Status::data_error},
      {"too short",
       ziptest::build(
           {with(deflated("a", big_text(9000)), [](Entry& e) { e.uncompressed_size = 9001; })}),
       zip::Status::data_error},
      {"no end record", "PK\x03\x04 and nothing else", zip::Status::bad_archive},
  };
  for (const auto& [label, bytes, status] : table) {
    SCOPED_TRACE(label);
    EXPECT_EQ(read_all(bytes), status);
  }
}

// zlib can take the last input bytes while the output is full and still hold
// the end of the last match; how the caller sizes its reads must not decide
// whether the entry comes out whole.
TEST(ZipReader, ReadSizesDoNotChangeTheOutcome) {
  // The archives are named locals because the table below holds references to them; a temporary in
  // their place would be gone before the loop.
  const std::string hello = fixture("zipfile-hello-300.zip");
  const std::string past_a_buffer = fixture("zipfile-1mib-plus-100.zip");
  const std::string built = ziptest::build({deflated("t.txt", big_text(70000))});
  const struct {
    const char* label;
    const std::string& archive;
    std::string contents;
    // Sizes just below, at and just above the contents' length are the interesting ones, along
    // with 258, the longest match deflate can encode, and reads of a single byte.
    std::vector<size_t> steps;
  } table[] = {
      {"300 bytes from Python zipfile",
       hello,
       [] {
         std::string s;
         for (int i = 0; i < 50; ++i) s += "hello ";
         return s;
       }(),
       {1, 2, 7, 299, 300, 301, 4096}},
      {"1 MiB + 100 bytes from Python zipfile",
       past_a_buffer,
       std::string((1 << 20) + 100, 'A'),
       {1 << 20, (1 << 20) + 99, (1 << 20) + 100, 65536, 257, 258}},
      {"text from zlib", built, big_text(70000), {1, 13, 258, 4096, 69999, 70000, 1 << 20}},
  };
  for (const auto& c : table) {
    for (size_t step : c.steps) {
      SCOPED_TRACE(std::string(c.label) + ", reads of " + std::to_string(step));
      std::vector<std::string> contents;
      zip::Status status = read_all(c.archive, &contents, step);
      EXPECT_EQ(status, zip::Status::ok);
      // After a failure the list may be empty, and contents[0] would be out of range.
      if (status != zip::Status::ok) continue;
      ASSERT_EQ(contents.size(), 1u);
      EXPECT_TRUE(contents[0] == c.contents) << contents[0].size() << " bytes";
    }
  }
}

// Every single-byte change of a small archive and every cut of it is read to
// an end without a crash or a runaway entry; a change inside stored data is
// always caught.
TEST(ZipReader, DamagedArchivesAreReadSafely) {
  std::string good = ziptest::build(
      {stored("s.txt", "stored data here"), deflated("d/e.txt", big_text(3000)), dir("d/")},
      Options{.comment = "c"});
  ASSERT_EQ(read_all(good), zip::Status::ok);
  // The fixed part of a local header is 30 bytes and the name "s.txt" takes 5, so the 16 bytes of
  // "stored data here" are at 35 to 50.
  size_t stored_data = 30 + 5;  // the first entry's data begins after its local header
  for (size_t i = 0; i < good.size(); ++i) {
    // Tries zero, all bits set and the lowest bit flipped. A value equal to the original byte is
    // skipped, since the archive would then be undamaged and rightly read as ok.
    for (char value : {'\x00', '\xff', static_cast<char>(good[i] ^ 0x01)}) {
      std::string bad = good;
      if (bad[i] == value) continue;
      bad[i] = value;
      zip::Status s = read_all(bad);
      // Elsewhere a change may be harmless, for example in a time field, so just the return of
      // read_all matters there. Within the stored data the CRC must catch it, as CRC-32 detects
      // any change confined to one byte.
      if (i >= stored_data && i < stored_data + 16) {
        EXPECT_NE(s, zip::Status::ok) << "byte " << i;
      }
    }
  }
  // Even the longest cut, which loses just the one-byte comment, must fail: the end record still
  // announces a comment of length 1 that is no longer there.
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_NE(read_all(good.substr(0, cut)), zip::Status::ok) << cut;
}

}  // namespace
