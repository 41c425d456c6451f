/*
 * Keeps a protection flag and the hash of its password; a password is checked by hashing it again
 * and comparing.
 */
#include "model/xlsprotect.h"

namespace rz {

uint16_t PasswordVerifier(const WideString& Password) {
  if (Password.empty()) return 0;
  uint32_t v = 0;
  uint32_t i = 0;
  for (char16_t ch : Password) {
    ++i;
    const uint32_t c = static_cast<uint32_t>(ch) & 0x7FFF;
    uint32_t r = i;
    while (r > 15) r -= 15;
    // Rotates the 15-bit character left by its 1-based position, which wraps after 15. For the
    // password A, 0x41 becomes 0x82, and 0x82 ^ 1 ^ 0xCE4B gives 0xCEC8.
    v ^= ((c << r) & 0x7FFF) | (c >> (15 - r));
  }
  v ^= static_cast<uint16_t>(Password.size()) ^ 0xCE4Bu;
  return static_cast<uint16_t>(v);
}

void TXLSProtect::Protect(const WideString& Password) {
  const uint16_t verifier = PasswordVerifier(Password);
  if (FIsPassword && verifier != FEncodedPassword) return;
  FProtected = true;
  FIsPassword = !Password.empty();
  FEncodedPassword = verifier;
}

bool TXLSProtect::UnProtect(const WideString& Password) {
  if (FProtected && FIsPassword && PasswordVerifier(Password) != FEncodedPassword) return false;
  FProtected = false;
  FIsPassword = false;
  FEncodedPassword = 0;
  return true;
}

void TXLSProtect::ProtectEncode(uint16_t AEncodedPassword) {
  FEncodedPassword = AEncodedPassword;
  FIsPassword = AEncodedPassword != 0;
}

}  // namespace rz
