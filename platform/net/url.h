// Parsing of task addresses and the automatic renaming of an existing target.
// Pure functions over texts, so that their tables are tested without a network.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace net {

enum class Scheme { http, ftp, mms, mmst, rtsp };

struct Url {
  Scheme scheme = Scheme::http;
  std::string host;
  uint16_t port = 0;
  std::string path;  // from the first "/" after the host on
};

// Splits "scheme://host[:port]/path". The scheme is one of http, ftp, mms,
// mmst, rtsp in any letter case; without a port each takes its default (80,
// 21, 1755, 1755, 554). Nothing for another scheme, an empty host, no "/"
// after the host, or a port that is not a number from 1 to 65535.
std::optional<Url> parse_url(std::string_view text);

// The address that a redirect's Location names, seen from `base`: an absolute
// http address, a path from the root ("/x") or a path relative to the base's
// folder. Nothing when it names another scheme or cannot be parsed.
std::optional<Url> resolve_location(const Url& base, std::string_view location);

// "http://host[:port]/path" again (the port only when it is not 80).
std::string format_url(const Url& url);

// The next name to try after `path` when the target exists: the file name
// splits at its first "." into base and extension; a base that ends in "(n)"
// with one or two digits counts n up, any other base gets "(1)". Nothing when
// the counter would pass 99 or the new path would be 260 characters or longer.
std::optional<std::string> next_rename_candidate(const std::string& path);

// The first candidate after `path` for which `exists` is false, trying at
// most 99; nothing when none is free.
std::optional<std::string> find_free_name(const std::string& path,
                                          const std::function<bool(const std::string&)>& exists);

}  // namespace net
