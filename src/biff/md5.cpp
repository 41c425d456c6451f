/*
 * Computes MD5 over data that may arrive in pieces. Update gathers bytes into 64-byte blocks and
 * Transform folds each full block into the four state words; the fill level of the buffer is not
 * stored but derived from the running bit count. There are two ways to a result: MDFinal adds the
 * standard padding and length first, while CalcHash stores the bare state, so bytes after the last
 * full block do not count. An object used again after MDFinal needs Init first.
 */
#include "biff/md5.h"

#include <cstring>

namespace rz {

namespace {

// n must be 1 to 31, as a shift by 32 is undefined; the table below stays within 4 to 23.
uint32_t Rotl(uint32_t v, int n) { return v << n | v >> (32 - n); }

// Per-step additive constants (the integer part of 2^32 * |sin(i + 1)|) and
// shift amounts of the four rounds.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void TMD5Hash::Init() {
  FHash[0] = 0x67452301;
  FHash[1] = 0xefcdab89;
  FHash[2] = 0x98badcfe;
  FHash[3] = 0x10325476;
  // A zero count also marks the buffer as empty, so old bytes in it need no clearing.
  LenHi = LenLo = 0;
}

void TMD5Hash::Transform(const uint8_t* Block) {
  uint32_t x[16];
  // Words are assembled little-endian on every host: bytes 01 02 03 04 give 0x04030201. The cast
  // keeps a top byte of 0x80 or more out of the sign bit of an int.
  for (int i = 0; i < 16; ++i)
    x[i] =
        Block[4 * i] | Block[4 * i + 1] << 8 | Block[4 * i + 2] << 16 | static_cast<uint32_t>(Block[4 * i + 3]) << 24;
  uint32_t a = FHash[0], b = FHash[1], c = FHash[2], d = FHash[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d), k = i;
        break;
      case 1:
        // Each round reads all 16 words in another order; here i = 16, 17, 18 picks words 1, 6,
        // 11.
        f = (b & d) | (c & ~d), k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d, k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d), k = (7 * i) % 16;
        break;
    }
    const uint32_t next = b + Rotl(a + f + kT[i] + x[k], kShift[round][i % 4]);
    a = d, d = c, c = b, b = next;
  }
  // The block's result is added to the previous state, which chains the blocks together.
  FHash[0] += a, FHash[1] += b, FHash[2] += c, FHash[3] += d;
}

void TMD5Hash::Update(const void* Data, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  // Must be read before the count is advanced below.
  size_t used = (LenLo >> 3) % 64;
  const uint64_t bits = (static_cast<uint64_t>(LenHi) << 32 | LenLo) + static_cast<uint64_t>(Count) * 8;
  LenHi = static_cast<uint32_t>(bits >> 32);
  LenLo = static_cast<uint32_t>(bits);
  while (Count > 0) {
    // With 60 bytes waiting and 10 arriving, 4 complete the block and 6 start the next.
    const size_t n = Count < 64 - used ? Count : 64 - used;
    std::memcpy(Buffer + used, p, n);
    used += n, p += n, Count -= n;
    if (used == 64) {
      Transform(Buffer);
      used = 0;
    }
  }
}

void TMD5Hash::MDFinal(TMD5Digest& Digest) {
  // The length is saved first because the padding passes through Update and raises the count.
  uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = static_cast<uint8_t>(LenLo >> (8 * i));
    length[4 + i] = static_cast<uint8_t>(LenHi >> (8 * i));
  }
  const size_t used = (LenLo >> 3) % 64;
  static const uint8_t kPadding[64] = {0x80};
  // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes: 3 used bytes take 53 more, 60
  // take another 60 and spill into a second block. At least one byte, the 0x80, is always added.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(length, 8);
  Store(Digest);
}

void TMD5Hash::Store(TMD5Digest& Digest) const {
  // Low byte first: 0x67452301 is stored as 01 23 45 67.
  for (int i = 0; i < 16; ++i) Digest[i] = static_cast<uint8_t>(FHash[i / 4] >> (8 * (i % 4)));
}

void TMD5Hash::CalcHash(const void* Data, size_t Count, TMD5Digest& Digest) {
  Init();
  Update(Data, Count);
  Store(Digest);
}

TMD5Digest MD5Digest(const void* Data, size_t Count) {
  TMD5Hash hash;
  hash.Update(Data, Count);
  TMD5Digest digest;
  hash.MDFinal(digest);
  return digest;
}

// Not interchangeable with MD5Digest: for 70 bytes only the first 64 affect the result, and below
// 64 the result is the initial state.
TMD5Digest MD5Compress(const void* Data, size_t Count) {
  TMD5Hash hash;
  TMD5Digest digest;
  hash.CalcHash(Data, Count, digest);
  return digest;
}

}  // namespace rz
