// Addresses: the task address parser, the redirect resolver and the rename
// candidates, on any text. The input is "base\nlocation"; without a newline
// it is both the address and the location.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/url.h"
#include "tests/fuzz/contract.h"

namespace {

bool equal(const net::Url& a, const net::Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.path == b.path;
}

void check_parsed(const net::Url& url) {
  CHECK(!url.host.empty());
  CHECK(url.host.find('/') == std::string::npos && url.host.find(':') == std::string::npos);
  CHECK(url.port != 0);
  CHECK(!url.path.empty() && url.path[0] == '/');
  if (url.scheme == net::Scheme::http) {
    // An http address prints and parses back to itself.
    auto again = net::parse_url(net::format_url(url));
    CHECK(again && equal(*again, url));
  }
}

// The scheme test written out another way: up to the first of ":/?#" there
// is a letter and then letters, digits, "+", "-" or ".", and it is a ":".
bool names_a_scheme(std::string_view s) {
  size_t end = s.find_first_of(":/?#");
  if (end == std::string_view::npos || s[end] != ':' || end == 0) return false;
  auto alpha = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  if (!alpha(s[0])) return false;
  for (size_t i = 1; i < end; ++i) {
    char c = s[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t nl = text.find('\n');
  std::string_view base_text = nl == std::string_view::npos ? text : text.substr(0, nl);
  std::string_view location = nl == std::string_view::npos ? text : text.substr(nl + 1);

  auto url = net::parse_url(text);
  if (url) check_parsed(*url);

  net::Url base;
  base.host = "a.example";
  base.port = 8080;
  base.path = "/soft/vrnt.zip";
  if (auto b = net::parse_url(base_text); b && b->scheme == net::Scheme::http) base = *b;

  auto resolved = net::resolve_location(base, location);
  if (names_a_scheme(location)) {
    // An absolute address stands for itself, and only http is followed.
    auto own = net::parse_url(location);
    CHECK(resolved.has_value() == (own && own->scheme == net::Scheme::http));
    if (resolved) CHECK(equal(*resolved, *own));
  } else if (location.empty()) {
    CHECK(!resolved);
  } else {
    // Anything else stays on the same server.
    CHECK(resolved);
    CHECK(resolved->scheme == base.scheme && resolved->host == base.host &&
          resolved->port == base.port);
    CHECK(resolved->path.ends_with(location));
    if (location[0] == '/') CHECK(resolved->path == location);
  }
  if (resolved) check_parsed(*resolved);

  // Rename candidates stay in the folder and below the path limit.
  std::string path(text.substr(0, 300));
  if (auto next = net::next_rename_candidate(path)) {
    CHECK(next->size() < 260);
    size_t folder = path.find_last_of("\\/");
    folder = folder == std::string::npos ? 0 : folder + 1;
    CHECK(next->compare(0, folder, path, 0, folder) == 0);
    CHECK(*next != path);
  }
  // The first free one, with the first few candidates taken.
  int taken = size > 0 ? data[0] % 101 : 0;
  auto free_name = net::find_free_name(path, [&](const std::string& candidate) {
    CHECK(candidate.size() < 260);
    return taken-- > 0;
  });
  if (free_name) CHECK(free_name->size() < 260 && *free_name != path);
  return 0;
}
