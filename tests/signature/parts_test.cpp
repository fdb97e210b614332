// The pieces under the verifier and the signing tool: hex, the comment, the
// search for the EOCD record, CNG's hash and signatures.
#include <gtest/gtest.h>

#include "tests/signature/fixture.h"

namespace {

using namespace sigtest;

TEST(Hex, ReadsExactlyTwoDigitsPerByte) {
  std::uint8_t out[2];
  EXPECT_TRUE(sig::from_hex("0aF9", out));
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xF9);
  for (const char* bad : {"0aF", "0aF90", "0aFg", "0a F", "", "+0aF"})
    EXPECT_FALSE(sig::from_hex(bad, out)) << bad;
  EXPECT_EQ(sig::to_hex(out), "0af9");
}

TEST(Comment, RoundTripsAndHasTheRecordsLength) {
  sig::Signature s;
  // Descending values make each position distinct, so a swapped byte shows. s[0] = 255 prints as
  // the "ff" expected below.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(255 - i);
  const std::string c = sig::make_comment(s);
  ASSERT_EQ(c.size(), sig::kCommentSize);
  EXPECT_EQ(c.substr(0, 12), "VRNT-SIG1 ff");
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.data());
  EXPECT_EQ(sig::parse_comment(std::span(bytes, c.size())), s);
  EXPECT_FALSE(sig::parse_comment(std::span(bytes, c.size() - 1)));
}

TEST(FindEocd, FindsTheRecordThatEndsTheFile) {
  // An archive stored inside another holds a record of its own in its data.
  const Bytes inner = make_zip({{"a", "b"}}, "inner");
  // The comment's 13 characters put the outer record 22 + 13 = 35 bytes before the end, 22 being a
  // record's size without comment.
  const Bytes outer = make_zip({{"inner.zip", inner}}, "outer comment");
  struct Case {
    const char* what;
    Bytes file;
    std::optional<std::size_t> from_end;  // the record's distance from the end
  } cases[] = {
      {"an empty archive", make_zip({}), 22},
      {"no comment", sample_zip(), 22},
      {"a comment", sample_zip("hello"), 27},
      {"the longest comment", sample_zip(std::string(0xFFFF, 'c')), 22 + 0xFFFF},
      {"an archive in an archive", outer, 22 + 13},
      {"the inner archive alone", inner, 27},
      {"a byte after the comment", sample_zip("hello") + "!", std::nullopt},
      {"a comment length beyond the end", make_zip({}, "abc", 4), std::nullopt},
      {"a comment length short of the end", make_zip({}, "abc", 2), std::nullopt},
      {"no archive", std::string(1000, 'P'), std::nullopt},
      {"less than a record", make_zip({}).substr(1), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.file.data());
    const std::size_t tail = std::min(c.file.size(), sig::kMaxEocdTail);
    // The result is an index into the tail view, not into the file, so a record 27 bytes before
    // the end is expected at tail - 27.
    const auto at = sig::find_eocd(std::span(p + c.file.size() - tail, tail), c.file.size());
    if (c.from_end)
      EXPECT_EQ(at, std::optional<std::size_t>(tail - *c.from_end)) << c.what;
    else
      EXPECT_FALSE(at) << c.what;
  }
}

TEST(Sha256, MatchesKnownDigestsFedInPieces) {
  sig::Sha256 h;
  // Two updates of one and two bytes must hash like a single "abc".
  h.update("a", 1);
  h.update("bc", 2);
  EXPECT_EQ(sig::to_hex(h.finish().value()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  sig::Sha256 empty;
  EXPECT_EQ(sig::to_hex(empty.finish().value()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Ecdsa, SignsAndVerifiesWithTheSameKeyOnly) {
  const sig::KeyPair& key = test_key();
  sig::Digest d{};
  d[0] = 1;
  const sig::Signature s = sig::sign_digest(key, d).value();
  EXPECT_TRUE(sig::verify_digest(key.q, d, s));
  sig::Digest other = d;
  // One bit flipped in the last of the 32 bytes shows that the digest counts to its end.
  other[31] ^= 1;
  EXPECT_FALSE(sig::verify_digest(key.q, other, s));
  EXPECT_FALSE(sig::verify_digest(sig::generate_key_pair().value().q, d, s));
  // Two new key pairs differ.
  EXPECT_NE(sig::generate_key_pair().value().d, sig::generate_key_pair().value().d);
}

}  // namespace
