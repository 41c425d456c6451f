// RC4 stream cipher, and the per-block key of RC4-encrypted workbooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "biff/md5.h"

namespace rz {

class TRC4 {
 public:
  // The key schedule for a key of 1 to 256 bytes.
  void prepare_key(const uint8_t* Key, size_t KeyLength);
  // XORs Count bytes in place with the key stream, which continues across
  // calls.
  void Process(uint8_t* Data, size_t Count);
  // Keys the cipher for one 1024-byte block of an encrypted record stream:
  // the MD5 of the first 5 bytes of KeyBase followed by Block (little-endian).
  void MakeKey(uint32_t Block, const TMD5Digest& KeyBase);

 private:
  uint8_t State[256];
  uint8_t x = 0, y = 0;
};

}  // namespace rz
