/*
 * Checks MD5 against published digests, against itself when the same bytes arrive in pieces, and
 * at the level of a single 64-byte block. Digests are compared as arrays or, through Hex, as
 * lower-case text. The tests share no state.
 */
#include "biff/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace rz {
namespace {

std::string Hex(const TMD5Digest& d) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) s += {kDigits[b >> 4], kDigits[b & 15]};
  return s;
}

// The test suite of RFC 1321.
TEST(MD5, RfcTestSuite) {
  struct Case {
    std::string message, digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(MD5Digest(c.message.data(), c.message.size())), c.digest) << c.message;
}

TEST(MD5, PiecewiseUpdatesEqualOneUpdate) {
  std::string message;
  // The cast keeps the low eight bits, so i = 37 gives 259 and stores 3.
  for (int i = 0; i < 1000; ++i) message += static_cast<char>(i * 7);
  const TMD5Digest whole = MD5Digest(message.data(), message.size());
  // Sizes just below, at and above 64 leave a different remainder between calls; 200 spans several
  // blocks in one call.
  for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
    TMD5Hash hash;
    for (size_t at = 0; at < message.size(); at += piece)
      hash.Update(message.data() + at, std::min(piece, message.size() - at));
    TMD5Digest digest;
    hash.MDFinal(digest);
    EXPECT_EQ(digest, whole) << piece;
  }
}

// Compressing a block padded by hand equals the digest of the bare message.
TEST(MD5, CompressionOfAPaddedBlockIsTheDigest) {
  uint8_t block[64] = {'a', 'b', 'c', 0x80};
  // The length field starts at offset 56, low byte first: 3 bytes * 8 = 24.
  block[56] = 24;  // bits
  EXPECT_EQ(Hex(MD5Compress(block, sizeof block)), "900150983cd24fb0d6963f7d28e17f72");
  TMD5Hash hash;
  TMD5Digest initial;
  // With no Update before it, Store shows the starting state, low byte of each word first:
  // 0x67452301 becomes 01 23 45 67.
  hash.Store(initial);
  EXPECT_EQ(Hex(initial), "0123456789abcdeffedcba9876543210");
}

}  // namespace
}  // namespace rz
