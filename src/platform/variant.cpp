/*
 * Implements a value that carries its type at run time, with conversions, comparison and
 * arithmetic over it, plus the multidimensional array it can hold. FType decides which payload
 * field is valid: FInt, FUInt, FDouble, FStr or FArray, with currency kept in FInt as
 * ten-thousandths. The As... conversions check the type and throw on a mismatch or overflow, while
 * NumberValue does no checking and relies on them. The operators funnel into Arithmetic, which
 * picks text, integer, date, currency or double handling from the two operand types. Null is
 * handled ahead of any conversion there, because converting it throws.
 */
#include "platform/variant.h"

#include <cmath>
#include <limits>

#include "platform/floattext.h"

namespace rz {

// ---- TVarArray ----

TVarArray::TVarArray(std::vector<TVarArrayBound> bounds) : FBounds(std::move(bounds)) {
  // No dimensions means no elements, not the 1 an empty product would give. Counts 2 and 3 give 6
  // elements, and a zero count in any dimension gives none.
  size_t count = FBounds.empty() ? 0 : 1;
  for (const auto& b : FBounds) {
    // Must precede the cast, which would turn a negative count into a huge size.
    if (b.ElementCount < 0) throw EVariantBadIndexError("Variant array bounds error");
    count *= static_cast<size_t>(b.ElementCount);
  }
  FItems.resize(count);
}

size_t TVarArray::ElementCount() const { return FItems.size(); }

int32_t TVarArray::LowBound(int dim) const {
  // Dimensions are numbered from 1.
  if (dim < 1 || dim > DimCount()) throw EVariantBadIndexError("Variant array bounds error");
  return FBounds[static_cast<size_t>(dim - 1)].LowBound;
}

int32_t TVarArray::HighBound(int dim) const {
  // LowBound also validates dim, so FBounds can be indexed directly below. A dimension with no
  // elements yields a high bound one below its low bound.
  const int32_t low = LowBound(dim);
  return low + FBounds[static_cast<size_t>(dim - 1)].ElementCount - 1;
}

size_t TVarArray::Offset(const std::vector<int32_t>& indices) const {
  if (indices.size() != FBounds.size()) throw EVariantBadIndexError("Variant array index count mismatch");
  size_t offset = 0;
  for (size_t d = 0; d < FBounds.size(); ++d) {
    // Widened to 64 bits because the difference of two int32_t values can overflow.
    const int64_t rel = int64_t{indices[d]} - FBounds[d].LowBound;
    if (rel < 0 || rel >= FBounds[d].ElementCount) throw EVariantBadIndexError("Variant array index out of bounds");
    // The last index varies fastest. With bounds 0..1 and 1..3, indices {1, 2} give rel 1 and 1,
    // so the offset goes 0 * 2 + 1 = 1, then 1 * 3 + 1 = 4.
    offset = offset * static_cast<size_t>(FBounds[d].ElementCount) + static_cast<size_t>(rel);
  }
  return offset;
}

const Variant& TVarArray::Get(const std::vector<int32_t>& indices) const { return FItems[Offset(indices)]; }
Variant& TVarArray::Get(const std::vector<int32_t>& indices) { return FItems[Offset(indices)]; }

// ---- construction ----

Variant Variant::Null() {
  Variant v;
  v.FType = varNull;
  return v;
}

// Values are cut to the width of the type, not range checked: 300 as varByte becomes 44. Only
// varUInt64 is stored in FUInt.
Variant Variant::OfInteger(TVarType type, int64_t value) {
  Variant v;
  v.FType = type;
  switch (type) {
    case varShortInt: v.FInt = static_cast<int8_t>(value); break;
    case varByte: v.FInt = static_cast<uint8_t>(value); break;
    case varSmallint: v.FInt = static_cast<int16_t>(value); break;
    case varWord: v.FInt = static_cast<uint16_t>(value); break;
    case varInteger: v.FInt = static_cast<int32_t>(value); break;
    case varLongWord: v.FInt = static_cast<uint32_t>(value); break;
    case varInt64: v.FInt = value; break;
    case varUInt64: v.FUInt = static_cast<uint64_t>(value); break;
    default: throw EVariantInvalidOpError(u"Not an integer variant type: " + VarTypeAsText(type));
  }
  return v;
}

Variant Variant::FromDate(TDateTime value) {
  Variant v;
  v.FType = varDate;
  v.FDouble = value;
  return v;
}

// Takes the amount already scaled: 12345 stands for 1.2345.
Variant Variant::FromCurrency(int64_t scaledBy10000) {
  Variant v;
  v.FType = varCurrency;
  v.FInt = scaledBy10000;
  return v;
}

Variant Variant::FromError(int32_t code) {
  Variant v;
  v.FType = varError;
  v.FInt = code;
  return v;
}

Variant Variant::OfString(TVarType type, WideString value) {
  if (type != varOleStr && type != varString && type != varUString) {
    throw EVariantInvalidOpError(u"Not a string variant type: " + VarTypeAsText(type));
  }
  // The type is set after construction so that the requested string type replaces the one the
  // constructor chose.
  Variant v(std::move(value));
  v.FType = type;
  return v;
}

Variant Variant::CreateArray(std::vector<TVarArrayBound> bounds) {
  Variant v;
  v.FType = static_cast<TVarType>(varArray | varVariant);
  // The array sits behind a shared pointer; the non-const Array() makes a private copy before it
  // is written to.
  v.FArray = std::make_shared<TVarArray>(std::move(bounds));
  return v;
}

// ---- kinds ----

bool Variant::IsInteger() const {
  switch (FType) {
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varUInt64:
      return true;
    default:
      return false;
  }
}

// Currency counts as a float here even though its payload is the scaled integer in FInt. Dates do
// not count, although they are held in FDouble.
bool Variant::IsFloat() const { return FType == varSingle || FType == varDouble || FType == varCurrency; }

WideString VarTypeAsText(TVarType type) {
  // Strips the array flag and names the element type, so the arrays from CreateArray read "Array
  // Variant".
  if (type & varArray) return u"Array " + VarTypeAsText(static_cast<TVarType>(type & ~varArray));
  switch (type) {
    case varEmpty: return u"Empty";
    case varNull: return u"Null";
    case varSmallint: return u"Smallint";
    case varInteger: return u"Integer";
    case varSingle: return u"Single";
    case varDouble: return u"Double";
    case varCurrency: return u"Currency";
    case varDate: return u"Date";
    case varOleStr: return u"OleStr";
    case varDispatch: return u"Dispatch";
    case varError: return u"Error";
    case varBoolean: return u"Boolean";
    case varVariant: return u"Variant";
    case varUnknown: return u"Unknown";
    case varShortInt: return u"ShortInt";
    case varByte: return u"Byte";
    case varWord: return u"Word";
    case varLongWord: return u"Cardinal";
    case varInt64: return u"Int64";
    case varUInt64: return u"UInt64";
    case varString: return u"String";
    case varUString: return u"UnicodeString";
    default: return u"$" + IntToStr(type);
  }
}

void Variant::CastError(const char* target) const {
  throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeAsText(FType) + u") into type (" +
                              Utf8ToWide(target) + u")");
}

namespace {

[[noreturn]] void Overflow(TVarType from, const char* target) {
  throw EVariantOverflowError(u"Overflow while converting variant of type (" + VarTypeAsText(from) +
                              u") into type (" + Utf8ToWide(target) + u")");
}

// Rounds half to even; false when the result does not fit in 64 bits.
bool RoundToInt64(double value, int64_t& result) {
  if (!std::isfinite(value)) return false;
  // nearbyint follows the current rounding mode, by default half to even: 2.5 becomes 2 and 3.5
  // becomes 4.
  const double r = std::nearbyint(value);
  // The upper limit is excluded because 2^63 is exact as a double but one more than int64_t can
  // hold; the lower limit -2^63 does fit.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  result = static_cast<int64_t>(r);
  return true;
}

// Rounds a count of ten-thousandths half to even.
int64_t CurrencyToInt64(int64_t scaled) {
  // Division truncates toward zero and the remainder takes the sign of scaled, hence the two
  // mirrored tests. 25000 gives q 2, r 5000 and stays 2; 35000 goes to 4; -15000 goes from -1 to
  // -2.
  int64_t q = scaled / 10000;
  const int64_t r = scaled % 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) ++q;
  if (r < -5000 || (r == -5000 && (q & 1))) --q;
  return q;
}

bool IsBooleanText(const WideString& s, bool& value) {
  auto lower = s;
  for (auto& c : lower) {
    // Folds ASCII letters only, so the match does not depend on a locale. On failure value is left
    // untouched.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  if (lower == u"true") return value = true, true;
  if (lower == u"false") return value = false, true;
  return false;
}

}  // namespace

// ---- conversions ----

double Variant::NumberValue() const {
  // Callers must first rule out strings, null, errors, arrays and interfaces, because the default
  // branch reads FInt whatever the type. True counts as -1.
  switch (FType) {
    case varEmpty: return 0;
    case varBoolean: return FInt ? -1 : 0;
    case varSingle: case varDouble: case varDate: return FDouble;
    case varCurrency: return static_cast<double>(FInt) / 10000;
    case varUInt64: return static_cast<double>(FUInt);
    default: return static_cast<double>(FInt);
  }
}

int64_t Variant::AsInt64() const {
  int64_t result = 0;
  switch (FType) {
    case varEmpty: return 0;
    case varBoolean: return FInt ? -1 : 0;
    case varCurrency: return CurrencyToInt64(FInt);
    case varUInt64:
      // Values above the int64_t maximum would turn negative in the cast.
      if (FUInt > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) Overflow(FType, "Int64");
      return static_cast<int64_t>(FUInt);
    case varSingle: case varDouble: case varDate:
      if (!RoundToInt64(FDouble, result)) Overflow(FType, "Int64");
      return result;
    case varOleStr: case varString: case varUString:
      // Whole-number text is tried first because a double cannot hold every 64-bit integer
      // exactly. Text such as "2.5" then goes through the float path and rounds to 2.
      if (TryStrToInt64(FStr, result)) return result;
      if (double d; TryStrToFloat(FStr, d)) {
        if (!RoundToInt64(d, result)) Overflow(FType, "Int64");
        return result;
      }
      CastError("Int64");
    default:
      // Null, errors, arrays and interfaces also arrive here and end in CastError.
      if (IsInteger()) return FInt;
      CastError("Int64");
  }
}

int32_t Variant::AsInteger() const {
  if (FType == varNull || IsError() || IsArray() || IsInterface()) CastError("Integer");
  int64_t v = 0;
  // AsInt64 names Int64 in its errors; they are raised again so that the message names the type
  // the caller asked for.
  try {
    v = AsInt64();
  } catch (const EVariantOverflowError&) {
    Overflow(FType, "Integer");
  } catch (const EVariantTypeCastError&) {
    CastError("Integer");
  }
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) Overflow(FType, "Integer");
  return static_cast<int32_t>(v);
}

double Variant::AsDouble(const TFormatSettings& settings) const {
  // Text is parsed with the caller's settings, whereas AsInt64 and AsBoolean take none and use the
  // default ones.
  if (IsString()) {
    double d;
    if (!TryStrToFloat(FStr, d, settings)) CastError("Double");
    return d;
  }
  if (FType == varNull || IsError() || IsArray() || IsInterface()) CastError("Double");
  return NumberValue();
}

int64_t Variant::AsCurrency(const TFormatSettings& settings) const {
  if (FType == varCurrency) return FInt;
  // The limits are the largest magnitudes that survive the multiplication: 922337203685477 * 10000
  // still fits in int64_t, one more does not. Integers in this range stay exact; the rest go
  // through double, where the overflow is detected.
  if (IsInteger() && FType != varUInt64 && FInt >= -922337203685477 && FInt <= 922337203685477) return FInt * 10000;
  int64_t scaled;
  if (!RoundToInt64(AsDouble(settings) * 10000, scaled)) Overflow(FType, "Currency");
  return scaled;
}

TDateTime Variant::AsDateTime(const TFormatSettings& settings) const {
  if (IsString()) {
    TDateTime d;
    // Date text takes precedence; text that is not a date may still be a plain number, which is
    // used as the date value itself.
    if (TryStrToDateTime(FStr, d, settings) || TryStrToFloat(FStr, d, settings)) return d;
    CastError("Date");
  }
  if (FType == varNull || IsError() || IsArray() || IsInterface()) CastError("Date");
  return NumberValue();
}

bool Variant::AsBoolean() const {
  if (IsString()) {
    bool b;
    // The words true and false are tried before numbers, in any letter case; otherwise numeric
    // text is true when it is not zero.
    if (IsBooleanText(FStr, b)) return b;
    double d;
    if (TryStrToFloat(FStr, d)) return d != 0;
    CastError("Boolean");
  }
  if (FType == varNull || IsError() || IsArray() || IsInterface()) CastError("Boolean");
  // varUInt64 is tested on its own field; other types go through NumberValue.
  return FType == varUInt64 ? FUInt != 0 : NumberValue() != 0;
}

WideString Variant::AsString(const TFormatSettings& settings) const {
  switch (FType) {
    case varEmpty: return u"";
    case varBoolean: return FInt ? u"True" : u"False";
    case varSingle: return FloatToStr(FDouble, settings, 7);
    case varDouble: return FloatToStr(FDouble, settings);
    case varCurrency: return CurrToStr(FInt, settings);
    case varDate: return DateTimeToStr(FDouble, settings);
    case varUInt64: return Utf8ToWide(std::to_string(FUInt));
    case varOleStr: case varString: case varUString: return FStr;
    default:
      if (IsInteger()) return IntToStr(FInt);
      // Null ends up here and throws; VarToStr is the variant of this conversion that accepts it.
      CastError("UnicodeString");
  }
}

int32_t Variant::ErrorCode() const {
  if (!IsError()) CastError("Error");
  return static_cast<int32_t>(FInt);
}

const TVarArray& Variant::Array() const {
  if (!IsArray()) throw EVariantInvalidOpError("Variant is not an array");
  return *FArray;
}

TVarArray& Variant::Array() {
  if (!IsArray()) throw EVariantInvalidOpError("Variant is not an array");
  // Another variant may hold the same array, so it is cloned before a writable reference is handed
  // out. Don't keep such a reference across copies of the variant: a later call may clone, and the
  // old reference then points to the array this variant has left.
  if (FArray.use_count() > 1) FArray = std::make_shared<TVarArray>(*FArray);
  return *FArray;
}

bool operator==(const Variant& a, const Variant& b) {
  // Equality is strict about type: an Integer 1 and an Int64 1 differ here, while VarCompareValue
  // treats them as equal. Two nulls are equal.
  if (a.FType != b.FType) return false;
  if (a.IsString()) return a.FStr == b.FStr;
  if (a.IsArray()) return a.FArray->Items() == b.FArray->Items() && a.FArray->DimCount() == b.FArray->DimCount();
  if (a.IsInterface()) return a.InterfaceIdentity() == b.InterfaceIdentity();
  switch (a.FType) {
    case varEmpty: case varNull: return true;
    case varSingle: case varDouble: case varDate: return a.FDouble == b.FDouble;
    default: return a.FInt == b.FInt;
  }
}

WideString VarToStr(const Variant& v, const TFormatSettings& settings) {
  return v.IsNull() ? WideString() : v.AsString(settings);
}

}  // namespace rz

// ---- comparison and arithmetic ----

namespace rz {

namespace {

[[noreturn]] void InvalidOp() { throw EVariantInvalidOpError("Invalid variant operation"); }

// These kinds have no value to compute with, so the operators and VarCompareValue reject them
// before converting anything.
bool IsOpaque(const Variant& v) { return v.IsError() || v.IsArray() || v.IsInterface(); }
// Empty counts both as text and as an integer (see IsIntegral), so it acts as "" beside a string
// and as 0 beside a number.
bool IsTextual(const Variant& v) { return v.IsString() || v.IsEmpty(); }
// Lists the types whose values all fit in int32_t. varLongWord is left out because its upper half
// does not, so arithmetic with it gives 64-bit results.
bool IsSmallInteger(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: case varBoolean: case varSmallint: case varInteger:
    case varShortInt: case varByte: case varWord:
      return true;
    default:
      return false;
  }
}
bool IsIntegral(const Variant& v) { return v.IsInteger() || v.IsEmpty() || v.IsBoolean(); }

template <class T>
int Order(const T& a, const T& b) {
  // Needs only operator<, so it serves strings and numbers alike.
  return a < b ? -1 : (b < a ? 1 : 0);
}

TVariantRelationship FromOrder(int order) {
  return order < 0 ? vrLessThan : (order > 0 ? vrGreaterThan : vrEqual);
}

Variant IntegerResult(int64_t value, bool small) {
  // Two small operands give a 32-bit result while it fits: 2147483647 + 1 leaves that range and is
  // returned as a 64-bit value.
  if (small && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    return Variant(static_cast<int32_t>(value));
  }
  return Variant(value);
}

enum class Op { Add, Sub, Mul };

bool IntegerOp(Op op, int64_t a, int64_t b, int64_t& r) {
  switch (op) {
    // The builtins return true on overflow, so the negation makes true mean that r holds the exact
    // result.
    case Op::Add: return !__builtin_add_overflow(a, b, &r);
    case Op::Sub: return !__builtin_sub_overflow(a, b, &r);
    case Op::Mul: return !__builtin_mul_overflow(a, b, &r);
  }
  return false;
}

double FloatOp(Op op, double a, double b) {
  switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
  }
  return 0;
}

Variant CurrencyResult(double value) {
  int64_t scaled;
  // Tested before scaling, since converting a double outside the int64_t range is undefined. The
  // limit is about 2^63 / 10000.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2233720368547758e14) Overflow(varDouble, "Currency");
  scaled = static_cast<int64_t>(std::nearbyint(value * 10000));
  return Variant::FromCurrency(scaled);
}

Variant Arithmetic(Op op, const Variant& a, const Variant& b) {
  // Null wins over every other check: null plus an array is null, not an error.
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  if (IsOpaque(a) || IsOpaque(b)) InvalidOp();
  // Plus joins text only when both sides are textual. A string beside a number is converted
  // instead, so "2" + 3 is 5.
  if (op == Op::Add && a.IsString() && IsTextual(b)) return Variant(a.AsString() + b.AsString());
  if (op == Op::Add && a.IsEmpty() && b.IsString()) return b;
  // varUInt64 is kept out because AsInt64 throws for its upper half; it is computed as double
  // below.
  if (IsIntegral(a) && IsIntegral(b) && a.VarType() != varUInt64 && b.VarType() != varUInt64) {
    int64_t r;
    if (IntegerOp(op, a.AsInt64(), b.AsInt64(), r)) return IntegerResult(r, IsSmallInteger(a) && IsSmallInteger(b));
    // An integer overflow is not an error; the result is computed again as a double.
    return Variant(FloatOp(op, a.AsDouble(), b.AsDouble()));
  }
  const double result = FloatOp(op, a.AsDouble(), b.AsDouble());
  const bool anyDouble = a.VarType() == varDouble || a.VarType() == varSingle || a.IsString() ||
                         b.VarType() == varDouble || b.VarType() == varSingle || b.IsString();
  if (op != Op::Mul && (a.IsDate() || b.IsDate())) {
    // The difference of two dates is a plain number; a date combined with anything else by plus or
    // minus stays a date. Multiplication skips this and gives an ordinary number.
    const bool dateMinusDate = op == Op::Sub && a.IsDate() && b.IsDate();
    return dateMinusDate ? Variant(result) : Variant::FromDate(result);
  }
  // A double, single or string operand makes the result a double even when the other side is
  // currency.
  if (!anyDouble && (a.VarType() == varCurrency || b.VarType() == varCurrency)) {
    // Sums and differences of two currencies work on the scaled integers and stay exact: 0.10 +
    // 0.20 is 1000 + 2000 = 3000. A product would be scaled twice, so it is computed as a double
    // and scaled once by CurrencyResult.
    if (op != Op::Mul && a.VarType() == varCurrency && b.VarType() == varCurrency) {
      int64_t r;
      if (!IntegerOp(op, a.AsCurrency(), b.AsCurrency(), r)) Overflow(varCurrency, "Currency");
      return Variant::FromCurrency(r);
    }
    return CurrencyResult(result);
  }
  return Variant(result);
}

}  // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  // Null equals only null; against any other value the answer is unequal, without an order.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull() ? vrEqual : vrNotEqual;
  if (IsOpaque(a) || IsOpaque(b)) InvalidOp();
  // Two texts compare as text, so "10" sorts before "9"; a text beside a number compares by value,
  // so "10" is greater than 9.
  if (IsTextual(a) && IsTextual(b)) return FromOrder(Order(a.AsString(), b.AsString()));
  if (IsIntegral(a) && IsIntegral(b) && a.VarType() != varUInt64 && b.VarType() != varUInt64) {
    return FromOrder(Order(a.AsInt64(), b.AsInt64()));
  }
  // Compares the scaled integers, which avoids the rounding of a conversion to double.
  if (a.VarType() == varCurrency && b.VarType() == varCurrency) return FromOrder(Order(a.AsCurrency(), b.AsCurrency()));
  return FromOrder(Order(a.AsDouble(), b.AsDouble()));
}

Variant operator+(const Variant& a, const Variant& b) { return Arithmetic(Op::Add, a, b); }
Variant operator-(const Variant& a, const Variant& b) { return Arithmetic(Op::Sub, a, b); }
Variant operator*(const Variant& a, const Variant& b) { return Arithmetic(Op::Mul, a, b); }

Variant operator/(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  if (IsOpaque(a) || IsOpaque(b)) InvalidOp();
  // Division works in double even for integers, so 7 / 2 gives 3.5. An empty divisor converts to 0
  // and throws.
  const double divisor = b.AsDouble();
  if (divisor == 0) throw EZeroDivide("Division by zero");
  return Variant(a.AsDouble() / divisor);
}

Variant operator-(const Variant& a) {
  if (a.IsNull()) return a;
  if (IsOpaque(a)) InvalidOp();
  // Subtracting from zero reuses the result rules of Arithmetic: negating a date gives a date, and
  // negating the lowest 32-bit integer gives a 64-bit value.
  return Arithmetic(Op::Sub, Variant(0), a);
}

Variant VarMod(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  if (IsOpaque(a) || IsOpaque(b)) InvalidOp();
  // Operands are rounded to integers first, so 7.5 mod 3 is 8 mod 3 = 2, and a divisor of 0.4
  // becomes 0 and throws.
  const int64_t divisor = b.AsInt64();
  if (divisor == 0) throw EZeroDivide("Division by zero");
  const int64_t dividend = a.AsInt64();
  // The lowest int64_t value % -1 overflows, and the remainder for -1 is 0 in any case. Otherwise
  // the sign follows the dividend: -7 mod 3 is -1.
  const int64_t r = divisor == -1 ? 0 : dividend % divisor;
  return IntegerResult(r, IsSmallInteger(a) && IsSmallInteger(b));
}

}  // namespace rz
