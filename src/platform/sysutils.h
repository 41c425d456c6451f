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

}  // namespace rz
