// Signing an archive file in place.
#include <gtest/gtest.h>

#include "platform/signature/signature.h"
#include "tests/signature/fixture.h"

namespace {

using namespace sigtest;

class SignArchive : public ::testing::Test {
 protected:
  // Signs the file `bytes` as vrnt.zip; returns the error text ("" when it worked).
  std::string sign(const Bytes& bytes) {
    path = dir.write(L"vrnt.zip", bytes);
    std::string error;
    return sig::sign_archive_file(test_key(), path.c_str(), error) ? ""
                                                                   : (error.empty() ? "?" : error);
  }
  ScratchDir dir;
  std::string path;
};

TEST_F(SignArchive, ReplacesAnyCommentWithTheSignature) {
  const Bytes plain = sample_zip();
  for (const Bytes& comment :
       {Bytes(), Bytes("made by zip"), Bytes(sig::kCommentSize, 'x'), Bytes(0xFFFF, 'y')}) {
    ASSERT_EQ(sign(sample_zip(comment)), "") << comment.size();
    const Bytes out = dir.read(L"vrnt.zip");
    ASSERT_EQ(out.size(), plain.size() + sig::kCommentSize) << comment.size();
    // Everything before the comment length stays; the length becomes 138.
    EXPECT_EQ(out.substr(0, plain.size() - 2), plain.substr(0, plain.size() - 2));
    EXPECT_EQ(out.substr(plain.size() - 2, 2), Bytes("\x8a\x00", 2));
    EXPECT_EQ(out.substr(plain.size(), 10), "VRNT-SIG1 ");
    EXPECT_TRUE(sig::verify_archive_file(path.c_str(), public_hex(test_key()).c_str()));
    EXPECT_EQ(dir.names(), std::vector<std::wstring>{L"vrnt.zip"}) << "no temporary file stays";
  }
}

TEST_F(SignArchive, ResignsASignedArchive) {
  ASSERT_EQ(sign(sample_zip()), "");
  const Bytes once = dir.read(L"vrnt.zip");
  ASSERT_EQ(sign(once), "");
  const Bytes twice = dir.read(L"vrnt.zip");
  // Sizes are compared rather than bytes, since two ECDSA signatures over the same data may
  // differ.
  EXPECT_EQ(twice.size(), once.size());
  EXPECT_TRUE(sig::verify_archive_file(path.c_str(), public_hex(test_key()).c_str()));
}

TEST_F(SignArchive, RefusesWhatIsNoZipAndLeavesItUnchanged) {
  // With its four-byte comment the record takes 26 bytes, so cutting 30 off the end below removes
  // it entirely.
  const Bytes zip = sample_zip("note");
  struct Case {
    const char* what;
    Bytes file;
    const char* says;
  } cases[] = {
      {"text", "just some text\r\n", "not a ZIP"},
      {"an empty file", "", "not a ZIP"},
      {"a cut-off archive", zip.substr(0, zip.size() - 30), "end-of-central-directory"},
      {"bytes after the comment", zip + "trailing", "end-of-central-directory"},
  };
  for (const Case& c : cases) {
    const std::string error = sign(c.file);
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(dir.read(L"vrnt.zip"), c.file) << c.what;
    EXPECT_EQ(dir.names(), std::vector<std::wstring>{L"vrnt.zip"}) << c.what;
  }
}

TEST_F(SignArchive, RefusesAKeyWhosePublicHalfIsAnothers) {
  sig::KeyPair mixed = test_key();
  // The private half stays and the public half comes from a new pair, so a signature made with d
  // would not verify under q.
  mixed.q = sig::generate_key_pair().value().q;
  const Bytes zip = sample_zip();
  path = dir.write(L"vrnt.zip", zip);
  std::string error;
  EXPECT_FALSE(sig::sign_archive_file(mixed, path.c_str(), error));
  EXPECT_NE(error.find("does not match"), std::string::npos) << error;
  EXPECT_EQ(dir.read(L"vrnt.zip"), zip);
  EXPECT_EQ(dir.names(), std::vector<std::wstring>{L"vrnt.zip"});
}

TEST_F(SignArchive, ReportsAMissingFile) {
  std::string error;
  EXPECT_FALSE(sig::sign_archive_file(test_key(),
                                      ScratchDir::ansi(dir.dir() / L"absent.zip").c_str(), error));
  EXPECT_NE(error.find("could not open"), std::string::npos) << error;
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
