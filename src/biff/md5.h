// MD5 message digest (RFC 1321), with access to the bare compression of
// blocks that the caller has padded itself (the RC4 key derivation of
// encrypted workbooks hashes such blocks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rz {

using TMD5Digest = std::array<uint8_t, 16>;

class TMD5Hash {
 public:
  TMD5Hash() { Init(); }

  // The initial state, message length 0.
  void Init();
  // Adds Count bytes of message; whole 64-byte blocks are compressed at once.
  void Update(const void* Data, size_t Count);
  // Pads the message with its length, compresses the last block and gives
  // the digest. Init must be called before the object is used again.
  void MDFinal(TMD5Digest& Digest);
  // The current state as a digest, without padding.
  void Store(TMD5Digest& Digest) const;
  // Init, Update, Store: the compression of data already padded to whole
  // 64-byte blocks.
  void CalcHash(const void* Data, size_t Count, TMD5Digest& Digest);

 private:
  void Transform(const uint8_t* Block);

  uint32_t FHash[4];
  uint32_t LenHi, LenLo;  // message length in bits
  uint8_t Buffer[64];
};

// The RFC 1321 digest of Count bytes.
TMD5Digest MD5Digest(const void* Data, size_t Count);
// The compression of pre-padded data (see TMD5Hash::CalcHash).
TMD5Digest MD5Compress(const void* Data, size_t Count);

}  // namespace rz
