/*
 * Checks the RC4 key stream against published vectors, then checks that MakeKey derives the same
 * key as an MD5 digest computed by hand. Both tests run Process over zero bytes: RC4 XORs its
 * stream into the data, so the buffer then holds the key stream itself. A key must be set before
 * Process, and each Process call moves the cipher's state on.
 */
#include "biff/rc4.h"

#include <gtest/gtest.h>

#include <vector>

namespace rz {
namespace {

// Two digits make one byte, so "0102" gives 1 and 2; an odd last digit is dropped by the loop's
// bound.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Key-stream vectors of RFC 6229 at offsets 0, 16, 240 and 4096.
TEST(RC4, RfcKeyStreamVectors) {
  struct Case {
    std::string key, at0, at16, at240, at4096;
  };
  const Case cases[] = {
      {"0102030405", "b2396305f03dc027ccc3524a0a1118a8", "6982944f18fc82d589c403a47a0d0919",
       "28cb1132c96ce286421dcaadb8b69eae", "ff25b58995996707e51fbdf08b34d875"},
      {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97", "5248c4959014126a6e8a84f11d1a9e1c",
       "065902e4b620f6cc36c8589f66432f2b", "a36a4c301ae8ac13610ccbc12256cacc"},
  };
  for (const auto& c : cases) {
    const auto key = Bytes(c.key);
    TRC4 rc4;
    rc4.prepare_key(key.data(), key.size());
    // 4112 is 4096 + 16, just enough for the last vector.
    std::vector<uint8_t> stream(4112);
    // In uneven pieces: the key stream continues across calls.
    rc4.Process(stream.data(), 7);
    rc4.Process(stream.data() + 7, stream.size() - 7);
    EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 16), Bytes(c.at0)) << c.key;
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 16, stream.begin() + 32), Bytes(c.at16)) << c.key;
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 240, stream.begin() + 256), Bytes(c.at240)) << c.key;
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 4096, stream.end()), Bytes(c.at4096)) << c.key;
  }
}

// The block key is the MD5 of the key base's first 5 bytes and the block
// number: MakeKey equals keying with that digest.
TEST(RC4, MakeKeyUsesTheDigestOfBaseAndBlock) {
  // The base is 0x10 to 0x1F, but the expected message takes 0x10 to 0x14; a MakeKey that read
  // further bytes would give another stream.
  TMD5Digest base{};
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(0x10 + i);
  // 0x01020304 has four different bytes, so a wrong byte order shows; it enters the message as 04
  // 03 02 01.
  for (uint32_t block : {0u, 1u, 0x01020304u}) {
    const uint8_t message[9] = {0x10,
                                0x11,
                                0x12,
                                0x13,
                                0x14,
                                static_cast<uint8_t>(block),
                                static_cast<uint8_t>(block >> 8),
                                static_cast<uint8_t>(block >> 16),
                                static_cast<uint8_t>(block >> 24)};
    const TMD5Digest key = MD5Digest(message, sizeof message);
    TRC4 expected, made;
    expected.prepare_key(key.data(), key.size());
    made.MakeKey(block, base);
    uint8_t a[32] = {}, b[32] = {};
    expected.Process(a, sizeof a);
    made.Process(b, sizeof b);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 32), std::vector<uint8_t>(b, b + 32)) << block;
  }
}

}  // namespace
}  // namespace rz
