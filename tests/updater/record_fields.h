// The task parameter record's fields, as init_globals leaves them and as
// starting the download leaves them: one table for both cases.
#pragma once

#include <cstdint>

#include "platform/net/download.h"
#include "updater/handlers.h"

namespace record_fields {

struct Number {
  const char* name;
  int64_t (*read)(const net::TaskParam&);
  int64_t initial;
  int64_t for_download;
};
#define RECORD_NUMBER(field, initial, for_download)                                           \
  Number {                                                                                    \
#field, [](const net::TaskParam& r) -> int64_t { return r.field; }, initial, for_download \
  }
inline const Number kNumbers[] = {
    RECORD_NUMBER(kind_flags, 1, 4096),
    RECORD_NUMBER(connections, 1, 1),
    RECORD_NUMBER(speed_limit, 0, 0),
    RECORD_NUMBER(connect_timeout_ms, 20000, 5000),
    RECORD_NUMBER(send_timeout_ms, 20000, 5000),
    RECORD_NUMBER(receive_timeout_ms, 20000, 10000),
    RECORD_NUMBER(stop_wait_ms, 1000, 1000),
    RECORD_NUMBER(receive_block, 20480, 10240),
    RECORD_NUMBER(upload_block, 1024, 1024),
    RECORD_NUMBER(ftp_transfer_type, 1, 1),
};
#undef RECORD_NUMBER

// The texts that starting the download leaves alone; source_url and
// local_path start empty and are checked where they are set.
struct Text {
  const char* name;
  char* (*read)(const net::TaskParam&);
  const char* value;
};
#define RECORD_TEXT(field, value)                                  \
  Text {                                                           \
#field, [](const net::TaskParam& r) { return r.field; }, value \
  }
inline const Text kTexts[] = {
    RECORD_TEXT(ftp_user, "anonymous"),
    RECORD_TEXT(ftp_password, net::kDefaultFtpPassword),
    RECORD_TEXT(upload_rename_to, ""),
    RECORD_TEXT(binary_extensions, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm"),
};
#undef RECORD_TEXT

// The pointers that are null in both, but for the event callback that the
// download gets.
struct Pointer {
  const char* name;
  const void* (*read)(const net::TaskParam&);
  const void* for_download;
};
#define RECORD_POINTER(field, for_download)                                                      \
  Pointer {                                                                                      \
#field,                                                                                      \
        [](const net::TaskParam& r) { return (const void*)(r.field); },                          \
                                                                     (const void*)(for_download) \
  }
inline const Pointer kPointers[] = {
    RECORD_POINTER(log_callback, nullptr),
    RECORD_POINTER(event_callback, &updater::download_event_thunk),
    RECORD_POINTER(proxy, nullptr),
    RECORD_POINTER(referer, nullptr),
};
#undef RECORD_POINTER

}  // namespace record_fields
