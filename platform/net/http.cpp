// connection_thread for HTTP: the requests on WinHTTP, the checks of the reply
// that WinHTTP leaves to us, the target file and the body.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/net/task.h"
#include "platform/text.h"

namespace net::detail {

namespace {

// Downloads one file over HTTP for a task and resumes it after broken transfers.
// run_http_connection builds an HttpConnection, whose transfer loop calls attempt until the work
// is done, fails or is stopped; attempt sends a GET, reply checks the header, and body copies
// bytes to the target. The target is created on the first usable 200 reply, and later attempts ask
// only for the bytes after position_. Events are queued on the task for its control thread, except
// the question about an existing file, which is asked directly. The received count and end value
// are atomics that other threads read.
constexpr int32_t kReceiveBuffer = 20480;
constexpr size_t kMaxReplyHeader = 4097;
constexpr int kMaxRedirects = 10;
constexpr int64_t kLargestFile = 0x7FFFFFFF;

// How a WinHTTP handle is given back, for platform::unique_resource.
void close_internet(HINTERNET h) { WinHttpCloseHandle(h); }

// A header of the reply as text; nothing when the reply has none.
std::optional<std::wstring> query_text(HINTERNET request, DWORD info) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
  std::wstring out(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, out.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  out.resize(bytes / sizeof(wchar_t));
  return out;
}

// A whole decimal number with nothing around it but blanks.
std::optional<int64_t> parse_number(const std::wstring& text) {
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == L' ' || text[i] == L'\t')) ++i;
  while (end > i && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
  // Eighteen digits always fit in int64_t, so the loop below needs no overflow check. Blank or
  // empty text is no number.
  if (i == end || end - i > 18) return std::nullopt;
  int64_t v = 0;
  for (; i < end; ++i) {
    // A sign fails here too, so the result is never negative.
    if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
    v = v * 10 + (text[i] - L'0');
  }
  return v;
}

// The first position of "bytes FIRST-LAST/TOTAL".
std::optional<int64_t> content_range_start(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  if (text.compare(i, 5, L"bytes") != 0) return std::nullopt;
  i += 5;
  const size_t dash = text.find(L'-', i);
  if (dash == std::wstring::npos) return std::nullopt;
  return parse_number(text.substr(i, dash - i));
}

bool file_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file name that a reply suggests in Content-Disposition's filename=, or
// else the last part of the URL's path; never one that names a folder.
std::string suggested_name(HINTERNET request, const Url& url) {
  std::string name;
  if (auto cd = query_text(request, WINHTTP_QUERY_CONTENT_DISPOSITION)) {
    const std::string text = platform::from_wide(*cd);
    const size_t at = text.find("filename=");
    if (at != std::string::npos) {
      name = text.substr(at + 9);
      const size_t semi = name.find(';');
      if (semi != std::string::npos) name.erase(semi);
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    }
  }
  if (name.empty()) {
    std::string path = url.path.substr(0, url.path.find_first_of("?#"));
    name = path.substr(path.rfind('/') + 1);
  }
  if (name == "." || name == ".." || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
    name.clear();
  return name;
}

// How one connection's work ended.
enum class Outcome { done, failed };

class HttpConnection {
 public:
  // Holds references only; the thread's ConnectionStart keeps the task, and with it the
  // connection, alive until the run is over.
  HttpConnection(Task& task, Connection& connection) : t_(task), c_(connection) {}

  // Brackets the transfer with a started event and one closing event. A stopped transfer counts as
  // done, so it closes with event_connection_ended and the bytes reached so far.
  void run() {
    t_.post(event_connection_started, id(), 0, 0);
    const Outcome outcome = transfer();
    // The last connection asks for the task's end before its own last event.
    t_.post(outcome == Outcome::done ? event_connection_ended : event_connection_failed, id(),
            static_cast<int32_t>(position_), 0);
  }

 private:
  int32_t id() const { return c_.id(); }
  // Either the whole task or this connection alone can be told to stop.
  bool stopped() const { return t_.stopping() || c_.stop.load(); }

  // One attempt's result.
  enum class Step {
    retry,     // failed before or during the transfer: try again after the pause
    redirect,  // follow url_ anew
    done,
    failed,  // ends the connection with an error, no retry
  };

  Outcome transfer() {
    if (!open_session()) return Outcome::failed;
    url_ = t_.url;
    int redirects = 0;
    int32_t retries = 0;
    for (;;) {
      if (stopped()) return Outcome::done;
      const Step step = attempt();
      switch (step) {
        case Step::done:
          return Outcome::done;
        case Step::failed:
          return Outcome::failed;
        case Step::redirect:
          if (++redirects > kMaxRedirects) {
            t_.log(id(), "too many redirects", format_url(url_), log_error);
            return Outcome::failed;
          }
          continue;
        case Step::retry:
          if (stopped()) return Outcome::done;
          if (retries >= retry_policy().max_retries.load()) {
            t_.log(id(), "no retries left", "", log_error);
            return Outcome::failed;
          }
          ++retries;
          if (t_.wait_stop(static_cast<DWORD>(std::max(0, retry_policy().pause_ms.load()))))
            return Outcome::done;
          continue;
      }
    }
  }

  bool open_session() {
    const auto& cfg = t_.cfg;
    if (!cfg.proxy.empty()) {
      std::string proxy = cfg.proxy;
      if (proxy.find(':') == std::string::npos) proxy += ":80";
      session_.reset(WinHttpOpen(L"VorantoNet/1.0", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                 platform::to_wide(proxy).c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
    } else {
      session_.reset(WinHttpOpen(L"VorantoNet/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session_) {
      t_.log(id(), "cannot open an HTTP session", "", log_error);
      return false;
    }
    // Redirects are ours to follow, so that they are counted.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(session_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    const int connect = std::max(cfg.connect_timeout_ms, 10);
    const int send = cfg.send_timeout_ms <= 0 ? -1 : std::max(cfg.send_timeout_ms, 10);
    const int receive = std::max(cfg.receive_timeout_ms, 10);
    WinHttpSetTimeouts(session_.get(), 0, connect, send, receive);
    return true;
  }

  std::wstring request_headers() const {
    std::wstring h;
    if (t_.cfg.proxy.empty()) {
      std::string referer;
      if (t_.cfg.referer_given) {
        referer = t_.cfg.referer;
      } else {
        referer = t_.cfg.source_url.substr(0, t_.cfg.source_url.rfind('/'));
      }
      h += L"Referer: " + platform::to_wide(referer) + L"\r\n";
    }
    if (have_file_) h += L"Range: bytes=" + std::to_wstring(position_) + L"-\r\n";
    return h;
  }

  Step attempt() {
    t_.log(id(), "GET", format_url(url_), log_info);
    platform::unique_resource<HINTERNET, close_internet> connect(
        WinHttpConnect(session_.get(), platform::to_wide(url_.host).c_str(), url_.port, 0));
    if (!connect) return Step::retry;
    static const wchar_t* kAccept[] = {L"*/*", nullptr};
    platform::unique_resource<HINTERNET, close_internet> request(
        WinHttpOpenRequest(connect.get(), L"GET", platform::to_wide(url_.path).c_str(), nullptr,
                           WINHTTP_NO_REFERER, kAccept, 0));
    if (!request) return Step::retry;
    const std::wstring headers = request_headers();
    if (!WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      t_.log(id(), "request not sent", std::to_string(GetLastError()), log_warning);
      return Step::retry;
    }
    if (!WinHttpReceiveResponse(request.get(), nullptr)) {
      const DWORD error = GetLastError();
      t_.log(id(), "no reply", std::to_string(error), log_warning);
      if (error == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW) return Step::failed;
      return Step::retry;
    }
    if (stopped()) return Step::done;
    return reply(request.get());
  }

  Step reply(HINTERNET request) {
    // The whole reply header, status line and closing empty line included.
    auto raw = query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    if (!raw || raw->size() > kMaxReplyHeader) {
      t_.log(id(), "reply header too long", std::to_string(raw ? raw->size() : 0), log_error);
      return Step::failed;
    }
    t_.log(id(), "reply (" + std::to_string(raw->size()) + " bytes)",
           platform::from_wide(raw->substr(0, raw->find(L"\r\n"))), log_info);
    auto version = query_text(request, WINHTTP_QUERY_VERSION);
    if (!version || (*version != L"HTTP/1.1" && *version != L"HTTP/1.0")) return Step::failed;
    auto status_text = query_text(request, WINHTTP_QUERY_STATUS_CODE);
    const int64_t status = status_text ? parse_number(*status_text).value_or(0) : 0;

    if (status == 301 || status == 302) {
      auto location = query_text(request, WINHTTP_QUERY_LOCATION);
      if (!location) return Step::failed;
      auto next = resolve_location(url_, platform::from_wide(*location));
      if (!next) return Step::failed;
      url_ = *next;
      return Step::redirect;
    }

    if (!have_file_) {
      if (status != 200) return Step::failed;
      // A chunked body has no length to create the target with.
      auto coding = query_text(request, WINHTTP_QUERY_TRANSFER_ENCODING);
      auto length_text = query_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
      auto length = length_text && !coding ? parse_number(*length_text) : std::nullopt;
      if (!length) {
        t_.end_value.store(-1);
        return Step::failed;
      }
      if (*length <= 0 || *length > kLargestFile) {
        t_.log(id(), "unusable length", platform::from_wide(*length_text), log_error);
        return Step::failed;
      }
      total_ = *length;
      t_.end_value.store(static_cast<int32_t>(total_));
      if (!create_target(request)) return Step::failed;
      t_.post(event_segment_begun, id(), 0, static_cast<int32_t>(total_));
      t_.post(event_total_size, id(), static_cast<int32_t>(total_), 0);
    } else {
      // Only the rest, from where the file stands, continues it.
      auto range = query_text(request, WINHTTP_QUERY_CONTENT_RANGE);
      auto start = range ? content_range_start(*range) : std::nullopt;
      if (status != 206 || !start || *start != position_) {
        t_.log(id(), "resume refused", std::to_string(status), log_error);
        return Step::failed;
      }
      t_.post(event_segment_begun, id(), static_cast<int32_t>(position_),
              static_cast<int32_t>(total_));
    }
    return body(request);
  }

  bool create_target(HINTERNET request) {
    std::string target = t_.cfg.local_path;
    if (!target.empty() && target.back() == '\\') {
      const std::string name = suggested_name(request, url_);
      if (name.empty()) return false;
      target += name;
    }
    if (target.empty() || target.size() >= MAX_PATH) return false;

    DWORD disposition = CREATE_NEW;
    platform::unique_handle probe(CreateFileA(
        target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (probe) {
      LARGE_INTEGER size{};
      GetFileSizeEx(probe.get(), &size);
      // Closed before the program is asked, which may remove the file.
      probe.reset();
      const int32_t existing = static_cast<int32_t>(std::min<int64_t>(size.QuadPart, kLargestFile));
      const int32_t answer =
          t_.raise_direct(event_file_exists, id(), existing, static_cast<int32_t>(total_));
      if (answer == file_exists_free_name) {
        auto free_name = find_free_name(target, file_exists);
        if (!free_name) {
          t_.log(id(), "no free name", target, log_error);
          return false;
        }
        target = *free_name;
      } else if (answer == file_exists_replace) {
        disposition = CREATE_ALWAYS;
      } else {
        return false;
      }
    }

    platform::unique_handle file(CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                             nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      t_.log(id(), "cannot create the target", target, log_error);
      return false;
    }
    LARGE_INTEGER end;
    end.QuadPart = total_;
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()) ||
        !SetFilePointerEx(file.get(), zero, nullptr, FILE_BEGIN)) {
      file.reset();
      DeleteFileA(target.c_str());
      t_.log(id(), "cannot size the target", target, log_error);
      return false;
    }
    {
      // A stopped task that has ended already no longer owns a file: the
      // program may have removed the old one, and a new one would stay.
      std::lock_guard<std::mutex> lock(t_.file_lock);
      if (!t_.file_closed) {
        t_.file = std::move(file);
        have_file_ = true;
        return true;
      }
    }
    file.reset();
    DeleteFileA(target.c_str());
    return false;
  }

  // Writes what arrived at the position reached. Nothing when it was
  // written; otherwise how the connection ends: failed when it cannot be
  // written, done when the task has ended meanwhile (its file is closed).
  std::optional<Step> write(DWORD got) {
    std::lock_guard<std::mutex> lock(t_.file_lock);
    if (t_.file_closed || !t_.file) return Step::done;
    LARGE_INTEGER at;
    at.QuadPart = position_;
    DWORD written = 0;
    if (!SetFilePointerEx(t_.file.get(), at, nullptr, FILE_BEGIN) ||
        !WriteFile(t_.file.get(), buffer_, got, &written, nullptr) || written != got) {
      t_.log(id(), "cannot write the target", std::to_string(GetLastError()), log_error);
      return Step::failed;
    }
    return std::nullopt;
  }

  Step body(HINTERNET request) {
    const int32_t block =
        t_.cfg.receive_block <= 0 ? kReceiveBuffer : std::min(t_.cfg.receive_block, kReceiveBuffer);
    while (position_ < total_) {
      if (stopped()) return Step::done;
      int32_t ask = static_cast<int32_t>(std::min<int64_t>(block, total_ - position_));
      const DWORD step_start = GetTickCount();
      if (t_.cfg.speed_limit > 0) {
        const int32_t running = std::max<int32_t>(1, t_.live_connections.load());
        ask = std::min(ask, std::max<int32_t>(1, t_.cfg.speed_limit / running));
      }
      // Waiting for whatever has arrived, and reading only that, keeps a
      // stalled server from holding back bytes that are already here.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) {
        t_.log(id(), "transfer broken", std::to_string(GetLastError()), log_warning);
        return Step::retry;
      }
      if (available == 0) {
        t_.log(id(), "closed before the end", std::to_string(position_), log_warning);
        return Step::retry;
      }
      ask = static_cast<int32_t>(std::min<DWORD>(static_cast<DWORD>(ask), available));
      DWORD got = 0;
      if (!WinHttpReadData(request, buffer_, static_cast<DWORD>(ask), &got)) {
        t_.log(id(), "transfer broken", std::to_string(GetLastError()), log_warning);
        return Step::retry;
      }
      if (got == 0) {
        t_.log(id(), "closed before the end", std::to_string(position_), log_warning);
        return Step::retry;
      }
      if (stopped()) return Step::done;
      if (const std::optional<Step> end = write(got)) return *end;
      position_ += got;
      t_.received.store(static_cast<int32_t>(position_));
      t_.post(event_data_received, id(), static_cast<int32_t>(got), 0);
      if (t_.cfg.speed_limit > 0) {
        const DWORD spent = GetTickCount() - step_start;
        if (spent < 1000 && t_.wait_stop(1000 - spent)) return Step::done;
      }
    }
    return Step::done;
  }

  Task& t_;
  Connection& c_;
  platform::unique_resource<HINTERNET, close_internet> session_;
  Url url_;
  bool have_file_ = false;
  // Taken from the first 200 reply and kept for all resumed attempts.
  int64_t total_ = 0;
  int64_t position_ = 0;
  // Sized to the largest block that body asks for.
  char buffer_[kReceiveBuffer];
};

}  // namespace

// The object holds a 20480-byte buffer, so it lives on the heap rather than the thread's stack.
void run_http_connection(Task& task, Connection& connection) {
  auto http = std::make_unique<HttpConnection>(task, connection);
  http->run();
}

}  // namespace net::detail
