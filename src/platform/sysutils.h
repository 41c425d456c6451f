// Basic text types and the exception hierarchy shared by every subsystem.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace rz {

// Text is UTF-16 throughout the library.
using WideString = std::u16string;
// 8-bit text or raw bytes (file contents, code-page encoded text).
using RawByteString = std::string;

WideString Utf8ToWide(std::string_view utf8);      // ill-formed input becomes U+FFFD
std::string WideToUtf8(std::u16string_view text);  // lone surrogates become U+FFFD

// Base of every exception the library raises; the message is UTF-16.
class Exception : public std::exception {
 public:
  explicit Exception(WideString message);
  explicit Exception(std::string_view utf8Message);
  const WideString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }

 private:
  WideString FMessage;
  std::string FUtf8;
};

// A value that cannot be converted to the wanted type.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A division or remainder by zero.
class EZeroDivide : public Exception {
 public:
  using Exception::Exception;
};

// Integer text: blanks (spaces) before a sign are skipped; "$", "x", "X" or
// "0x" after the sign select hexadecimal, whose digits may fill all bits (so
// "$FFFFFFFF" is -1); anything after the digits, an empty text and a decimal
// value out of range fail.
bool TryStrToInt(std::u16string_view text, int32_t& value);
bool TryStrToInt64(std::u16string_view text, int64_t& value);
int32_t StrToInt(std::u16string_view text);  // EConvertError on failure
int64_t StrToInt64(std::u16string_view text);
int32_t StrToIntDef(std::u16string_view text, int32_t defaultValue);
int64_t StrToInt64Def(std::u16string_view text, int64_t defaultValue);
WideString IntToStr(int64_t value);

}  // namespace rz
