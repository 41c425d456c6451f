/*
 * Derives the key of an encrypted workbook from its FILEPASS body and the password, then decrypts
 * the record stream in place. CheckPassword must return 1 before Skip or Decrypt is used, because
 * it sets up the key and puts the stream position at 0. From then on the caller has to pass over
 * the stream's bytes in order and without gaps: the RC4 class picks its key block and offset from
 * that position, the XOR class its place in the 16-byte key.
 */
#include "biff/xlsdecrypt.h"

#include <algorithm>

#include "platform/codepages.h"

namespace rz {

namespace {

constexpr uint32_t kRC4BlockSize = 1024;

// The pad bytes that fill an XOR key after the password.
constexpr uint8_t kXorPad[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                 0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

uint8_t RotateLeft(uint8_t v, int n) { return static_cast<uint8_t>(v << n | v >> (8 - n)); }

void CopyBytes(const TXLSBlob& blob, uint32_t at, uint8_t* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out[i] = blob.GetByte(at + i);
}

}  // namespace

// ---- RC4

int TXLSDecrypterRC4::CheckPassword(const TXLSBlob& FilePass, const WideString& Password) {
  FPassword = Password;
  if (Password.size() > 31) return xlsErrPasswordTooLong;
  if (FilePass.GetDataSize() < kFilePassSize) return xlsErrFilePassTooShort;
  std::vector<uint8_t> utf16;
  for (char16_t c : Password) utf16.insert(utf16.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  const TMD5Digest h0 = MD5Digest(utf16.data(), utf16.size());
  uint8_t salt[16];
  CopyBytes(FilePass, 6, salt, 16);
  uint8_t material[16 * 21];
  // Sixteen copies of 5 hash bytes and 16 salt bytes make the 336 bytes hashed into FMD5.
  for (int i = 0; i < 16; ++i) {
    std::copy(h0.begin(), h0.begin() + 5, material + 21 * i);
    std::copy(salt, salt + 16, material + 21 * i + 5);
  }
  FMD5 = MD5Digest(material, sizeof material);

  uint8_t verifier[32];
  CopyBytes(FilePass, 22, verifier, 32);  // the verifier, then its hash
  FRC4.MakeKey(0, FMD5);
  FRC4.Process(verifier, sizeof verifier);
  const TMD5Digest hash = MD5Digest(verifier, 16);
  if (!std::equal(hash.begin(), hash.end(), verifier + 16)) return xlsErrWrongPassword;
  // The check has used up 32 bytes of block 0's key stream; -1 matches no block, so the first use
  // keys afresh.
  FBlock = -1;
  FStreamPos = 0;
  return 1;
}

void TXLSDecrypterRC4::EnterBlock() {
  const int64_t block = FStreamPos / kRC4BlockSize;
  if (block == FBlock) return;
  FBlock = block;
  FRC4.MakeKey(static_cast<uint32_t>(block), FMD5);
  if (!FScratchBuf) FScratchBuf = std::make_unique<TXLSBlob>(kRC4BlockSize);
  // Discards the key stream before the position: at 1500 the block is 1 and 476 bytes are run off.
  FRC4.Process(FScratchBuf->GetBuff(), FStreamPos % kRC4BlockSize);
}

// Runs the key stream over Count bytes at FStreamPos, block by block.
void TXLSDecrypterRC4::Process(uint8_t* Data, uint32_t Count) {
  while (Count > 0) {
    EnterBlock();
    const uint32_t n = std::min(Count, kRC4BlockSize - FStreamPos % kRC4BlockSize);
    FRC4.Process(Data ? Data : FScratchBuf->GetBuff(), n);  // EnterBlock made the scratch buffer
    FStreamPos += n;
    Count -= n;
    if (Data) Data += n;
  }
}

// Within the keyed block the key stream runs on; a skip into another block
// only moves the position, and the next use re-keys there.
void TXLSDecrypterRC4::Skip(uint32_t Count) {
  if ((static_cast<int64_t>(FStreamPos) + Count) / kRC4BlockSize == FBlock)
    Process(nullptr, Count);
  else
    FStreamPos += Count;
}

void TXLSDecrypterRC4::Decrypt(uint8_t* Data, uint32_t Count) { Process(Data, Count); }

// ---- XOR

uint16_t TXLSDecrypterXOR::PasswordVerifier(const RawByteString& Password) {
  uint32_t verifier = 0;
  for (size_t i = 1; i <= Password.size(); ++i) {
    // Bits shifted past the 15th come round to the bottom: 0x61 at i = 10 gives 0x18400, which
    // folds to 0x0403.
    const uint64_t v = i < 48 ? static_cast<uint64_t>(static_cast<uint8_t>(Password[i - 1])) << i : 0;
    verifier ^= static_cast<uint32_t>((v & 0x7FFF) | ((v & 0x3FFF8000) >> 15));
  }
  return static_cast<uint16_t>(verifier ^ Password.size() ^ 0xCE4B);
}

int TXLSDecrypterXOR::CheckPassword(const TXLSBlob& FilePass, const WideString& Password) {
  const uint32_t size = FilePass.GetDataSize();
  if (size != 4 && size < 6) return xlsErrFilePassTooShort;
  const uint32_t at = size == 4 ? 0 : 2;
  const uint16_t key = FilePass.GetWord(at);
  const RawByteString password = WideToAnsi(Password);
  if (FilePass.GetWord(at + 2) != PasswordVerifier(password)) return xlsErrWrongPassword;
  const size_t n = std::min<size_t>(password.size(), 16);
  for (size_t i = 0; i < 16; ++i) {
    // An empty password uses up the 15 pad bytes, so the last key byte then starts from 0.
    const uint8_t b = i < n ? static_cast<uint8_t>(password[i]) : i - n < sizeof kXorPad ? kXorPad[i - n] : 0;
    FXorKey[i] = RotateLeft(static_cast<uint8_t>(b ^ (i % 2 ? key >> 8 : key & 0xFF)), 2);
  }
  FStreamPos = 0;
  return 1;
}

void TXLSDecrypterXOR::Decrypt(uint8_t* Data, uint32_t Count) {
  // The start depends on where the run ends: position 20 with Count 10 starts at 14. Splitting one
  // run into two calls would therefore pick other key bytes.
  uint32_t index = (FStreamPos + Count) % 16;
  for (uint32_t i = 0; i < Count; ++i) {
    Data[i] = RotateLeft(Data[i], 3) ^ FXorKey[index];
    index = (index + 1) % 16;
  }
  FStreamPos += Count;
}

}  // namespace rz
