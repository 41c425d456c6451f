/*
 * Checks the Variant type: its kinds, conversions, arrays, held interfaces, comparison and
 * arithmetic. Most tests are tables pairing a value with the expected result, followed by the
 * cases that must raise. Conversions underlie much of the rest, since comparing or adding values
 * of different kinds first brings them to a common one. Currency values are given as integers in
 * units of 1/10000, and True converts to -1 as a number.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/xlsobject.h"

namespace rz {
namespace {

// Starts from the invariant settings and changes just the decimal separator, so results do not
// depend on the machine's locale.
TFormatSettings Comma() {
  TFormatSettings s = TFormatSettings::Invariant();
  s.DecimalSeparator = u',';
  return s;
}

TEST(Variant, KindsAndTypeCodes) {
  struct Case { Variant v; TVarType type; };
  const Case cases[] = {
      {Variant(), varEmpty},
      {Variant::Null(), varNull},
      {Variant(int32_t{1}), varInteger},
      {Variant(int64_t{1}), varInt64},
      {Variant(1.5), varDouble},
      {Variant(1.5f), varSingle},
      {Variant(true), varBoolean},
      {Variant(u"x"), varUString},
      {Variant::FromDate(2), varDate},
      {Variant::FromCurrency(10000), varCurrency},
      {Variant::FromError(42), varError},
      {Variant::OfInteger(varByte, 300), varByte},
      {Variant::OfString(varOleStr, u"x"), varOleStr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.VarType(), c.type) << WideToUtf8(VarTypeAsText(c.type));
  EXPECT_EQ(Variant::OfInteger(varByte, 300).AsInteger(), 44);     // wrapped to 8 bits
  // The low 8 bits are all set, which reads as -1 in a signed byte.
  EXPECT_EQ(Variant::OfInteger(varShortInt, 255).AsInteger(), -1);
  EXPECT_THROW(Variant::OfInteger(varDouble, 1), EVariantInvalidOpError);
  EXPECT_TRUE(Variant(1.5).IsFloat());
  EXPECT_TRUE(Variant::OfInteger(varWord, 1).IsInteger());
  // A date is not counted as numeric, although it converts to a number.
  EXPECT_FALSE(Variant::FromDate(1).IsNumeric());
  EXPECT_TRUE(Variant::OfString(varString, u"a").IsString());
}

TEST(Variant, IntegerConversionRoundsHalfToEven) {
  struct Case { Variant v; int32_t expected; };
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The same holds for currency, where
  // 25000 stands for 2.5, and for text that holds a fraction.
  const Case cases[] = {
      {Variant(0.5), 0},   {Variant(1.5), 2},   {Variant(2.5), 2},  {Variant(-0.5), 0},
      {Variant(-1.5), -2}, {Variant(2.4999), 2}, {Variant(true), -1}, {Variant(false), 0},
      {Variant(), 0},      {Variant::FromCurrency(25000), 2}, {Variant::FromCurrency(35000), 4},
      {Variant::FromCurrency(-15000), -2}, {Variant(u"  12"), 12}, {Variant(u"$10"), 16},
      {Variant(u"2.5"), 2}, {Variant::FromDate(3.5), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.AsInteger(), c.expected) << WideToUtf8(c.v.AsString());
}

TEST(Variant, FailedConversionsRaise) {
  EXPECT_THROW(Variant::Null().AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(Variant::Null().AsString(), EVariantTypeCastError);
  EXPECT_THROW(Variant(u"abc").AsDouble(), EVariantTypeCastError);
  // Text that fails as an integer is expected to raise EConvertError, while the conversion to
  // double above raises the variant cast error.
  EXPECT_THROW(Variant(u"abc").AsInteger(), EConvertError);
  EXPECT_THROW(Variant::FromError(7).AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(Variant(3e9).AsInteger(), EVariantOverflowError);
  EXPECT_THROW(Variant(NAN).AsInt64(), EVariantOverflowError);
  // 2^40 fits 64 bits but not 32.
  EXPECT_THROW(Variant(int64_t{1} << 40).AsInteger(), EVariantOverflowError);
  EXPECT_THROW(Variant(u"x").AsBoolean(), EVariantTypeCastError);
  EXPECT_THROW(Variant(1.0).ErrorCode(), EVariantTypeCastError);
  try {
    Variant::Null().AsInteger();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Could not convert variant of type (Null) into type (Integer)");
  }
}

TEST(Variant, TextConversionUsesTheSettings) {
  const auto comma = Comma();
  EXPECT_EQ(Variant(1.5).AsString(comma), u"1,5");
  // A single has to be formatted with its own precision; widened to double it would show digits
  // beyond 0.1.
  EXPECT_EQ(Variant(0.1f).AsString(comma), u"0,1");
  EXPECT_DOUBLE_EQ(Variant(u"1,5").AsDouble(comma), 1.5);
  EXPECT_THROW(Variant(u"1.5").AsDouble(comma), EVariantTypeCastError);
  EXPECT_EQ(Variant(true).AsString(), u"True");
  EXPECT_EQ(Variant(int32_t{-3}).AsString(), u"-3");
  EXPECT_EQ(Variant::FromCurrency(12345).AsString(comma), u"1,2345");
  // The stored bits of -1 are read as unsigned, giving 2^64 - 1.
  EXPECT_EQ(Variant::OfInteger(varUInt64, -1).AsString(), u"18446744073709551615");
  EXPECT_EQ(Variant::FromDate(EncodeDate(2024, 3, 5)).AsString(TFormatSettings::Invariant()), u"3/5/2024");
  // VarToStr accepts Null and gives empty text, where AsString raises.
  EXPECT_EQ(VarToStr(Variant::Null()), u"");
  EXPECT_EQ(VarToStr(Variant()), u"");
  EXPECT_EQ(Variant(u"x").AsString(), u"x");
}

TEST(Variant, BooleanDateAndCurrencyConversions) {
  EXPECT_TRUE(Variant(u"TRUE").AsBoolean());
  EXPECT_FALSE(Variant(u"false").AsBoolean());
  // Text other than true or false is read as a number, and nonzero means true.
  EXPECT_TRUE(Variant(u"2").AsBoolean());
  EXPECT_FALSE(Variant(0.0).AsBoolean());
  EXPECT_TRUE(Variant(-0.1).AsBoolean());
  EXPECT_DOUBLE_EQ(Variant(u"3/5/2024").AsDateTime(TFormatSettings::Invariant()), EncodeDate(2024, 3, 5));
  // Text that is not a date may still be a number, taken as the date's serial value.
  EXPECT_DOUBLE_EQ(Variant(u"45000.5").AsDateTime(TFormatSettings::Invariant()), 45000.5);
  // 1.23456 times 10000 is 12345.6, which rounds to 12346.
  EXPECT_EQ(Variant(1.23456).AsCurrency(), 12346);
  EXPECT_EQ(Variant(int32_t{7}).AsCurrency(), 70000);
  EXPECT_DOUBLE_EQ(Variant::FromCurrency(-5).AsDouble(), -0.0005);
  EXPECT_DOUBLE_EQ(Variant(true).AsDouble(), -1);
  EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantOverflowError);
}

TEST(Variant, ArraysWithLowerBounds) {
  // Each pair is a lower bound and a length, not a lower and an upper bound: the dimensions run
  // 0..1 and 1..3.
  Variant a = Variant::CreateArray({{0, 2}, {1, 3}});
  EXPECT_TRUE(a.IsArray());
  EXPECT_EQ(a.VarType(), varArray | varVariant);
  EXPECT_EQ(a.Array().DimCount(), 2);
  // Dimensions are numbered from 1, so 3 is out of range further down.
  EXPECT_EQ(a.Array().LowBound(2), 1);
  EXPECT_EQ(a.Array().HighBound(2), 3);
  a.Array().Get({1, 3}) = Variant(u"x");
  Variant copy = a;  // copies share until one is written
  copy.Array().Get({1, 3}) = Variant(2.0);
  EXPECT_EQ(a.Array().Get({1, 3}).AsString(), u"x");
  EXPECT_EQ(copy.Array().Get({1, 3}).AsDouble(), 2.0);
  EXPECT_TRUE(a.Array().Get({0, 1}).IsEmpty());
  // Index 2 is past the first dimension, which ends at 1.
  EXPECT_THROW(a.Array().Get({2, 1}), EVariantBadIndexError);
  // Here the second index is below its lower bound of 1.
  EXPECT_THROW(a.Array().Get({0, 0}), EVariantBadIndexError);
  EXPECT_THROW(a.Array().Get({0}), EVariantBadIndexError);
  EXPECT_THROW(a.Array().LowBound(3), EVariantBadIndexError);
  EXPECT_THROW(a.AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(Variant(1.0).Array(), EVariantInvalidOpError);
  EXPECT_FALSE(a == copy);
}

// A type of its own, distinct from its base, for checking that the stored type is matched exactly.
class Counted : public TXLSObject {};

TEST(Variant, InterfacesKeepTheirObjectAlive) {
  TXLSRef<Counted> obj = MakeXLS<Counted>();
  {
    Variant v = Variant::FromInterface(obj);
    Variant w = v;
    EXPECT_TRUE(w.IsInterface());
    // One reference is held by obj and one by the variants together; copying v to w does not add
    // another.
    EXPECT_EQ(obj->RefCount(), 2);
    EXPECT_EQ(w.AsInterface<TXLSRef<Counted>>().get(), obj.get());
    EXPECT_FALSE(w.AsInterface<TXLSRef<TXLSObject>>());  // only the stored type
    EXPECT_TRUE(v == w);
    EXPECT_THROW(v.AsString(), EVariantTypeCastError);
  }
  EXPECT_EQ(obj->RefCount(), 1);
}

TEST(Variant, EqualityIsByKindAndValue) {
  EXPECT_TRUE(Variant(1.0) == Variant(1.0));
  // Equality does not convert between kinds, unlike VarCompareValue below.
  EXPECT_FALSE(Variant(1.0) == Variant(int32_t{1}));
  EXPECT_TRUE(Variant::Null() == Variant::Null());
  EXPECT_FALSE(Variant() == Variant::Null());
  EXPECT_TRUE(Variant(u"a") == Variant(u"a"));
}

TEST(VariantCompare, ByTheKindsRules) {
  struct Case { Variant a, b; TVariantRelationship r; };
  // Empty acts as 0 or as empty text, depending on the other side. Null equals Null and is merely
  // unequal to a number, with no order. The last pair must be compared as integers, because both
  // values round to 2^63 as doubles.
  const Case cases[] = {
      {Variant(1.0), Variant(int32_t{2}), vrLessThan},
      {Variant(u"10"), Variant(int32_t{9}), vrGreaterThan},  // text against number: as numbers
      {Variant(u"10"), Variant(u"9"), vrLessThan},            // two texts: as texts
      {Variant(u"a"), Variant(u"B"), vrGreaterThan},          // code units, case counts
      {Variant(), Variant(int32_t{0}), vrEqual},
      {Variant(), Variant(u""), vrEqual},
      {Variant::Null(), Variant::Null(), vrEqual},
      {Variant::Null(), Variant(int32_t{0}), vrNotEqual},
      {Variant(true), Variant(int32_t{-1}), vrEqual},
      {Variant::FromDate(2), Variant(2.0), vrEqual},
      {Variant::FromCurrency(15000), Variant(1.5), vrEqual},
      {Variant(int64_t{INT64_MAX}), Variant(int64_t{INT64_MAX - 1}), vrGreaterThan},
  };
  for (const auto& c : cases) EXPECT_EQ(VarCompareValue(c.a, c.b), c.r) << WideToUtf8(VarToStr(c.a));
  EXPECT_THROW(VarCompareValue(Variant(u"x"), Variant(1.0)), EVariantTypeCastError);
  EXPECT_THROW(VarCompareValue(Variant::FromError(7), Variant(1.0)), EVariantInvalidOpError);
}

TEST(VariantArithmetic, ResultKinds) {
  struct Case { Variant result; TVarType type; double value; };
  // Integer results widen on overflow, from 32 to 64 bits and then to double. Adding a number to a
  // date keeps the date, while subtracting two dates gives a plain number of days. The remainder
  // takes the sign of the dividend, so -7 mod 3 is -1.
  const Case cases[] = {
      {Variant(int32_t{2}) + Variant(int32_t{3}), varInteger, 5},
      {Variant(int32_t{INT32_MAX}) + Variant(int32_t{1}), varInt64, 2147483648.0},
      {Variant(int64_t{INT64_MAX}) + Variant(int32_t{1}), varDouble, 9223372036854775808.0},
      {Variant(int32_t{2}) * Variant(1.5), varDouble, 3},
      {Variant(u"2") + Variant(int32_t{3}), varDouble, 5},
      {Variant() + Variant(int32_t{3}), varInteger, 3},
      {Variant::FromDate(10) + Variant(int32_t{1}), varDate, 11},
      {Variant::FromDate(10) - Variant::FromDate(4), varDouble, 6},
      {Variant::FromCurrency(10000) + Variant::FromCurrency(5000), varCurrency, 1.5},
      {Variant(int32_t{7}) / Variant(int32_t{2}), varDouble, 3.5},
      {VarMod(Variant(int32_t{-7}), Variant(int32_t{3})), varInteger, -1},
      {VarMod(Variant(7.6), Variant(int32_t{3})), varInt64, 2},  // 8 mod 3
      {-Variant(int32_t{5}), varInteger, -5},
      {Variant(true) + Variant(true), varInteger, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.VarType(), c.type) << WideToUtf8(VarToStr(c.result));
    EXPECT_DOUBLE_EQ(c.result.AsDouble(), c.value);
  }
  // Two texts are joined, not added as numbers, and Empty contributes nothing.
  EXPECT_EQ((Variant(u"ab") + Variant(u"cd")).AsString(), u"abcd");
  EXPECT_EQ((Variant(u"ab") + Variant()).AsString(), u"ab");
  // Null on either side makes the result Null instead of raising.
  EXPECT_TRUE((Variant::Null() + Variant(1.0)).IsNull());
  EXPECT_TRUE((Variant(1.0) / Variant::Null()).IsNull());
  EXPECT_THROW(Variant(1.0) / Variant(0.0), EZeroDivide);
  EXPECT_THROW(VarMod(Variant(int32_t{1}), Variant(int32_t{0})), EZeroDivide);
  EXPECT_THROW(Variant(u"x") + Variant(1.0), EVariantTypeCastError);
  EXPECT_THROW(Variant::FromError(7) + Variant(1.0), EVariantInvalidOpError);
  // The plain C++ remainder is undefined here, as the quotient 2^63 does not fit 64 bits, so this
  // operand pair needs its own handling.
  EXPECT_EQ(VarMod(Variant(int64_t{INT64_MIN}), Variant(int32_t{-1})).AsInt64(), 0);
}

}  // namespace
}  // namespace rz
