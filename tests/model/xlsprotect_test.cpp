/*
 * Checks the 16-bit password verifier and the protection state built on it. Protect stores the
 * verifier of a password, and UnProtect succeeds only when the given text yields the same one,
 * after which flag and verifier are both reset. A verifier of 0 stands for protection without a
 * password.
 */
#include "model/xlsprotect.h"

#include <gtest/gtest.h>

namespace rz {
namespace {

TEST(PasswordVerifier, KnownValues) {
  struct Case {
    const char16_t* password;
    uint16_t verifier;
  };
  const Case cases[] = {
      {u"", 0x0000},       {u"a", 0xCE88}, {u"abc", 0xCC1A}, {u"password", 0x83AF},
      {u"test123456789012345", 0xC4A6},  // past 15 characters the rotation wraps
  };
  for (const Case& c : cases) EXPECT_EQ(PasswordVerifier(c.password), c.verifier) << WideToUtf8(c.password);
}

TEST(PasswordVerifier, OnlyLow15BitsOfEachCharacterCount) {
  const WideString low = {u'a', u'b'};
  // 0x8061 and 0x0061 differ only in the top bit, which does not enter the verifier.
  const WideString high = {static_cast<char16_t>(u'a' | 0x8000), u'b'};
  EXPECT_EQ(PasswordVerifier(low), PasswordVerifier(high));
}

TEST(TXLSProtect, StartsUnprotectedWithDefaultOptions) {
  TXLSProtect p;
  EXPECT_FALSE(p.GetProtected());
  EXPECT_FALSE(p.GetIsPassword());
  EXPECT_EQ(p.GetEncodedPassword(), 0);
  EXPECT_EQ(p.GetOptions(), 0x4400);
}

TEST(TXLSProtect, PasswordMustMatchToUnprotect) {
  TXLSProtect p;
  p.Protect(u"secret");
  EXPECT_TRUE(p.GetProtected());
  EXPECT_TRUE(p.GetIsPassword());
  EXPECT_EQ(p.GetEncodedPassword(), PasswordVerifier(u"secret"));
  EXPECT_FALSE(p.UnProtect(u"other"));
  // Empty text gives 0, which does not match a stored password.
  EXPECT_FALSE(p.UnProtect(u""));
  EXPECT_TRUE(p.GetProtected());
  EXPECT_TRUE(p.UnProtect(u"secret"));
  EXPECT_FALSE(p.GetProtected());
  EXPECT_FALSE(p.GetIsPassword());
  EXPECT_EQ(p.GetEncodedPassword(), 0);
}

TEST(TXLSProtect, EmptyPasswordProtectsWithoutPassword) {
  TXLSProtect p;
  p.Protect(u"");
  EXPECT_TRUE(p.GetProtected());
  EXPECT_FALSE(p.GetIsPassword());
  EXPECT_TRUE(p.UnProtect(u""));
  EXPECT_FALSE(p.GetProtected());
}

TEST(TXLSProtect, ReprotectingWithAnotherPasswordDoesNothing) {
  TXLSProtect p;
  p.Protect(u"one");
  // The object is already protected, so the first password stays in force.
  p.Protect(u"two");
  EXPECT_EQ(p.GetEncodedPassword(), PasswordVerifier(u"one"));
  EXPECT_TRUE(p.UnProtect(u"one"));
}

TEST(TXLSProtect, ProtectEncodeFromFile) {
  TXLSProtect p;
  p.SetProtected(true);
  // Sets the verifier directly, without the text. 0x83AF is the value for "password" in the table
  // above, so that text unprotects.
  p.ProtectEncode(0x83AF);
  EXPECT_TRUE(p.GetIsPassword());
  EXPECT_FALSE(p.UnProtect(u"wrong"));
  EXPECT_TRUE(p.UnProtect(u"password"));
  // Storing 0 removes the password.
  p.ProtectEncode(0);
  EXPECT_FALSE(p.GetIsPassword());
}

}  // namespace
}  // namespace rz
