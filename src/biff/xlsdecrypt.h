// Decryption of encrypted binary workbooks: the RC4 encryption (MD5-derived
// keys, re-keyed every 1024 bytes of the record stream) and the XOR
// obfuscation. Decrypters follow the record stream's byte position: headers
// and bodies left in the clear are passed with Skip, the rest decrypted in
// place with Decrypt.
#pragma once

#include <cstdint>
#include <memory>

#include "biff/md5.h"
#include "biff/rc4.h"
#include "model/xlsblob.h"

namespace rz {

// Results of a password check.
constexpr int xlsErrFilePassTooShort = -1001;   // FILEPASS body malformed
constexpr int xlsErrUnknownEncryption = -1002;  // encryption type or version not supported
constexpr int xlsErrPasswordRequired = -1003;   // the default password failed and none was given
constexpr int xlsErrPasswordTooLong = -1004;    // more than 31 characters (RC4)
constexpr int xlsErrWrongPassword = -1005;

// The password that the format prescribes for workbooks encrypted without
// one of the user's own; it is tried first.
inline constexpr char16_t kXLSDefaultPassword[] = u"VelvetSweatshop";

class TXLSDecrypter {
 public:
  virtual ~TXLSDecrypter() = default;
  // 1 when Password opens the FILEPASS body, else an xlsErr code.
  virtual int CheckPassword(const TXLSBlob& FilePass, const WideString& Password) = 0;
  // Advances over Count bytes of the stream without decrypting.
  virtual void Skip(uint32_t Count) = 0;
  // Decrypts Count bytes in place, the next Count bytes of the stream.
  virtual void Decrypt(uint8_t* Data, uint32_t Count) = 0;
  void Decrypt(TXLSBlob& Data, uint32_t Count) { Decrypt(Data.GetBuff(), Count); }
};

class TXLSDecrypterRC4 : public TXLSDecrypter {
 public:
  static constexpr size_t kFilePassSize = 54;  // type, version, salt, verifier, verifier hash

  int CheckPassword(const TXLSBlob& FilePass, const WideString& Password) override;
  void Skip(uint32_t Count) override;
  void Decrypt(uint8_t* Data, uint32_t Count) override;

 private:
  // Keys the cipher for the block of FStreamPos when it is another block.
  void EnterBlock();
  void Process(uint8_t* Data, uint32_t Count);

  uint32_t FStreamPos = 0;
  WideString FPassword;
  TMD5Digest FMD5{};  // the intermediate key; its first 5 bytes are the key base
  TRC4 FRC4;
  int64_t FBlock = -1;
  std::unique_ptr<TXLSBlob> FScratchBuf;
};

class TXLSDecrypterXOR : public TXLSDecrypter {
 public:
  int CheckPassword(const TXLSBlob& FilePass, const WideString& Password) override;
  void Skip(uint32_t Count) override { FStreamPos += Count; }
  void Decrypt(uint8_t* Data, uint32_t Count) override;

  // The 16-bit verifier of an 8-bit password.
  static uint16_t PasswordVerifier(const RawByteString& Password);

 private:
  uint32_t FStreamPos = 0;
  uint8_t FXorKey[16] = {};
};

}  // namespace rz
