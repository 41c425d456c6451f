#include "biff/xlsstrm.h"

#include <cstring>

namespace rz {

namespace {

constexpr uint16_t kBOF = 0x0809;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kBoundSheet = 0x0085;

// Records that stay in the clear in an encrypted workbook.
bool IsClearRecord(uint16_t id) {
  switch (id) {
    case kBOF:
    case kFilePass:
    case 0x0194:  // USREXCL
    case 0x0195:  // FILELOCK
    case 0x00E1:  // INTERFACEHDR
    case 0x0196:  // RRDINFO
    case 0x0138:  // RRDHEAD
      return true;
    default:
      return false;
  }
}

bool StartsWithSignature(TStream& stream) {
  uint8_t head[sizeof TCompoundFile::kSignature];
  stream.SetPosition(0);
  const bool isDocument = stream.Read(head, sizeof head) == sizeof head &&
                          TCompoundFile::HasSignature(std::span<const uint8_t>(head, sizeof head));
  stream.SetPosition(0);
  return isDocument;
}

}  // namespace

TXLSReadStream::TXLSReadStream(WideString Password) : FPassword(std::move(Password)) {}

TXLSReadStream::~TXLSReadStream() = default;

int TXLSReadStream::Open(const WideString& FileName) {
  FFileName = FileName;
  FSrcStream = nullptr;
  return DoOpen();
}

int TXLSReadStream::Open(TStream& Stream) {
  FFileName.clear();
  FSrcStream = &Stream;
  return DoOpen();
}

int TXLSReadStream::DoOpen() {
  if (FFileName.empty() && !FSrcStream) return -3;
  const int result = OpenStorage();
  if (result == 1) return OpenWorkbookStream();
  if (result == -2) return OpenPlainStream();
  return result;
}

int TXLSReadStream::OpenStorage() {
  FStreamPos = 0;
  try {
    if (FSrcStream) {
      if (!StartsWithSignature(*FSrcStream)) return -2;
      FStorage = TCompoundFile::OpenStream(*FSrcStream).Root();
    } else {
      TFileStream file(FFileName, fmOpenRead);
      if (!StartsWithSignature(file)) return -2;
      FStorage = TCompoundFile::OpenStream(file).Root();
    }
    return 1;
  } catch (const Exception&) {
    FStorage = {};
    return -2;
  }
}

int TXLSReadStream::OpenWorkbookStream() {
  FStreamPos = 0;
  for (const char16_t* name : {u"workbook", u"book"}) {
    try {
      FStream = FStorage.OpenStream(name);
    } catch (const ECompoundFileError&) {
      FStream.reset();
    }
    if (FStream) return 1;
  }
  return -3;
}

int TXLSReadStream::OpenPlainStream() {
  FStreamPos = 0;
  try {
    if (FSrcStream) {
      FPlainStream = FSrcStream;
    } else {
      FOwnedPlainStream = std::make_unique<TFileStream>(FFileName, fmOpenRead);
      FPlainStream = FOwnedPlainStream.get();
    }
    FUsePlainStream = true;
    FPlainStream->SetPosition(0);
    uint16_t id = 0, size = 0;
    const bool accepted = ReadHeader(id, size) == 1 && id == kBOF && size >= 4 && size <= 30;
    FStreamPos = 0;
    if (accepted) {
      FPlainStream->SetPosition(0);
      return 1;
    }
  } catch (const EStreamError&) {
  }
  CloseStream();
  FStreamPos = 0;
  return -3;
}

int TXLSReadStream::OpenStorageFromBlob(const TXLSBlob& Blob) {
  try {
    FStorage = TCompoundFile::OpenBytes(std::span<const uint8_t>(Blob.GetBuff(), Blob.GetDataSize())).Root();
    return 1;
  } catch (const ECompoundFileError&) {
    FStorage = {};
    return -2;
  }
}

int TXLSReadStream::CloseStream() {
  if (FUsePlainStream) {
    FOwnedPlainStream.reset();
    FPlainStream = nullptr;
  } else {
    FStream.reset();
  }
  FStreamPos = 0;
  return 1;
}

int TXLSReadStream::CloseStorage() {
  if (!FUsePlainStream) FStorage = {};
  return 1;
}

int64_t TXLSReadStream::ReadRaw(void* Buffer, int64_t Count) {
  TStream* source = FUsePlainStream ? FPlainStream : FStream.get();
  if (!source) return 0;
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = source->Read(static_cast<uint8_t*>(Buffer) + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int TXLSReadStream::ReadHeader(uint16_t& Id, uint16_t& Size) {
  uint8_t header[4];
  const auto n = static_cast<uint32_t>(ReadRaw(header, 4));
  if (FIsEncrypted) FDecrypter->Skip(n);
  FStreamPos += n;
  if (n < 4) return 100;
  Id = static_cast<uint16_t>(header[0] | header[1] << 8);
  Size = static_cast<uint16_t>(header[2] | header[3] << 8);
  FRecordId = Id;
  FSkipEncryptNextRec = IsClearRecord(Id);
  return 1;
}

int TXLSReadStream::ReadBody(uint16_t Size, std::unique_ptr<TXLSBlob>& Body) {
  Body.reset();
  if (Size == 0) {
    FSkipEncryptNextRec = false;
    return 1;
  }
  auto body = std::make_unique<TXLSBlob>(Size);
  const auto n = static_cast<uint32_t>(ReadRaw(body->GetBuff(), Size));
  if (FIsEncrypted) {
    if (FSkipEncryptNextRec) {
      FDecrypter->Skip(n);
    } else {
      // The sheet offset at the start of BOUNDSHEET stays in the clear.
      uint8_t offset[4];
      const bool keepOffset = FRecordId == kBoundSheet && n >= 4;
      if (keepOffset) std::memcpy(offset, body->GetBuff(), 4);
      FDecrypter->Decrypt(*body, n);
      if (keepOffset) std::memcpy(body->GetBuff(), offset, 4);
    }
  }
  FStreamPos += n;
  FSkipEncryptNextRec = false;
  if (n < Size) return -1;
  body->SetDataSize(Size);
  if (FRecordId == kFilePass) {
    FFilePassResult = CheckFilePass(*body);
    FFilePassChecked = true;
  }
  Body = std::move(body);
  return 1;
}

int TXLSReadStream::ParseFilePass(const TXLSBlob& Body) {
  if (FFilePassChecked) {
    FFilePassChecked = false;
    return FFilePassResult;
  }
  return CheckFilePass(Body);
}

int TXLSReadStream::CheckFilePass(const TXLSBlob& Body) {
  FDecrypter.reset();
  FIsEncrypted = false;
  const uint32_t size = Body.GetDataSize();
  if (size < 2) return xlsErrFilePassTooShort;
  const uint16_t type = Body.GetWord(0);
  if (type == 0 || size == 4) {
    if (size != 4 && size < 6) return xlsErrFilePassTooShort;
    FDecrypter = std::make_unique<TXLSDecrypterXOR>();
  } else if (type == 1) {
    if (size < 6) return xlsErrFilePassTooShort;
    // Only the RC4 form (version 1.1) is supported, not the CryptoAPI one.
    if (Body.GetWord(2) != 1 || Body.GetWord(4) != 1) return xlsErrUnknownEncryption;
    if (size < TXLSDecrypterRC4::kFilePassSize) return xlsErrFilePassTooShort;
    FDecrypter = std::make_unique<TXLSDecrypterRC4>();
  } else {
    return xlsErrUnknownEncryption;
  }
  int result = FDecrypter->CheckPassword(Body, kXLSDefaultPassword);
  if (result != 1) result = FPassword.empty() ? xlsErrPasswordRequired : FDecrypter->CheckPassword(Body, FPassword);
  if (result != 1) {
    FDecrypter.reset();
    return result;
  }
  FIsEncrypted = true;
  FDecrypter->Skip(FStreamPos);
  return 1;
}

}  // namespace rz
