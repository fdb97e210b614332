// The archive held once for the signature check and the extraction, and the
// self update: an entry that replaces the running program's own executable.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/held_file.h"
#include "platform/runtime/runtime.h"
#include "platform/signature/signature.h"
#include "platform/signature/signing.h"
#include "platform/zip/zip.h"
#include "tests/zip/scratch_files.h"
#include "tests/zip/zip_builder.h"

namespace {

using ziptest::ansi, ziptest::exists, ziptest::read_file, ziptest::remove_tree, ziptest::write_file;
using ziptest::Entry;

// The names in `dir`, for messages.
std::string listing(const std::wstring& dir) {
  std::string out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = fd.cFileName;
    if (name != L"." && name != L"..") out += ansi(name) + " ";
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

// Bytes that differ from block to block, so that a read at a wrong offset
// shows.
std::string varied_bytes(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// `zip` (ending with its end record, no comment) signed as the signing tool
// signs: the comment length set to the signature's, then the signature.
std::string signed_zip(const sig::KeyPair& key, std::string zip) {
  zip[zip.size() - 2] = static_cast<char>(sig::kCommentSize);
  zip[zip.size() - 1] = 0;
  sig::Sha256 hash;
  hash.update(zip.data(), zip.size());
  const sig::Signature s = sig::sign_digest(key, hash.finish().value()).value();
  return zip + sig::make_comment(s);
}

// A file opened by someone else; closed when it goes.
class OtherOpening {
 public:
  OtherOpening(const std::wstring& path, DWORD access, DWORD share)
      : h_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr)) {}
  ~OtherOpening() {
    if (ok()) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ziptest::new_scratch_folder(L"vrnt-held-");
    ASSERT_TRUE(ziptest::is_folder(root_));
  }
  void TearDown() override { remove_tree(root_); }

  std::wstring root_;
};

// ---- the held file ----

using HeldFileTest = Scratch;

TEST_F(HeldFileTest, OpensOnlyAFileThatNobodyIsWriting) {
  const std::wstring file = root_ + L"\\a.zip";
  write_file(file, "PK\x03\x04 some bytes");
  EXPECT_FALSE(platform::HeldFile::open(nullptr));
  EXPECT_FALSE(platform::HeldFile::open(""));
  EXPECT_FALSE(platform::HeldFile::open(ansi(root_ + L"\\absent.zip").c_str()));
  EXPECT_FALSE(platform::HeldFile::open(ansi(root_).c_str())) << "a folder";
  {
    // A download that still writes its target keeps it from being held.
    OtherOpening writer(file, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(writer.ok());
    EXPECT_FALSE(platform::HeldFile::open(ansi(file).c_str()));
  }
  {
    OtherOpening reader(file, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.ok());
    EXPECT_TRUE(platform::HeldFile::open(ansi(file).c_str())) << "another reader is no obstacle";
  }
  EXPECT_TRUE(platform::HeldFile::open(ansi(file).c_str()));
}

TEST_F(HeldFileTest, ReadsAtAnyOffset) {
  const std::wstring file = root_ + L"\\big.bin";
  const std::string bytes = varied_bytes(3 * 1024 * 1024 + 17, 7);
  write_file(file, bytes);
  auto held = platform::HeldFile::open(ansi(file).c_str());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->size(), bytes.size());

  struct Case {
    uint64_t offset;
    size_t n;
    size_t expected;
  };
  const Case cases[] = {
      {0, 100, 100},
      {1024 * 1024 + 3, 2 * 1024 * 1024, 2 * 1024 * 1024},
      {bytes.size() - 10, 100, 10},  // cut at the end
      {bytes.size(), 100, 0},
      {bytes.size() + 5000, 100, 0},
  };
  for (const Case& c : cases) {
    std::string out(c.n, '\0');
    const auto got = held->read_at(c.offset, out.data(), c.n);
    ASSERT_TRUE(got) << c.offset;
    EXPECT_EQ(*got, c.expected) << c.offset;
    out.resize(*got);
    EXPECT_TRUE(out == bytes.substr(std::min<size_t>(c.offset, bytes.size()), *got)) << c.offset;
  }
}

TEST_F(HeldFileTest, NobodyCanWriteMoveOrDeleteTheFileWhileItIsHeld) {
  const std::wstring file = root_ + L"\\vrnt.zip";
  const std::wstring other = root_ + L"\\other.zip";
  const std::string bytes = "the archive that was checked";
  write_file(file, bytes);
  write_file(other, "another archive");
  auto held = platform::HeldFile::open(ansi(file).c_str());
  ASSERT_TRUE(held);

  struct Attempt {
    const char* name;
    bool (*run)(const std::wstring& file, const std::wstring& other);
  };
  const Attempt attempts[] = {
      {"open for writing, sharing everything",
       [](const std::wstring& f, const std::wstring&) {
         return OtherOpening(f, GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
             .ok();
       }},
      {"open for deleting",
       [](const std::wstring& f, const std::wstring&) {
         return OtherOpening(f, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
             .ok();
       }},
      {"truncate",
       [](const std::wstring& f, const std::wstring&) {
         HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         if (h == INVALID_HANDLE_VALUE) return false;
         CloseHandle(h);
         return true;
       }},
      {"rename",
       [](const std::wstring& f, const std::wstring&) {
         return MoveFileExW(f.c_str(), (f + L".moved").c_str(), 0) != 0;
       }},
      {"move another file over it",
       [](const std::wstring& f, const std::wstring& o) {
         return MoveFileExW(o.c_str(), f.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
       }},
      {"delete",
       [](const std::wstring& f, const std::wstring&) { return DeleteFileW(f.c_str()) != 0; }},
  };
  for (const Attempt& a : attempts) EXPECT_FALSE(a.run(file, other)) << a.name;
  EXPECT_EQ(read_file(file), bytes);
  EXPECT_TRUE(OtherOpening(file, GENERIC_READ, FILE_SHARE_READ).ok())
      << "reading stays open to all";

  held.reset();
  EXPECT_TRUE(DeleteFileW(file.c_str())) << "the file is free again once the holder lets go";
}

// ---- one opening for the check and the extraction ----

class OneOpening : public Scratch {
 protected:
  static const sig::KeyPair& key() {
    static const sig::KeyPair k = sig::generate_key_pair().value();
    return k;
  }
  static std::string public_hex() { return sig::to_hex(key().q); }
};

TEST_F(OneOpening, TheSignatureCheckAndTheExtractionReadTheSameHeldFile) {
  // An entry larger than the blocks in which both read, stored so that its
  // bytes stand in the archive as they are.
  const std::string big = varied_bytes(2 * 1024 * 1024 + 99, 11);
  const std::string archive = signed_zip(
      key(), ziptest::build({Entry{"readme.txt", "an update\r\n"}, Entry{"bin/big.dat", big, 0},
                             Entry{"bin/small.dat", varied_bytes(5000, 3)}}));
  const std::wstring path = root_ + L"\\vrnt.zip";
  write_file(path, archive);
  const std::wstring target = root_ + L"\\run";

  auto held = platform::HeldFile::open(ansi(path).c_str());
  ASSERT_TRUE(held);
  ASSERT_TRUE(sig::verify_archive(*held, public_hex().c_str()));
  // Between the check and the extraction nobody can swap the bytes.
  EXPECT_FALSE(OtherOpening(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).ok());
  EXPECT_FALSE(MoveFileExW((root_ + L"\\run").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));

  EXPECT_EQ(zip::Unzip(0, 0, *held, ansi(target + L"\\").c_str()), 1);
  EXPECT_EQ(read_file(target + L"\\readme.txt"), "an update\r\n");
  EXPECT_TRUE(read_file(target + L"\\bin\\big.dat") == big);
  EXPECT_TRUE(read_file(target + L"\\bin\\small.dat") == varied_bytes(5000, 3));
  // The same opening serves a second reading, from the start again.
  EXPECT_TRUE(sig::verify_archive(*held, public_hex().c_str()));
}

TEST_F(OneOpening, TheHeldCheckRefusesWhatTheFileCheckRefuses) {
  const std::string good =
      signed_zip(key(), ziptest::build({Entry{"a.txt", varied_bytes(3 * 1024 * 1024, 5), 0}}));
  std::string late_flip = good;
  late_flip[good.size() - sig::kCommentSize - 30] ^= 0x01;  // in the central directory
  std::string early_flip = good;
  early_flip[2 * 1024 * 1024 + 5] ^= 0x01;  // in the third block of the hash
  const sig::KeyPair other = sig::generate_key_pair().value();

  struct Case {
    const char* name;
    std::string bytes;
    std::string key;
    bool good;
  };
  const Case cases[] = {
      {"good", good, public_hex(), true},
      {"a byte changed late", late_flip, public_hex(), false},
      {"a byte changed in a later block", early_flip, public_hex(), false},
      {"another key", good, sig::to_hex(other.q), false},
      {"a malformed key", good, "12ab", false},
      {"no signature", ziptest::build({Entry{"a.txt", "x"}}), public_hex(), false},
      {"shorter than a signature", "PK", public_hex(), false},
  };
  const std::wstring path = root_ + L"\\vrnt.zip";
  for (const Case& c : cases) {
    write_file(path, c.bytes);
    auto held = platform::HeldFile::open(ansi(path).c_str());
    ASSERT_TRUE(held) << c.name;
    EXPECT_EQ(sig::verify_archive(*held, c.key.c_str()), c.good) << c.name;
    EXPECT_EQ(sig::verify_archive_file(ansi(path).c_str(), c.key.c_str()), c.good) << c.name;
  }
}

TEST_F(OneOpening, UnzipOfAHeldFileGivesThePathFormsResults) {
  const std::wstring path = root_ + L"\\a.zip";
  const std::wstring target = root_ + L"\\t";
  const std::wstring blocker = root_ + L"\\file";
  write_file(blocker, "a file where a folder would go");
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::wstring> target;  // nothing: a null target
    int32_t result;
  };
  const Case cases[] = {
      {"an archive", ziptest::build({Entry{"x.txt", "x"}}), target, 1},
      {"no ZIP", "not a zip at all, long enough to be looked at", target, 0},
      {"empty file", "", target, 0},
      {"a refused entry", ziptest::build({Entry{"../x.txt", "x"}}), target, 0},
      {"a target that cannot be made", ziptest::build({Entry{"x.txt", "x"}}), blocker + L"\\t", 0},
      {"an empty target", ziptest::build({Entry{"x.txt", "x"}}), L"", -1},
      {"a null target", ziptest::build({Entry{"x.txt", "x"}}), std::nullopt, -1},
  };
  for (const Case& c : cases) {
    write_file(path, c.bytes);
    auto held = platform::HeldFile::open(ansi(path).c_str());
    ASSERT_TRUE(held) << c.name;
    const std::string t = c.target ? ansi(*c.target) : std::string();
    EXPECT_EQ(zip::Unzip(0, 0, *held, c.target ? t.c_str() : nullptr), c.result) << c.name;
  }
}

// ---- the self update ----

// Runs a copy of the self-updating driver as "updater.exe" in a run folder.
class SelfUpdate : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    dir.resize(dir.find_last_of(L'\\'));
    driver_ = read_file(dir + L"\\self_update_driver.exe").value_or("");
    ASSERT_FALSE(driver_.empty()) << "self_update_driver.exe beside the test";
    run_ = root_ + L"\\run dir";
    ASSERT_TRUE(CreateDirectoryW(run_.c_str(), nullptr));
    exe_ = run_ + L"\\updater.exe";
    write_file(exe_, driver_);
    archive_ = root_ + L"\\vrnt.zip";
  }

  // Runs the copy with `args`; its exit code, or nothing when it did not end
  // within a generous bound.
  std::optional<DWORD> run(const std::wstring& args) {
    std::wstring command = L"\"" + exe_ + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        run_.c_str(), &si, &pi))
      return std::nullopt;
    CloseHandle(pi.hThread);
    std::optional<DWORD> code;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
      DWORD c = 0;
      GetExitCodeProcess(pi.hProcess, &c);
      code = c;
    } else {
      TerminateProcess(pi.hProcess, 99);
    }
    CloseHandle(pi.hProcess);
    return code;
  }
  std::optional<DWORD> unzip(const std::vector<Entry>& entries) {
    write_file(archive_, ziptest::build(entries));
    return run(L"unzip \"" + archive_ + L"\" \"" + run_ + L"\"");
  }
  std::wstring aside(const wchar_t* suffix = L".old") const { return exe_ + suffix; }

  std::string driver_;  // the bytes of the program that runs
  std::wstring run_, exe_, archive_;
};

TEST_F(SelfUpdate, AnEntryForTheRunningExecutableSetsItAsideAndTakesItsPlace) {
  // The new executable is the driver with bytes appended, so that it still
  // runs and its start can be tried afterwards.
  const std::string renewed = driver_ + "a newer updater";
  struct Case {
    const char* name;
    std::string entry;
    bool stale_aside;         // a read-only "updater.exe.old" of an earlier run lies there
    bool stale_aside_in_use;  // ... and cannot be removed: the next name is taken
  };
  const Case cases[] = {
      {"its own name", "updater.exe", false, false},
      {"another letter case", "UPDATER.Exe", false, false},
      {"through a folder and back", "sub/../updater.exe", false, false},
      {"a stale aside file is removed", "updater.exe", true, false},
      {"a stale aside file in use", "updater.exe", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(exe_, driver_);
    for (const wchar_t* s : {L".old", L".old2"}) {
      SetFileAttributesW(aside(s).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(aside(s).c_str());
    }
    std::unique_ptr<OtherOpening> in_use;
    if (c.stale_aside) {
      write_file(aside(), "stale");
      SetFileAttributesW(aside().c_str(), FILE_ATTRIBUTE_READONLY);
      if (c.stale_aside_in_use)
        in_use = std::make_unique<OtherOpening>(aside(), GENERIC_READ, FILE_SHARE_READ);
    }

    EXPECT_EQ(unzip({Entry{"readme.txt", "before"}, Entry{c.entry, renewed},
                     Entry{"after.txt", "after"}}),
              11u)
        << listing(run_);
    EXPECT_TRUE(read_file(exe_) == renewed) << "the new executable is in place";
    const std::wstring old = c.stale_aside_in_use ? aside(L".old2") : aside();
    EXPECT_TRUE(read_file(old) == driver_) << "the running one is set aside: " << listing(run_);
    if (c.stale_aside_in_use) {
      EXPECT_EQ(read_file(aside()), "stale");
    }
    EXPECT_EQ(read_file(run_ + L"\\after.txt"), "after") << "the entries after it follow";
    in_use.reset();

    // The next start of the new executable removes what was set aside.
    EXPECT_EQ(run(L"start"), 0u);
    EXPECT_FALSE(exists(aside())) << listing(run_);
    EXPECT_FALSE(exists(aside(L".old2"))) << listing(run_);
    EXPECT_TRUE(read_file(exe_) == renewed);
  }
}

TEST_F(SelfUpdate, AFailingEntryLeavesTheRunningExecutableInPlace) {
  const std::string renewed = driver_ + "a newer updater";
  Entry bad_crc{"updater.exe", renewed};
  bad_crc.crc_delta = 1;
  EXPECT_EQ(unzip({Entry{"readme.txt", "before"}, bad_crc, Entry{"after.txt", "after"}}), 10u);
  EXPECT_TRUE(read_file(exe_) == driver_) << listing(run_);
  EXPECT_FALSE(exists(aside())) << listing(run_);
  EXPECT_FALSE(exists(run_ + L"\\after.txt"));

  // Every name it could be set aside under is held by someone: the entry
  // fails and the running executable keeps its name.
  std::vector<std::unique_ptr<OtherOpening>> held;
  for (int n = 1; n <= 9; ++n) {
    const std::wstring name = n == 1 ? aside() : aside((L".old" + std::to_wstring(n)).c_str());
    write_file(name, "held");
    held.push_back(std::make_unique<OtherOpening>(name, GENERIC_READ, FILE_SHARE_READ));
  }
  EXPECT_EQ(unzip({Entry{"updater.exe", renewed}, Entry{"after.txt", "after"}}), 10u);
  EXPECT_TRUE(read_file(exe_) == driver_) << listing(run_);
  EXPECT_FALSE(exists(run_ + L"\\after.txt"));
}

// The boot-time renames that the system holds, as (from, to) pairs.
std::vector<std::pair<std::wstring, std::wstring>> pending_renames() {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return out;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) ==
          ERROR_SUCCESS &&
      size > 0) {
    std::wstring data(size / sizeof(wchar_t) + 2, L'\0');
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                     reinterpret_cast<BYTE*>(data.data()), &size);
    std::vector<std::wstring> strings;
    for (size_t at = 0; at < size / sizeof(wchar_t);) {
      std::wstring s(data.c_str() + at);
      at += s.size() + 1;
      strings.push_back(s);
    }
    for (size_t i = 0; i + 1 < strings.size(); i += 2) out.emplace_back(strings[i], strings[i + 1]);
  }
  RegCloseKey(key);
  return out;
}

bool ends_with_case_blind(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() &&
         CompareStringOrdinal(text.c_str() + text.size() - tail.size(),
                              static_cast<int>(tail.size()), tail.c_str(),
                              static_cast<int>(tail.size()), TRUE) == CSTR_EQUAL;
}

TEST_F(SelfUpdate, TheStartRemovesWhatAnEarlierRunSetAside) {
  write_file(aside(), "old");
  SetFileAttributesW(aside().c_str(), FILE_ATTRIBUTE_READONLY);
  write_file(aside(L".old4"), "older");
  write_file(aside(L".old3"), "in use");
  // Not ours: another program's aside file, and names that only look alike.
  const std::wstring keep[] = {run_ + L"\\Voranto.exe.old", aside(L".older"), aside(L".old10"),
                               run_ + L"\\updater.old"};
  for (const std::wstring& k : keep) write_file(k, "keep");
  {
    // One that cannot be removed now is left to the next reboot.
    OtherOpening in_use(aside(L".old3"), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(in_use.ok());
    EXPECT_EQ(run(L"start"), 0u);
  }
  EXPECT_FALSE(exists(aside())) << listing(run_);
  EXPECT_FALSE(exists(aside(L".old4"))) << listing(run_);
  for (const std::wstring& k : keep) EXPECT_TRUE(exists(k)) << ansi(k);
  EXPECT_TRUE(exists(aside(L".old3")));
  bool scheduled = false;
  for (const auto& [from, to] : pending_renames())
    if (ends_with_case_blind(from, L"\\updater.exe.old3") && to.empty() &&
        from.find(L"vrnt-held-") != std::wstring::npos)
      scheduled = true;
  EXPECT_TRUE(scheduled) << "a delete at the next reboot";
}

}  // namespace
