// The unzip operation: extracts an archive's entries into a directory.
//
// Each file is written to a temporary file beside its target and moved over
// the target only once it is complete and its CRC-32 matches, so an
// interrupted or refused entry never leaves a half-written file behind. The
// running program's own executable cannot be written over; it is renamed
// aside first, and put back when its replacement cannot be moved in.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/held_file.h"
#include "platform/text.h"
#include "platform/runtime/runtime.h"
#include "platform/zip/entry_name.h"
#include "platform/zip/file_source.h"
#include "platform/zip/reader.h"
#include "platform/zip/self_update.h"
#include "platform/zip/zip.h"

namespace zip {

namespace {

constexpr size_t kWriteBuffer = 1024 * 1024;
// How long a target still held by an ending program is retried.
constexpr ULONGLONG kLockedRetryMs = 2000;
constexpr DWORD kLockedPollMs = 50;

bool is_directory(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates `path` and its missing parents; true when it is a directory after.
// (The shell's own call for this costs milliseconds a folder under Wine,
// which an archive of many folders feels.)
bool make_directories(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return is_directory(path);
  if (error != ERROR_PATH_NOT_FOUND) return is_directory(path);
  size_t slash = path.find_last_of(L"\\/");
  // A drive or share root that does not exist cannot be made.
  if (slash == std::wstring::npos || slash == 0 || path[slash - 1] == L':' ||
      path[slash - 1] == L'\\')
    return false;
  if (!make_directories(path.substr(0, slash))) return false;
  return CreateDirectoryW(path.c_str(), nullptr) || is_directory(path);
}

// The entry's name as a relative path with backslashes; nothing when it
// cannot be decoded or is refused by relative_entry_path.
std::optional<std::wstring> relative_path(const EntryInfo& entry) {
  auto name = platform::to_wide_strict(entry.name, entry.utf8 ? CP_UTF8 : CP_ACP);
  if (!name) return std::nullopt;
  return relative_entry_path(*name);
}

std::optional<FILETIME> entry_time(const EntryInfo& entry) {
  FILETIME ft;
  if (entry.unix_mtime) {
    int64_t t = (*entry.unix_mtime + 11644473600LL) * 10000000LL;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
    return ft;
  }
  FILETIME local;
  if (!DosDateTimeToFileTime(entry.dos_date, entry.dos_time, &local)) return std::nullopt;
  if (!LocalFileTimeToFileTime(&local, &ft)) return std::nullopt;
  return ft;
}

bool is_lock_error(DWORD e) {
  return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}

// A temporary file beside `target`, deleted again unless it was kept.
class TempFile {
 public:
  ~TempFile() {
    file_.reset();
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  bool create(const std::wstring& directory) {
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      wchar_t suffix[40];
      wsprintfW(suffix, L"\\~vrnt%lx-%lx.tmp", GetCurrentProcessId(),
                static_cast<unsigned long>(InterlockedIncrement(&counter)));
      std::wstring path = directory + suffix;
      file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file_) {
        path_ = std::move(path);
        return true;
      }
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    }
    return false;
  }
  HANDLE handle() const { return file_.get(); }
  bool close() {
    HANDLE h = file_.release();
    return CloseHandle(h) != 0;
  }
  const std::wstring& path() const { return path_; }
  void kept() { path_.clear(); }

 private:
  platform::unique_handle file_;
  std::wstring path_;
};

// Moves the finished temporary file over `target`, which may be read-only or,
// for a moment, still held by a program that is ending. The target's
// attributes are looked at only when the move fails, since each look costs a
// directory search under Wine.
bool move_over(TempFile& temp, const std::wstring& target) {
  ULONGLONG deadline = GetTickCount64() + kLockedRetryMs;
  bool cleared = false;
  for (;;) {
    if (MoveFileExW(temp.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      temp.kept();
      return true;
    }
    DWORD error = GetLastError();
    if (!is_lock_error(error)) return false;
    DWORD a = GetFileAttributesW(target.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (!cleared && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      cleared = true;
      continue;
    }
    if (GetTickCount64() >= deadline) return false;
    Sleep(kLockedPollMs);
  }
}

// Moves the finished temporary file over the running program's own
// executable `target`: the running file goes aside and the new one takes its
// name. When the new one cannot be moved in, the old one is put back, so the
// program is never left without its executable.
bool replace_own_executable(TempFile& temp, const std::wstring& target) {
  const std::optional<std::wstring> aside = self::set_aside();
  if (!aside) return false;
  if (MoveFileExW(temp.path().c_str(), target.c_str(), 0)) {
    temp.kept();
    return true;
  }
  MoveFileExW(aside->c_str(), target.c_str(), 0);
  return false;
}

class Extractor {
 public:
  Extractor(Reader& reader, std::wstring base) : reader_(reader), base_(std::move(base)) {}

  // Extracts the reader's current entry; false when it is refused or cannot
  // be written.
  bool extract() {
    const EntryInfo& entry = reader_.entry_info();
    auto relative = relative_path(entry);
    if (!relative) return false;
    // A trailing backslash is judged on the decoded name: in the ANSI code
    // page its byte can also be the second byte of a character.
    bool directory = entry.directory || relative->back() == L'\\';
    std::wstring path = base_ + *relative;
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    if (directory) return make_directories(path);

    size_t slash = path.rfind(L'\\');
    std::wstring parent = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
    if (parent != made_parent_) {
      if (!make_directories(parent)) return false;
      made_parent_ = parent;
    }
    if (reader_.open_entry() != Status::ok) return false;

    TempFile temp;
    if (!temp.create(parent)) {
      reader_.close_entry();
      return false;
    }
    if (!copy_data(temp.handle())) {
      reader_.close_entry();
      return false;
    }
    if (reader_.close_entry() != Status::ok) return false;
    if (auto ft = entry_time(entry)) SetFileTime(temp.handle(), nullptr, &*ft, &*ft);
    if (!temp.close()) return false;
    if (self::is_own_executable(path)) return replace_own_executable(temp, path);
    return move_over(temp, path);
  }

 private:
  bool copy_data(HANDLE file) {
    if (buffer_.empty()) buffer_.resize(kWriteBuffer);
    for (;;) {
      size_t got = 0;
      if (reader_.read_entry(buffer_, got) != Status::ok) return false;
      if (got == 0) return true;
      DWORD written = 0;
      if (!WriteFile(file, buffer_.data(), static_cast<DWORD>(got), &written, nullptr) ||
          written != got)
        return false;
    }
  }

  Reader& reader_;
  std::wstring base_;
  std::wstring made_parent_;
  std::vector<uint8_t> buffer_;
};

bool begins_with_local_header(ByteSource& source) {
  uint8_t head[4];
  auto got = source.read_at(0, head);
  return got && *got == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4;
}

}  // namespace

int32_t Unzip(uint32_t window, uint32_t control, const platform::HeldFile& archive,
              const char* target) {
  if (target == nullptr || *target == '\0') return -1;
  auto wide_target = platform::to_wide_strict(target, CP_ACP);
  if (!wide_target) return -1;

  FileSource source(archive);
  if (!begins_with_local_header(source)) return 0;
  Reader reader(source);
  if (reader.open() != Status::ok) return 0;

  if (!make_directories(*wide_target)) return 0;
  std::wstring base = *wide_target;
  if (base.back() != L'\\') base += L'\\';

  Extractor extractor(reader, base);
  Status s = reader.first_entry();
  for (; s == Status::ok; s = reader.next_entry()) {
    if (!extractor.extract()) return 0;
    rt::raise_control_event(window, control, 0);
  }
  return s == Status::end_of_list ? 1 : 0;
}

int32_t Unzip(uint32_t window, uint32_t control, const char* archive, const char* target) {
  if (archive == nullptr || *archive == '\0' || target == nullptr || *target == '\0') return -1;
  auto wide_archive = platform::to_wide_strict(archive, CP_ACP);
  if (!wide_archive || !platform::to_wide_strict(target, CP_ACP)) return -1;

  DWORD a = GetFileAttributesW(wide_archive->c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  const std::unique_ptr<platform::HeldFile> held = platform::HeldFile::open(archive);
  if (!held) return 0;
  return Unzip(window, control, *held, target);
}

}  // namespace zip
