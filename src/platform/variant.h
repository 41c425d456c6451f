// Variant: the dynamically typed value that crosses the model's interfaces.
// Kinds and type codes are those of automation variants; conversions round
// half to even for integers and use the format settings for text. A failed
// conversion throws EVariantTypeCastError, a value out of the target's range
// EVariantOverflowError (both are EConvertError).
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sysutils.h"

namespace rz {

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varUnknown = 0x000D,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varString = 0x0100,
  varUString = 0x0102,
  varArray = 0x2000,  // flag; arrays hold Variants: varArray | varVariant
};

class EVariantError : public EConvertError {
 public:
  using EConvertError::EConvertError;
};
class EVariantTypeCastError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};
class EVariantOverflowError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};
// An operation the operands' kinds do not support (arithmetic on arrays...).
class EVariantInvalidOpError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};
// An array index outside its dimension's bounds.
class EVariantBadIndexError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

class Variant;

struct TVarArrayBound {
  int32_t LowBound = 0;
  int32_t ElementCount = 0;
};

// A rectangular array of Variants with a lower bound per dimension; elements
// are stored with the first index varying slowest.
class TVarArray {
 public:
  explicit TVarArray(std::vector<TVarArrayBound> bounds);
  int DimCount() const { return static_cast<int>(FBounds.size()); }
  int32_t LowBound(int dim) const;   // dim is 1-based; EVariantBadIndexError
  int32_t HighBound(int dim) const;
  size_t ElementCount() const;
  const Variant& Get(const std::vector<int32_t>& indices) const;
  Variant& Get(const std::vector<int32_t>& indices);
  const std::vector<Variant>& Items() const { return FItems; }

 private:
  size_t Offset(const std::vector<int32_t>& indices) const;
  std::vector<TVarArrayBound> FBounds;
  std::vector<Variant> FItems;
};

// What a Variant of kind Interface holds: a counted reference of any type.
class TVarInterface {
 public:
  virtual ~TVarInterface() = default;
  virtual const void* Identity() const = 0;
};

template <class Ref>
class TVarInterfaceOf : public TVarInterface {
 public:
  explicit TVarInterfaceOf(Ref ref) : FRef(std::move(ref)) {}
  const void* Identity() const override { return FRef.get(); }
  const Ref& Get() const { return FRef; }

 private:
  Ref FRef;
};

class Variant {
 public:
  Variant() = default;
  Variant(int32_t v) : FType(varInteger), FInt(v) {}
  Variant(int64_t v) : FType(varInt64), FInt(v) {}
  Variant(double v) : FType(varDouble), FDouble(v) {}
  Variant(float v) : FType(varSingle), FDouble(v) {}
  Variant(bool v) : FType(varBoolean), FInt(v ? 1 : 0) {}
  Variant(WideString v) : FType(varUString), FStr(std::move(v)) {}
  Variant(const char16_t* v) : Variant(WideString(v)) {}
  Variant(std::u16string_view v) : Variant(WideString(v)) {}
  Variant(const char*) = delete;  // 8-bit text has no code page here

  static Variant Null();
  // Integer kinds of other widths (varShortInt .. varUInt64); the value is
  // wrapped to the kind's width.
  static Variant OfInteger(TVarType type, int64_t value);
  static Variant FromDate(TDateTime value);
  static Variant FromCurrency(int64_t scaledBy10000);
  static Variant FromError(int32_t code);
  // A string kind other than varUString (varOleStr, varString).
  static Variant OfString(TVarType type, WideString value);
  static Variant CreateArray(std::vector<TVarArrayBound> bounds);
  template <class Ref>
  static Variant FromInterface(Ref ref, TVarType type = varUnknown) {
    Variant v;
    v.FType = type;
    v.FIntf = std::make_shared<TVarInterfaceOf<Ref>>(std::move(ref));
    return v;
  }

  TVarType VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  bool IsEmptyOrNull() const { return FType == varEmpty || FType == varNull; }
  bool IsInteger() const;  // the integer widths
  bool IsFloat() const;    // single, double, currency
  bool IsNumeric() const { return IsInteger() || IsFloat(); }
  bool IsString() const { return FType == varOleStr || FType == varString || FType == varUString; }
  bool IsDate() const { return FType == varDate; }
  bool IsBoolean() const { return FType == varBoolean; }
  bool IsError() const { return FType == varError; }
  bool IsArray() const { return (FType & varArray) != 0; }
  bool IsInterface() const { return FType == varUnknown || FType == varDispatch; }

  // Empty converts to 0, False or empty text; Null, errors, arrays and
  // interfaces do not convert. Text converts by the format settings;
  // Booleans are -1 and 0 as numbers.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble(const TFormatSettings& settings = FormatSettings()) const;
  int64_t AsCurrency(const TFormatSettings& settings = FormatSettings()) const;  // scaled by 10000
  TDateTime AsDateTime(const TFormatSettings& settings = FormatSettings()) const;
  bool AsBoolean() const;  // text: "True"/"False" in any case, or a number
  // Numbers in the general form with 15 digits, dates as date and time,
  // Booleans as "True"/"False".
  WideString AsString(const TFormatSettings& settings = FormatSettings()) const;
  int32_t ErrorCode() const;  // EVariantTypeCastError unless an error value

  const TVarArray& Array() const;  // EVariantInvalidOpError unless an array
  TVarArray& Array();
  // The reference held, or an empty Ref when the Variant holds no interface
  // of exactly that type.
  template <class Ref>
  Ref AsInterface() const {
    auto* holder = dynamic_cast<const TVarInterfaceOf<Ref>*>(FIntf.get());
    return holder ? holder->Get() : Ref();
  }
  const void* InterfaceIdentity() const { return FIntf ? FIntf->Identity() : nullptr; }

  // Same kind and same value (arrays element by element); no conversion.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  [[noreturn]] void CastError(const char* target) const;
  double NumberValue() const;  // numeric kinds, dates and Booleans

  TVarType FType = varEmpty;
  union {
    int64_t FInt = 0;
    uint64_t FUInt;
    double FDouble;
  };
  WideString FStr;
  std::shared_ptr<TVarArray> FArray;  // shared until written (copy on write)
  std::shared_ptr<const TVarInterface> FIntf;
};

// Name of a type code as the messages show it ("Double", "UnicodeString").
WideString VarTypeAsText(TVarType type);

// Text of a value: Null and Empty give empty text.
WideString VarToStr(const Variant& v, const TFormatSettings& settings = FormatSettings());

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

// Compares by the kinds' rules: numbers (dates, Booleans) numerically, texts
// by their UTF-16 code units, a text against a number as a number (a text
// that is not one raises EVariantTypeCastError); Empty is 0 or empty text;
// Null equals only Null (vrNotEqual otherwise). Errors, arrays and interfaces
// raise EVariantInvalidOpError.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);

// Arithmetic by the kinds' rules: Null in, Null out; Empty counts as 0;
// texts are converted to numbers (texts added to texts are joined); integers
// stay integers while they fit, dates stay dates when a number is added or
// subtracted; "/" always gives a double; VarMod takes both as integers.
// Division by zero raises EZeroDivide.
Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);
Variant operator-(const Variant& a);
Variant VarMod(const Variant& a, const Variant& b);

}  // namespace rz
