// The check of an archive held open by its caller. This executable links the
// signature module alone, so it also shows that the check needs no other
// library (the held file is the platform's, not the compression library's).
#include <gtest/gtest.h>

#include "platform/held_file.h"
#include "platform/signature/signature.h"
#include "tests/signature/fixture.h"

namespace {

using namespace sigtest;

TEST(VerifyHeldArchive, ChecksTheBytesOfTheOpeningItIsGiven) {
  ScratchDir dir;
  const Bytes good = signed_zip(test_key(), sample_zip());
  Bytes changed = good;
  changed[10] = static_cast<char>(changed[10] ^ 0x01);
  const std::string key = public_hex(test_key());

  auto held = platform::HeldFile::open(dir.write(L"vrnt.zip", good).c_str());
  ASSERT_TRUE(held);
  EXPECT_TRUE(sig::verify_archive(*held, key.c_str()));
  EXPECT_FALSE(sig::verify_archive(*held, nullptr));
  EXPECT_FALSE(sig::verify_archive(*held, "00"));

  auto held_changed = platform::HeldFile::open(dir.write(L"changed.zip", changed).c_str());
  ASSERT_TRUE(held_changed);
  EXPECT_FALSE(sig::verify_archive(*held_changed, key.c_str()));
}

}  // namespace
