// Test-side record streams and their encryption: records are framed, and a
// stream is encrypted the way a producer does it (RC4 with a salt and a
// verifier, or XOR obfuscation), so that the reader can be checked against
// the plain records and independent readers against the plain file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "biff/md5.h"
#include "biff/rc4.h"
#include "biff/xlsdecrypt.h"
#include "platform/codepages.h"

namespace rz::test {

struct TRecord {
  uint16_t Id;
  std::vector<uint8_t> Body;
};

// A record body of little-endian words, and two bodies joined.
inline std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> b;
  for (uint16_t w : words) b.insert(b.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
  return b;
}

inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr uint16_t kBOF = 0x0809, kEOF = 0x000A, kFilePass = 0x002F, kBoundSheet = 0x0085;

inline std::vector<uint8_t> Frame(const std::vector<TRecord>& records) {
  std::vector<uint8_t> out;
  for (const auto& r : records) {
    const auto n = static_cast<uint16_t>(r.Body.size());
    out.insert(out.end(), {static_cast<uint8_t>(r.Id), static_cast<uint8_t>(r.Id >> 8), static_cast<uint8_t>(n),
                           static_cast<uint8_t>(n >> 8)});
    out.insert(out.end(), r.Body.begin(), r.Body.end());
  }
  return out;
}

inline std::vector<TRecord> Unframe(const std::vector<uint8_t>& stream) {
  std::vector<TRecord> records;
  for (size_t at = 0; at + 4 <= stream.size();) {
    const uint16_t id = static_cast<uint16_t>(stream[at] | stream[at + 1] << 8);
    const size_t n = stream[at + 2] | stream[at + 3] << 8;
    if (at + 4 + n > stream.size()) break;
    records.push_back({id, std::vector<uint8_t>(stream.begin() + at + 4, stream.begin() + at + 4 + n)});
    at += 4 + n;
  }
  return records;
}

inline bool StaysClear(uint16_t id) {
  return id == kBOF || id == kFilePass || id == 0x0194 || id == 0x0195 || id == 0x00E1 || id == 0x0196 || id == 0x0138;
}

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A key stream over absolute stream positions, one call per body.
class TStreamCipher {
 public:
  virtual ~TStreamCipher() = default;
  virtual void Encrypt(uint8_t* data, uint32_t count, uint32_t pos) = 0;
};

class TRC4Cipher : public TStreamCipher {
 public:
  explicit TRC4Cipher(const TMD5Digest& key) : FKey(key) {}
  void Encrypt(uint8_t* data, uint32_t count, uint32_t pos) override {
    for (uint32_t i = 0; i < count; ++i, ++pos) {
      if (pos / 1024 != FBlock || pos < FPos) Rekey(pos);
      for (; FPos < pos; ++FPos) Step(nullptr);
      Step(data + i);
      ++FPos;
    }
  }

 private:
  void Rekey(uint32_t pos) {
    FBlock = pos / 1024;
    FRC4.MakeKey(FBlock, FKey);
    FPos = FBlock * 1024;
  }
  void Step(uint8_t* b) {
    uint8_t scratch = 0;
    FRC4.Process(b ? b : &scratch, 1);
  }
  TMD5Digest FKey;
  TRC4 FRC4;
  uint32_t FBlock = 0xFFFFFFFF, FPos = 0;
};

class TXorCipher : public TStreamCipher {
 public:
  explicit TXorCipher(const uint8_t key[16]) { std::copy(key, key + 16, FKey); }
  // Index of a body's first byte: (position + length) mod 16.
  void Encrypt(uint8_t* data, uint32_t count, uint32_t pos) override {
    uint32_t index = (pos + count) % 16;
    for (uint32_t i = 0; i < count; ++i, index = (index + 1) % 16) {
      const uint8_t v = data[i] ^ FKey[index];
      data[i] = static_cast<uint8_t>(v >> 3 | v << 5);
    }
  }

 private:
  uint8_t FKey[16];
};

// The RC4 FILEPASS body for a password and the intermediate key it implies.
inline std::vector<uint8_t> RC4FilePass(const std::u16string& password, TMD5Digest& key, uint16_t major = 1,
                                        uint16_t minor = 1) {
  std::vector<uint8_t> body(TXLSDecrypterRC4::kFilePassSize);
  Put16(body, 0, 1);
  Put16(body, 2, major);
  Put16(body, 4, minor);
  for (int i = 0; i < 16; ++i) body[6 + i] = static_cast<uint8_t>(0x31 * i + 7);  // salt
  std::vector<uint8_t> utf16;
  for (char16_t c : password) utf16.insert(utf16.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  const TMD5Digest h0 = MD5Digest(utf16.data(), utf16.size());
  std::vector<uint8_t> material;
  for (int i = 0; i < 16; ++i) {
    material.insert(material.end(), h0.begin(), h0.begin() + 5);
    material.insert(material.end(), body.begin() + 6, body.begin() + 22);
  }
  key = MD5Digest(material.data(), material.size());
  uint8_t verifier[32];
  for (int i = 0; i < 16; ++i) verifier[i] = static_cast<uint8_t>(0xA0 + 3 * i);
  const TMD5Digest hash = MD5Digest(verifier, 16);
  std::copy(hash.begin(), hash.end(), verifier + 16);
  TRC4 rc4;
  rc4.MakeKey(0, key);
  rc4.Process(verifier, 32);
  std::copy(verifier, verifier + 32, body.begin() + 22);
  return body;
}

// The XOR FILEPASS body (BIFF8: type word 0 first; BIFF5: key and verifier
// only) and the 16-byte key that the obfuscation uses.
inline std::vector<uint8_t> XorFilePass(const std::u16string& password, uint16_t key, bool biff8, uint8_t xorKey[16]) {
  const RawByteString pw = WideToAnsi(password);
  std::vector<uint8_t> body(biff8 ? 6 : 4);
  const size_t at = biff8 ? 2 : 0;
  Put16(body, at, key);
  Put16(body, at + 2, TXLSDecrypterXOR::PasswordVerifier(pw));
  static const uint8_t kPad[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                   0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
  for (size_t i = 0; i < 16; ++i) {
    const uint8_t b = i < pw.size() ? static_cast<uint8_t>(pw[i]) : kPad[i - pw.size()];
    const uint8_t v = static_cast<uint8_t>(b ^ (i % 2 ? key >> 8 : key & 0xFF));
    xorKey[i] = static_cast<uint8_t>(v << 2 | v >> 6);
  }
  return body;
}

// Frames the records, encrypting every body after the FILEPASS record
// except those left in the clear and the sheet offset of BOUNDSHEET.
inline std::vector<uint8_t> EncryptRecords(const std::vector<TRecord>& records, TStreamCipher& cipher) {
  std::vector<uint8_t> out;
  bool encrypting = false;
  for (const auto& r : records) {
    std::vector<uint8_t> one = Frame({r});
    const auto pos = static_cast<uint32_t>(out.size() + 4);
    if (encrypting && !StaysClear(r.Id) && !r.Body.empty()) {
      const uint32_t keep = r.Id == kBoundSheet && r.Body.size() >= 4 ? 4 : 0;
      std::vector<uint8_t> saved(one.begin() + 4, one.begin() + 4 + keep);
      cipher.Encrypt(one.data() + 4, static_cast<uint32_t>(r.Body.size()), pos);
      std::copy(saved.begin(), saved.end(), one.begin() + 4);
    }
    if (r.Id == kFilePass) encrypting = true;
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// A plain workbook stream with FILEPASS inserted after its first BOF; the
// sheet offsets of BOUNDSHEET records move with the inserted bytes.
inline std::vector<TRecord> InsertFilePass(std::vector<TRecord> records, std::vector<uint8_t> filePass) {
  const auto shift = static_cast<uint32_t>(4 + filePass.size());
  for (auto& r : records)
    if (r.Id == kBoundSheet && r.Body.size() >= 4) {
      uint32_t at = r.Body[0] | r.Body[1] << 8 | r.Body[2] << 16 | static_cast<uint32_t>(r.Body[3]) << 24;
      at += shift;
      for (int i = 0; i < 4; ++i) r.Body[i] = static_cast<uint8_t>(at >> (8 * i));
    }
  records.insert(records.begin() + 1, {kFilePass, std::move(filePass)});
  return records;
}

}  // namespace rz::test
