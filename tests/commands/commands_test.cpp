// The run time's commands that need no process of their own: rounding, the
// settings reader and deleting files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "platform/runtime/owned_text.h"
#include "platform/runtime/runtime.h"

namespace {

using rt::OwnedText;

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    char name[MAX_PATH];
    GetTempFileNameA(base, "vcm", 0, name);
    // With 0 as its number, GetTempFileNameA creates an empty file to reserve the name; that file
    // has to go before a directory can take the same name.
    DeleteFileA(name);
    CreateDirectoryA(name, nullptr);
    path_ = name;
  }
  ~TempDir() {
    // RemoveDirectoryA removes only an empty directory, so the files go first. Resetting the
    // attributes lets a file that a test made read-only be deleted too; a file the test already
    // deleted just makes both calls fail.
    for (const std::string& f : files_) {
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(f.c_str());
    }
    RemoveDirectoryA(path_.c_str());
  }
  // Records the path for the destructor, whether or not the file gets created. A file made in the
  // directory without going through here would keep the directory from being removed.
  std::string file(const std::string& name) {
    files_.push_back(path_ + "\\" + name);
    return files_.back();
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string p = file(name);
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// True for a directory as well as a file, which the RemoveFile test relies on.
bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ---- RoundHalfAway ------------------------------------------------------------

TEST(RoundHalfAwayCommand, RoundsHalvesAwayFromZeroWithItsBias) {
  // Shares whose exact value is a half but whose double lands just below it.
  const double share_23_of_40 = 23.0 / 40.0 * 100.0;
  const double share_29_of_200 = 29.0 / 200.0 * 100.0;
  ASSERT_LT(share_23_of_40, 57.5);
  ASSERT_LT(share_29_of_200, 14.5);

  struct Case {
    double value;
    std::optional<int32_t> digits;
    double expected;
  } cases[] = {
      {0.0, 0, 0.0},
      {0.5, 0, 1.0},
      {-0.5, 0, -1.0},
      {share_23_of_40, 0, 58.0},
      {share_29_of_200, 0, 15.0},
      {2.4, 0, 2.0},
      {-2.4, 0, -2.0},
      {2.5, std::nullopt, 3.0},   // digits left out = 0
      {0.4999999999995, 0, 1.0},  // within the bias below the half
      {0.499999999998, 0, 0.0},   // further below the half than the bias
      {99.99, 0, 100.0},
      {1.005, 2, 1.01},  // 1.005 is stored below itself; the bias lifts it
      {1.234, 2, 1.23},
      {-1.235, 2, -1.24},
      {15.0, -1, 20.0},
      {14.9, -1, 10.0},
      {-25.0, -1, -30.0},
      {1234.5, -2, 1200.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " digits "
                                    << (c.digits ? std::to_string(*c.digits) : "left out"));
    EXPECT_DOUBLE_EQ(rt::RoundHalfAway(c.value, c.digits), c.expected);
  }
}

TEST(RoundHalfAwayCommand, ZeroKeepsItsSign) {
  // Needs signbit because -0.0 and 0.0 compare equal, so the table above could not tell them
  // apart.
  EXPECT_TRUE(std::signbit(rt::RoundHalfAway(-0.0, 0)));
  EXPECT_FALSE(std::signbit(rt::RoundHalfAway(0.0, 0)));
}

// ---- ReadIniText --------------------------------------------------------------

TEST(ReadIniTextCommand, FollowsTheSettingsRules) {
  TempDir dir;
  const std::string plain = dir.write("plain.ini",
                                      "[文件名]\r\n"
                                      "文件名称=沃兰托.exe\r\n"
                                      "空=\r\n"
                                      "blanks=  \r\n"
                                      "[other]\r\n"
                                      "name=Other.exe\r\n");
  const std::string long_value =
      dir.write("long.ini", "[s]\r\nk=" + std::string(10300, 'a') + "\r\n");
  std::string wide_chars;
  for (int i = 0; i < 6000; ++i) wide_chars += "文";
  const std::string long_gbk =
      dir.write("long-gbk.ini", "[s]\r\nk=" + wide_chars + "\r\nodd=a" + wide_chars + "\r\n");
  const std::string missing = dir.path() + "\\no-such.ini";

  struct Case {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    const char* fallback;
    std::optional<std::string> expected;  // nullopt: the null pointer of an empty text
  } cases[] = {
      {"no file", missing, "文件名", "文件名称", "Voranto.exe", "Voranto.exe"},
      {"no section", plain, "nothing", "文件名称", "Voranto.exe", "Voranto.exe"},
      {"no key", plain, "文件名", "nothing", "Voranto.exe", "Voranto.exe"},
      {"key of another section", plain, "文件名", "name", "Voranto.exe", "Voranto.exe"},
      {"GBK section, key and value", plain, "文件名", "文件名称", "Voranto.exe", "沃兰托.exe"},
      {"another section", plain, "other", "name", "Voranto.exe", "Other.exe"},
      {"empty value is not the default", plain, "文件名", "空", "Voranto.exe", std::nullopt},
      {"value of blanks is empty", plain, "文件名", "blanks", "Voranto.exe", std::nullopt},
      {"missing with no default", plain, "文件名", "nothing", nullptr, std::nullopt},
      {"the default as given", missing, "s", "k", "a b  ", "a b  "},
      {"long value cut", long_value, "s", "k", "Voranto.exe", std::string(10239, 'a')},
      // The cut ends on a whole character.
      {"long GBK value cut", long_gbk, "s", "k", "Voranto.exe", wide_chars.substr(0, 10238)},
      {"long GBK value cut, odd", long_gbk, "s", "odd", "Voranto.exe",
       "a" + wide_chars.substr(0, 10238)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedText got{rt::ReadIniText(c.file.c_str(), c.section, c.key, c.fallback)};
    if (c.expected) {
      ASSERT_NE(got.get(), nullptr);
      EXPECT_EQ(std::string(got.get()), *c.expected);
    } else {
      EXPECT_EQ(got.get(), nullptr) << "got \"" << got.get() << "\"";
    }
  }
}

TEST(ReadIniTextCommand, GivesANewTextEachCall) {
  TempDir dir;
  const std::string file = dir.write("a.ini", "[s]\r\nk=v\r\n");
  OwnedText a{rt::ReadIniText(file.c_str(), "s", "k", "d")};
  OwnedText b{rt::ReadIniText(file.c_str(), "s", "x", "d")};
  OwnedText c{rt::ReadIniText(file.c_str(), "s", "x", "d")};
  ASSERT_TRUE(a.get() && b.get() && c.get());
  EXPECT_STREQ(a.get(), "v");
  EXPECT_STREQ(b.get(), "d");
  EXPECT_NE(b.get(), c.get());
  EXPECT_FALSE(rt::is_constant_data(b.get()))
      << "the default must be a copy the caller can release";
}

// ---- RemoveFile ---------------------------------------------------------------

TEST(RemoveFileCommand, DeletesOnlyWhatCanBeDeleted) {
  TempDir dir;
  const std::string plain = dir.write("plain.txt", "x");
  EXPECT_TRUE(rt::RemoveFile(plain.c_str()));
  EXPECT_FALSE(exists(plain));

  EXPECT_FALSE(rt::RemoveFile((dir.path() + "\\missing.txt").c_str()));
  EXPECT_FALSE(rt::RemoveFile(nullptr));
  EXPECT_FALSE(rt::RemoveFile(dir.path().c_str())) << "a directory is not a file";
  EXPECT_TRUE(exists(dir.path()));

  const std::string read_only = dir.write("read-only.txt", "x");
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(rt::RemoveFile(read_only.c_str()));
  EXPECT_TRUE(exists(read_only));

  const std::string in_use = dir.write("in-use.txt", "x");
  // The handle shares reading and writing but not deletion, and that is what makes the delete fail
  // while it is open.
  HANDLE held = CreateFileA(in_use.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(rt::RemoveFile(in_use.c_str()));
  CloseHandle(held);
  EXPECT_TRUE(exists(in_use));
  EXPECT_TRUE(rt::RemoveFile(in_use.c_str())) << "deletable again once it is closed";
}

TEST(RemoveFileCommand, EvenReadOnlyClearsTheAttributeFirst) {
  TempDir dir;
  const std::string read_only = dir.write("vrnt.zip", "x");
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(rt::RemoveFile(read_only.c_str(), true));
  EXPECT_FALSE(exists(read_only));

  const std::string plain = dir.write("plain.txt", "x");
  EXPECT_TRUE(rt::RemoveFile(plain.c_str(), true));
  EXPECT_FALSE(rt::RemoveFile((dir.path() + "\\missing.txt").c_str(), true));
  EXPECT_FALSE(rt::RemoveFile(dir.path().c_str(), true)) << "a directory is not a file";
  EXPECT_TRUE(exists(dir.path()));

  // One that cannot go for another reason keeps its attribute.
  const std::string in_use = dir.write("in-use.zip", "x");
  SetFileAttributesA(in_use.c_str(), FILE_ATTRIBUTE_READONLY);
  HANDLE held = CreateFileA(in_use.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(rt::RemoveFile(in_use.c_str(), true));
  CloseHandle(held);
  EXPECT_TRUE(exists(in_use));
  EXPECT_NE(GetFileAttributesA(in_use.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(rt::RemoveFile(in_use.c_str(), true)) << "deletable once it is closed";
}

// ---- SystemDirectory, ExeFileName -----------------------------------------------

TEST(SystemDirectoryCommand, IsWhatTheSystemGives) {
  char expected[MAX_PATH];
  const UINT n = GetSystemDirectoryA(expected, MAX_PATH);
  ASSERT_GT(n, 0u);
  OwnedText dir{rt::SystemDirectory()};
  ASSERT_NE(dir.get(), nullptr);
  EXPECT_STREQ(dir.get(), expected);
  EXPECT_FALSE(rt::is_constant_data(dir.get()));
  // Where the system's own programs are, the kill command among them.
  EXPECT_NE(GetFileAttributesA((std::string(dir.get()) + "\\taskkill.exe").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

TEST(ExeFileNameCommand, IsTheExecutablesNameAlone) {
  OwnedText name{rt::ExeFileName()};
  ASSERT_NE(name.get(), nullptr);
  EXPECT_STREQ(name.get(), "test_commands.exe");
}

// ---- run_directory_path ---------------------------------------------------------

TEST(RunDirectoryPath, IsTheRunDirectoryABackslashAndTheName) {
  // The executable's own folder, found without the run time's help.
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::wstring folder(exe, n);
  folder.erase(folder.find_last_of(L'\\') + 1);
  char narrow[MAX_PATH * 2];
  ASSERT_GT(
      WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr),
      0);
  const std::string dir = narrow;

  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"vrnt.zip", dir + "vrnt.zip"},
      {"data\\login.ini", dir + "data\\login.ini"},
      {"", dir},  // the folder itself, as the extraction's target
      {nullptr, dir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    OwnedText path{rt::run_directory_path(c.name)};
    ASSERT_NE(path.get(), nullptr);
    EXPECT_EQ(std::string(path.get()), c.expected);
    EXPECT_FALSE(rt::is_constant_data(path.get()));
  }
}

}  // namespace
