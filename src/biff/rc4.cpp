/*
 * Runs a byte-wise XOR cipher from a 256-byte permutation and two indices; prepare_key or MakeKey
 * must come before Process, and since XOR undoes itself, the same call encrypts and decrypts.
 */
#include "biff/rc4.h"

#include <utility>

namespace rz {

void TRC4::prepare_key(const uint8_t* Key, size_t KeyLength) {
  for (int i = 0; i < 256; ++i) State[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + State[i] + Key[i % KeyLength]);
    std::swap(State[i], State[j]);
  }
  x = y = 0;
}

void TRC4::Process(uint8_t* Data, size_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    x = static_cast<uint8_t>(x + 1);
    y = static_cast<uint8_t>(y + State[x]);
    std::swap(State[x], State[y]);
    // The cast wraps the sum to 8 bits, so 200 + 100 reads State[44].
    Data[i] ^= State[static_cast<uint8_t>(State[x] + State[y])];
  }
}

void TRC4::MakeKey(uint32_t Block, const TMD5Digest& KeyBase) {
  // One pre-padded MD5 block: 9 bytes of message, 0x80, the bit length 72.
  uint8_t block[64] = {};
  for (int i = 0; i < 5; ++i) block[i] = KeyBase[i];
  for (int i = 0; i < 4; ++i) block[5 + i] = static_cast<uint8_t>(Block >> (8 * i));
  block[9] = 0x80;
  block[56] = 72;
  const TMD5Digest key = MD5Compress(block, sizeof block);
  prepare_key(key.data(), key.size());
}

}  // namespace rz
