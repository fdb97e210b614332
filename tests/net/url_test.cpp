// Address parsing and rename candidates.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/net/url.h"

namespace {

using net::Scheme;

// Checks address parsing, redirect targets and rename candidates through tables, where
// SCOPED_TRACE names the row that failed. Nothing needs a network or a disk: the search for a free
// name asks a callback, which looks in a set of strings. Each row here feeds parse_url; a refusal
// gives only the text and false, and its other members stay zero and are not compared.
struct UrlCase {
  const char* text;
  bool usable;
  Scheme scheme;
  const char* host;
  int port;
  const char* path;
};

TEST(ParseUrl, SchemesPortsAndRefusals) {
  const UrlCase cases[] = {
      {"http://update.example/soft/vrnt.zip", true, Scheme::http, "update.example", 80,
       "/soft/vrnt.zip"},
      {"HTTP://Host/x", true, Scheme::http, "Host", 80, "/x"},
      {"hTtP://127.0.0.1:18110/soft/vrnt.zip", true, Scheme::http, "127.0.0.1", 18110,
       "/soft/vrnt.zip"},
      {"ftp://files.example/a", true, Scheme::ftp, "files.example", 21, "/a"},
      {"FTP://files.example:2121/a", true, Scheme::ftp, "files.example", 2121, "/a"},
      {"mms://media.example/s", true, Scheme::mms, "media.example", 1755, "/s"},
      {"MMST://media.example/s", true, Scheme::mmst, "media.example", 1755, "/s"},
      {"rtsp://media.example/s", true, Scheme::rtsp, "media.example", 554, "/s"},
      {"http://h/", true, Scheme::http, "h", 80, "/"},
      {"http://h/a:b/c", true, Scheme::http, "h", 80, "/a:b/c"},
      // refusals
      {"https://h/x", false},
      {"gopher://h/x", false},
      {"http:/h/x", false},
      {"h/x", false},
      {"http:///x", false},
      {"http://:80/x", false},
      {"http://h", false},
      {"http://h:80", false},
      {"http://h:/x", false},
      {"http://h:abc/x", false},
      {"http://h:0/x", false},
      {"http://h:65536/x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = net::parse_url(c.text);
    ASSERT_EQ(url.has_value(), c.usable);
    if (!c.usable) continue;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
  }
}

TEST(ResolveLocation, AbsoluteRootedAndRelative) {
  const auto base = *net::parse_url("http://a.example:8080/soft/vrnt.zip");
  struct {
    const char* location;
    const char* expect;  // null: refused
  } cases[] = {
      {"http://b.example/x/y.zip", "http://b.example/x/y.zip"},
      {"HTTP://b.example:81/y", "http://b.example:81/y"},
      {"/other/path.zip", "http://a.example:8080/other/path.zip"},
      {"next.zip", "http://a.example:8080/soft/next.zip"},
      // A "://" in the query does not make an address absolute.
      {"/get?from=http://cdn.example/x", "http://a.example:8080/get?from=http://cdn.example/x"},
      {"vrnt2.zip?x=ftp://y", "http://a.example:8080/soft/vrnt2.zip?x=ftp://y"},
      {"sub/x.zip#a://b", "http://a.example:8080/soft/sub/x.zip#a://b"},
      {"./x:y.zip", "http://a.example:8080/soft/./x:y.zip"},
      // A scheme in any letter case names an address of its own.
      {"hTTp://B.example/y", "http://B.example/y"},
      {"HtTp://b.example:8081/z?q=http://c", "http://b.example:8081/z?q=http://c"},
      {"https://b.example/x", nullptr},
      {"HTTPS://b.example/x", nullptr},
      {"ftp://b.example/x", nullptr},
      {"FtP://b.example/x", nullptr},
      {"svn+ssh://b.example/x", nullptr},
      {"mailto:someone@b.example", nullptr},
      {"http:/x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    auto url = net::resolve_location(base, c.location);
    ASSERT_EQ(url.has_value(), c.expect != nullptr);
    if (c.expect) {
      EXPECT_EQ(net::format_url(*url), c.expect);
    }
  }
}

// A counter of one or two digits at the end of the stem is raised, so (9) becomes (10) and (99)
// gives up; anything else in brackets gets a new (1) behind it.
TEST(RenameCandidate, CountsBeforeTheFirstDot) {
  struct {
    const char* path;
    const char* next;  // null: gives up
  } cases[] = {
      {"C:\\run\\vrnt.zip", "C:\\run\\vrnt(1).zip"},
      {"C:\\run\\vrnt(1).zip", "C:\\run\\vrnt(2).zip"},
      {"C:\\run\\a(7).b.c", "C:\\run\\a(8).b.c"},
      {"C:\\run\\a(9).zip", "C:\\run\\a(10).zip"},
      {"C:\\run\\a(98).zip", "C:\\run\\a(99).zip"},
      {"C:\\run\\a(99).zip", nullptr},
      {"C:\\run\\a(100).zip", "C:\\run\\a(100)(1).zip"},  // three digits are no counter
      {"C:\\run\\a(x).zip", "C:\\run\\a(x)(1).zip"},
      {"C:\\run\\noext", "C:\\run\\noext(1)"},
      {"C:\\run.d\\file", "C:\\run.d\\file(1)"},  // a dot in the folder is not the name's
      {"C:\\run\\.hidden", "C:\\run\\(1).hidden"},
      {"C:\\run\\()", "C:\\run\\()(1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto next = net::next_rename_candidate(c.path);
    ASSERT_EQ(next.has_value(), c.next != nullptr);
    if (c.next) {
      EXPECT_EQ(*next, c.next);
    }
  }
}

TEST(RenameCandidate, PathsOf260CharactersGiveUp) {
  // "C:\" + name: the candidate adds "(1)", three characters.
  const std::string folder = "C:\\";
  const std::string fits =
      folder + std::string(259 - 3 - folder.size() - 4, 'n') + ".zip";  // candidate: 259
  ASSERT_EQ(fits.size(), 256u);
  auto next = net::next_rename_candidate(fits);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->size(), 259u);
  EXPECT_FALSE(net::next_rename_candidate(fits.substr(0, 3) + "m" + fits.substr(3)).has_value());
}

TEST(FindFreeName, FirstFreeCandidateAndNinetyNineAtMost) {
  std::set<std::string> taken = {"d\\vrnt(1).zip", "d\\vrnt(2).zip"};
  // Captures by reference, so the names added and erased below count in the later searches.
  auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
  EXPECT_EQ(net::find_free_name("d\\vrnt.zip", exists), "d\\vrnt(3).zip");

  // Inserting (1) and (2) again changes nothing in a set; afterwards all 99 candidates are taken.
  for (int i = 1; i <= 99; ++i) taken.insert("d\\vrnt(" + std::to_string(i) + ").zip");
  EXPECT_FALSE(net::find_free_name("d\\vrnt.zip", exists).has_value());
  // Freeing only the last one shows that the search reaches 99 itself.
  taken.erase("d\\vrnt(99).zip");
  EXPECT_EQ(net::find_free_name("d\\vrnt.zip", exists), "d\\vrnt(99).zip");
}

}  // namespace
