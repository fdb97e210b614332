// Task addresses and rename candidates.
#include "platform/net/url.h"

#include <cctype>

namespace net {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

struct SchemeInfo {
  const char* name;
  Scheme scheme;
  uint16_t port;
};
constexpr SchemeInfo kSchemes[] = {
    {"http", Scheme::http, 80},   {"ftp", Scheme::ftp, 21},    {"mms", Scheme::mms, 1755},
    {"mmst", Scheme::mmst, 1755}, {"rtsp", Scheme::rtsp, 554},
};

// True when `location` begins with a scheme and its ":" (a letter, then
// letters, digits, "+", "-" or "."), before any "/", "?" or "#": only then
// does it name an address of its own. A "://" further on, in a query say, is
// part of a relative reference.
// (ASCII only: a GBK byte is no letter, whatever the C library's locale.)
bool has_scheme(std::string_view location) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (location.empty() || !letter(location[0])) return false;
  for (size_t i = 1; i < location.size(); ++i) {
    const char c = location[i];
    if (c == ':') return true;
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  const size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  const SchemeInfo* info = nullptr;
  for (const auto& s : kSchemes) {
    if (iequals(text.substr(0, sep), s.name)) info = &s;
  }
  if (!info) return std::nullopt;

  std::string_view rest = text.substr(sep + 3);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = rest.substr(0, slash);

  Url url;
  url.scheme = info->scheme;
  url.port = info->port;
  url.path = std::string(rest.substr(slash));
  const size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    // Five digits reach at most 99999, so the sum below cannot overflow 32 bits; the range check
    // after the loop then rejects 0 and 65536 to 99999.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    uint32_t port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    url.port = static_cast<uint16_t>(port);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  url.host = std::string(authority);
  return url;
}

std::optional<Url> resolve_location(const Url& base, std::string_view location) {
  if (has_scheme(location)) {
    auto url = parse_url(location);
    if (!url || url->scheme != Scheme::http) return std::nullopt;
    return url;
  }
  if (location.empty()) return std::nullopt;
  Url url = base;
  if (location.front() == '/') {
    url.path = std::string(location);
  } else {
    const std::string folder = base.path.substr(0, base.path.rfind('/') + 1);
    url.path = folder + std::string(location);
  }
  return url;
}

std::string format_url(const Url& url) {
  std::string out = "http://" + url.host;
  if (url.port != 80) out += ":" + std::to_string(url.port);
  return out + url.path;
}

std::optional<std::string> next_rename_candidate(const std::string& path) {
  const size_t name_at =
      path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/") + 1;
  const std::string folder = path.substr(0, name_at);
  const std::string name = path.substr(name_at);
  const size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);

  // A base that already ends in "(n)" or "(nn)" counts on from n.
  int counter = 0;
  size_t open = std::string::npos;
  if (base.size() >= 3 && base.back() == ')') {
    const size_t p = base.rfind('(');
    const size_t digits = p == std::string::npos ? 0 : base.size() - p - 2;
    if (p != std::string::npos && (digits == 1 || digits == 2)) {
      bool all_digits = true;
      for (size_t i = p + 1; i + 1 < base.size(); ++i) {
        if (base[i] < '0' || base[i] > '9') all_digits = false;
      }
      if (all_digits) {
        counter = std::stoi(base.substr(p + 1, digits));
        open = p;
      }
    }
  }
  if (counter + 1 > 99) return std::nullopt;
  if (open != std::string::npos) base.erase(open);
  std::string candidate = folder + base + "(" + std::to_string(counter + 1) + ")" + ext;
  if (candidate.size() >= 260) return std::nullopt;
  return candidate;
}

std::optional<std::string> find_free_name(const std::string& path,
                                          const std::function<bool(const std::string&)>& exists) {
  std::string current = path;
  for (int tries = 0; tries < 99; ++tries) {
    auto next = next_rename_candidate(current);
    if (!next) return std::nullopt;
    if (!exists(*next)) return next;
    // Each candidate seeds the next, so the counter climbs by one per try: a(1), a(2) and so on.
    // The original path itself is never passed to exists.
    current = *next;
  }
  return std::nullopt;
}

}  // namespace net
