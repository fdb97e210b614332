// The updater's check of a downloaded archive.
#include <gtest/gtest.h>

#include "platform/signature/signature.h"
#include "tests/signature/fixture.h"

namespace {

using namespace sigtest;

// Writes each candidate archive to disk and asks sig::verify_archive_file for a plain yes or no.
// As no reason comes back, most tests start from the valid archive `good` and change one thing, so
// that a refusal can be traced to that change. In `good` the last 138 bytes are the signature
// comment and everything before them, the record's length field included, is signed. gtest builds
// a new fixture for each test, and `good` is const, so changes go into copies.
class VerifyArchive : public ::testing::Test {
 protected:
  bool verify(const Bytes& archive, const std::string& key = public_hex(test_key())) {
    return sig::verify_archive_file(dir.write(L"vrnt.zip", archive).c_str(), key.c_str());
  }
  ScratchDir dir;
  const Bytes good = signed_zip(test_key(), sample_zip());
};

TEST_F(VerifyArchive, AcceptsAGoodSignatureWithTheKeyInEitherCase) {
  std::string upper = public_hex(test_key());
  // The key text is hex, so upper case must name the same key.
  for (char& c : upper) c = static_cast<char>(toupper(c));
  EXPECT_TRUE(verify(good));
  EXPECT_TRUE(verify(good, upper));
}

TEST_F(VerifyArchive, AcceptsASignedEmptyArchive) {
  // An empty archive is just its 22-byte end record, which is then the whole signed part.
  EXPECT_TRUE(verify(signed_zip(test_key(), make_zip({}))));
}

TEST_F(VerifyArchive, RejectsAnyFlippedByteOfTheSignedPart) {
  // The loop stops where the comment starts, so its last two rounds alter the record's comment
  // length.
  for (std::size_t i = 0; i + sig::kCommentSize < good.size(); ++i) {
    Bytes bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    EXPECT_FALSE(verify(bad)) << "byte " << i << " of " << good.size();
  }
}

TEST_F(VerifyArchive, RejectsAChangedComment) {
  // Within the comment, the ten-character prefix is followed by 64 digits of r at 10 to 73 and 64
  // of s at 74 to 137.
  const std::size_t comment = good.size() - sig::kCommentSize;
  struct Case {
    const char* what;
    std::size_t at;
    // Zero asks for another valid digit instead of a fixed character: '0' becomes '1' and anything
    // else becomes '0', so the byte really changes and the text still parses as hex.
    char to;
  } cases[] = {
      {"first digit of r", comment + 10, 0},
      {"last digit of r", comment + 10 + 63, 0},
      {"first digit of s", comment + 10 + 64, 0},
      {"last digit of s", comment + sig::kCommentSize - 1, 0},
      {"the format's name", comment + 8, '2'},
      {"the space after the name", comment + 9, '_'},
      {"a non-hex digit", comment + 40, 'g'},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    char& b = bad[c.at];
    b = c.to ? c.to : (b == '0' ? '1' : '0');
    EXPECT_FALSE(verify(bad)) << c.what;
  }
}

TEST_F(VerifyArchive, RejectsAnotherKey) {
  const sig::KeyPair other = sig::generate_key_pair().value();
  EXPECT_FALSE(verify(good, public_hex(other)));
  // Swapping X and Y gives a point off the curve, which CNG refuses to import.
  const std::string k = public_hex(test_key());
  EXPECT_FALSE(verify(good, k.substr(64) + k.substr(0, 64)));
  EXPECT_FALSE(verify(good, std::string(128, '0')));
}

TEST_F(VerifyArchive, RejectsAMalformedKeyText) {
  const std::string k = public_hex(test_key());
  const std::string cases[] = {
      k.substr(0, 127),
      k + "0",
      k.substr(0, 126),
      "",
      k.substr(0, 127) + "g",
      " " + k.substr(1),
      k.substr(0, 64) + "\n" + k.substr(65),
      "0x" + k.substr(2),
  };
  for (const std::string& key : cases) EXPECT_FALSE(verify(good, key)) << "[" << key << "]";
  EXPECT_FALSE(sig::verify_archive_file(dir.write(L"a.zip", good).c_str(), nullptr));
}

TEST_F(VerifyArchive, RejectsACommentLengthOtherThanTheSignatures) {
  // The field alone changed.
  for (unsigned length : {0u, 137u, 139u, 0x8Au << 8}) {
    Bytes bad = good;
    // The low byte comes first. 0x8A << 8 is therefore stored as 00 8A, the right length with its
    // bytes swapped.
    bad[good.size() - sig::kCommentSize - 2] = static_cast<char>(length & 0xFF);
    bad[good.size() - sig::kCommentSize - 1] = static_cast<char>(length >> 8);
    EXPECT_FALSE(verify(bad)) << length;
  }
  // A 139-byte comment whose first 138 bytes are a signature over everything
  // before the comment, as its record says.
  Bytes zip = sample_zip();
  // The record had length 0, so setting the low byte is enough. It is done before signing, which
  // makes the signature genuine and leaves the length as the reason to refuse.
  zip[zip.size() - 2] = static_cast<char>(139);
  const sig::Signature s = sign_prefix(test_key(), zip, zip.size());
  EXPECT_FALSE(verify(zip + sig::make_comment(s) + " "));
}

TEST_F(VerifyArchive, RejectsBytesAfterTheComment) {
  EXPECT_FALSE(verify(good + '\0'));
  // The file still ends in a well-formed signature comment, but the bytes before it are now the
  // first copy and not a record.
  EXPECT_FALSE(verify(good + good.substr(good.size() - sig::kCommentSize)));
}

TEST_F(VerifyArchive, RejectsWhatIsNoSignedZip) {
  const sig::Signature s = sign_prefix(test_key(), "x", 1);
  const Bytes not_zip = std::string(400, 'x') + sig::make_comment(s);
  // The central directory that the record names runs past the record.
  Bytes cd_past = sample_zip();
  cd_past[cd_past.size() - 4] = 0x01;  // its offset + 64 KiB
  struct Case {
    const char* what;
    Bytes archive;
  } cases[] = {
      {"an unsigned ZIP", sample_zip()},
      {"a ZIP with another comment", sample_zip("released 2024")},
      {"another comment of the signature's length",
       sample_zip(std::string(sig::kCommentSize, 'A'))},
      {"no EOCD record before the signature", not_zip},
      {"a central directory past its record", signed_zip(test_key(), cd_past)},
      {"an empty file", ""},
      {"100 bytes", good.substr(good.size() - 100)},
      {"the comment alone", good.substr(good.size() - sig::kCommentSize)},
      {"the comment and part of the record", good.substr(good.size() - sig::kCommentSize - 21)},
  };
  for (const Case& c : cases) EXPECT_FALSE(verify(c.archive)) << c.what;
}

TEST_F(VerifyArchive, RejectsAMissingFile) {
  EXPECT_FALSE(sig::verify_archive_file(ScratchDir::ansi(dir.dir() / L"absent.zip").c_str(),
                                        public_hex(test_key()).c_str()));
  EXPECT_FALSE(sig::verify_archive_file(ScratchDir::ansi(dir.dir()).c_str(),
                                        public_hex(test_key()).c_str()));
  EXPECT_FALSE(sig::verify_archive_file("", public_hex(test_key()).c_str()));
  EXPECT_FALSE(sig::verify_archive_file(nullptr, public_hex(test_key()).c_str()));
}

TEST_F(VerifyArchive, OpensAPathInTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 936u) << "the tests run under the Chinese code page";
  const std::string path = dir.write(L"\u66f4\u65b0\u5305.zip", good);  // 更新包.zip
  EXPECT_EQ(path.find("\xb8\xfc\xd0\xc2"), path.size() - 10);           // its GBK bytes
  EXPECT_TRUE(sig::verify_archive_file(path.c_str(), public_hex(test_key()).c_str()));
}

TEST_F(VerifyArchive, HashesAnArchiveOfManyBlocks) {
  // Larger than the read block and not a multiple of it, so that the last
  // block is short and the comment straddles nothing.
  std::string big(5 * 1024 * 1024 + 12345, '\0');
  // Varied bytes make the blocks differ, so a block that is skipped or read twice changes the
  // hash.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 24);
  const Bytes archive = signed_zip(test_key(), make_zip({{"big.bin", big}}));
  EXPECT_TRUE(verify(archive));
  Bytes bad = archive;
  // This offset lies far from both ends, so a check that hashed just the first and last blocks
  // would miss the change.
  bad[3 * 1024 * 1024 + 7] ^= 0x80;
  EXPECT_FALSE(verify(bad));
}

}  // namespace
