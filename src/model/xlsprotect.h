// TXLSProtect: the protection flag and 16-bit password verifier of a sheet or
// of the workbook structure, with the option bits the file formats carry.
#pragma once

#include <cstdint>

#include "platform/sysutils.h"

namespace rz {

// The 16-bit verifier of the binary format's protection records, over the
// password's UTF-16 code units reduced to 15 bits; 0 for an empty password.
uint16_t PasswordVerifier(const WideString& Password);

class TXLSProtect {
 public:
  static constexpr uint16_t DefaultOptions = 0x4400;

  // Protects. With a password already set the call acts only when Password
  // matches it; an empty Password then clears the password.
  void Protect(const WideString& Password);
  // Unprotects when Password matches (any password of an unprotected or
  // password-less object does); False and no change on a mismatch.
  bool UnProtect(const WideString& Password);

  bool GetProtected() const { return FProtected; }
  bool GetIsPassword() const { return FIsPassword; }
  uint16_t GetEncodedPassword() const { return FEncodedPassword; }
  uint16_t GetOptions() const { return FOptions; }

  // Used by the readers.
  void SetProtected(bool Value) { FProtected = Value; }
  void SetOptions(uint16_t AOptions) { FOptions = AOptions; }
  // Stores a verifier read from a file; a nonzero one marks a password.
  void ProtectEncode(uint16_t AEncodedPassword);

 private:
  bool FProtected = false;
  bool FIsPassword = false;
  uint16_t FEncodedPassword = 0;
  uint16_t FOptions = DefaultOptions;
};

}  // namespace rz
