/*
 * Checks THostString, which holds a reference to a host string whose header lies in front of its
 * characters. Some tests build header and text by hand to control the reference count, the length
 * and the format.
 */
#include "platform/hoststring.h"

#include <gtest/gtest.h>

#include <rozevuzizo.h>

namespace rz {
namespace {

TEST(HostString, HoldsAReferenceForItsLifetime) {
  RzChar* s = RzStringFromUtf8("Жук");
  {
    const THostString held(s);
    EXPECT_EQ(RzStringHeaderOf(s)->RefCount, 2);
    EXPECT_EQ(held.Value(), u"Жук");
  }
  EXPECT_EQ(RzStringHeaderOf(s)->RefCount, 1);
  // The wrapper gave back only the reference it took, so the one from creation is still ours to
  // release.
  RzStringRelease(s);
}

TEST(HostString, NullIsEmptyAndConstantsAreNotCounted) {
  EXPECT_EQ(THostString(nullptr).Value(), u"");
  // The header values are code page, element size, reference count and length, in that order, and
  // the characters must follow directly.
  struct {
    RzStringHeader h;
    char16_t chars[3];
  } constant = {{1200, 2, RZ_STRING_CONSTANT, 2}, u"ab"};
  {
    const THostString held(constant.chars);
    EXPECT_EQ(held.Value(), u"ab");
    EXPECT_EQ(constant.h.RefCount, RZ_STRING_CONSTANT);
  }
  EXPECT_EQ(constant.h.RefCount, RZ_STRING_CONSTANT);
}

TEST(HostString, LengthComesFromTheHeader) {
  struct {
    RzStringHeader h;
    char16_t chars[5];
  } s = {{1200, 2, 1, 2}, u"a\0cd"};
  EXPECT_EQ(THostString(s.chars).Value(), WideString(u"a\0", 2));  // an embedded zero is text
}

TEST(HostString, RefusesForeignHeadersWithoutTouchingThem) {
  struct Case { uint16_t codePage, elemSize; int32_t length; };
  for (const Case& c : {Case{0, 2, 1}, Case{1252, 2, 1}, Case{1200, 1, 1}, Case{1200, 4, 1}, Case{1200, 2, -1},
                        Case{1200, 2, INT32_MIN}}) {
    struct {
      RzStringHeader h;
      char16_t chars[2];
    } s = {{c.codePage, c.elemSize, 3, c.length}, u"x"};
    // The check has to come before the reference is taken: a constructor that throws runs no
    // destructor, so a raised count would never drop back to 3.
    EXPECT_THROW(THostString{s.chars}, EHostStringError) << c.codePage << " " << c.elemSize << " " << c.length;
    EXPECT_EQ(s.h.RefCount, 3);
  }
}

}  // namespace
}  // namespace rz
