/*
 * Finds the record stream of a workbook and hands it out record by record, decrypted where needed.
 * Opening tries a compound document first and a bare record stream second, and ends with FBytes
 * viewing the stream, either in place or in FData. Callers then alternate ReadHeader and ReadBody:
 * the header sets the record id and the flag that the body's decryption depends on, and both calls
 * move FStreamPos. Once a FILEPASS body is accepted, the bytes live in FData and the decrypter
 * advances in step with FStreamPos, passing over headers and clear records.
 */
#include "biff/xlsstrm.h"

#include <algorithm>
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

// Reads up to Count bytes, going on after short reads.
int64_t ReadUpTo(TStream& stream, uint8_t* Buffer, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = stream.Read(Buffer + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// A bare record stream starts with a BOF header of a 4- to 30-byte body.
bool StartsWithBOF(TStream& stream) {
  uint8_t header[4];
  stream.SetPosition(0);
  if (ReadUpTo(stream, header, 4) != 4) return false;
  const int id = header[0] | header[1] << 8, size = header[2] | header[3] << 8;
  return id == kBOF && size >= 4 && size <= 30;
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
  // -2 covers any exception while opening the document too, such as a file that cannot be opened;
  // the plain attempt then turns it into -3.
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
    if (!FStream) continue;
    FBytes = FStream->InPlaceBytes();
    // The document's own bytes are used when they lie in one piece and 32-bit positions can index
    // them. Otherwise, and for an empty stream, LoadSource makes a copy in FData. The first name
    // that opens decides: if its load fails, the second name is not tried.
    if (!FBytes.empty() && FBytes.size() <= UINT32_MAX) return 1;
    return LoadSource(*FStream) ? 1 : -3;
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
    // Set before the checks, because CloseStream uses this flag to choose which of the two stream
    // kinds to release.
    FUsePlainStream = true;
    if (StartsWithBOF(*FPlainStream) && LoadSource(*FPlainStream)) return 1;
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

bool TXLSReadStream::LoadSource(TStream& Source) {
  // Record positions are 32-bit: a longer stream is read up to that limit.
  constexpr int64_t kMaxStream = UINT32_MAX;
  constexpr int64_t kChunk = 1 << 16;
  FData.clear();
  FStreamPos = 0;
  try {
    Source.SetPosition(0);
    const int64_t size = Source.GetSize();
    // The reported size is a hint for the allocation; the loop below reads until a chunk comes
    // back short, so a wrong size does not cut the data.
    if (size > 0) FData.reserve(static_cast<size_t>(std::min(size, kMaxStream)));
    int64_t done = 0;
    while (done < kMaxStream) {
      const int64_t want = std::min(kChunk, kMaxStream - done);
      FData.resize(static_cast<size_t>(done + want));
      const int64_t n = ReadUpTo(Source, FData.data() + done, want);
      done += n;
      if (n < want) break;
    }
    FData.resize(static_cast<size_t>(done));
    // The view is taken after the last resize, since a resize may move the buffer and leave an
    // earlier view dangling.
    FBytes = FData;
    return true;
  } catch (const EStreamError&) {
    FData.clear();
    FBytes = {};
    return false;
  }
}

void TXLSReadStream::OwnBytes() {
  // Equal pointers mean that FData already holds the stream. Otherwise the bytes belong to the
  // opened document, and decrypting them there would alter it.
  if (FBytes.data() == FData.data()) return;
  FData.assign(FBytes.begin(), FBytes.end());
  FBytes = FData;
}

int TXLSReadStream::CloseStream() {
  FBytes = {};
  FData = {};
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

uint32_t TXLSReadStream::Available(uint32_t Count) const noexcept {
  const size_t left = FStreamPos < FBytes.size() ? FBytes.size() - FStreamPos : 0;
  return static_cast<uint32_t>(std::min<size_t>(Count, left));
}

int TXLSReadStream::ReadHeader(uint16_t& Id, uint16_t& Size) {
  const uint32_t n = Available(4);
  const uint8_t* header = FBytes.data() + FStreamPos;
  // Headers are stored in the clear but still use up keystream, so the decrypter has to pass over
  // them or the following bodies would decrypt wrongly.
  if (FIsEncrypted) FDecrypter->Skip(n);
  FStreamPos += n;
  // At the end of the stream Id and Size keep the caller's values, and a partial header of 1 to 3
  // bytes counts as read.
  if (n < 4) return 100;
  Id = static_cast<uint16_t>(header[0] | header[1] << 8);
  Size = static_cast<uint16_t>(header[2] | header[3] << 8);
  FRecordId = Id;
  FSkipEncryptNextRec = IsClearRecord(Id);
  return 1;
}

void TXLSReadStream::DecryptBody(uint8_t* Data, uint32_t Count) {
  if (FSkipEncryptNextRec) {
    FDecrypter->Skip(Count);
    return;
  }
  // The sheet offset at the start of BOUNDSHEET stays in the clear.
  uint8_t offset[4];
  // The whole body still goes through Decrypt, which keeps the keystream in step; the four clear
  // bytes are put back afterwards.
  const bool keepOffset = FRecordId == kBoundSheet && Count >= 4;
  if (keepOffset) std::memcpy(offset, Data, 4);
  FDecrypter->Decrypt(Data, Count);
  if (keepOffset) std::memcpy(Data, offset, 4);
}

int TXLSReadStream::ReadBody(uint16_t Size, TXLSRecordBody& Body) {
  Body = {};
  if (Size == 0) {
    // The clear-record flag applies to one body, so an empty body uses it up as well.
    FSkipEncryptNextRec = false;
    return 1;
  }
  const uint32_t n = Available(Size);
  // Decryption changes the buffer in place, so this pointer shows the decrypted bytes. Position
  // and keystream move forward together, which keeps a body from being decrypted twice.
  const uint8_t* data = FBytes.data() + FStreamPos;
  // Decryption owns the bytes (OwnBytes): they are FData's.
  if (FIsEncrypted) DecryptBody(FData.data() + FStreamPos, n);
  // This must come before the FILEPASS check, which starts decryption at FStreamPos and therefore
  // expects it to stand after this body.
  FStreamPos += n;
  FSkipEncryptNextRec = false;
  if (n < Size) return -1;
  Body = TXLSRecordBody(data, Size);
  if (FRecordId == kFilePass) {
    FFilePassResult = CheckFilePass(Body);
    FFilePassChecked = true;
  }
  return 1;
}

int TXLSReadStream::ReadBody(uint16_t Size, std::unique_ptr<TXLSBlob>& Body) {
  TXLSRecordBody view;
  const int result = ReadBody(Size, view);
  Body = view.Size() ? view.Copy() : nullptr;
  return result;
}

int TXLSReadStream::ParseFilePass(const TXLSRecordBody& Body) {
  if (FFilePassChecked) {
    // The stored result answers one call; a further call runs the check anew from the current
    // position.
    FFilePassChecked = false;
    return FFilePassResult;
  }
  return CheckFilePass(Body);
}

int TXLSReadStream::CheckFilePass(const TXLSRecordBody& Body) {
  FDecrypter.reset();
  FIsEncrypted = false;
  const uint32_t size = Body.Size();
  if (size < 2) return xlsErrFilePassTooShort;
  const uint16_t type = Body.Word(0);
  // A body of 4 bytes is taken as the XOR form without a type word, whatever its first word holds.
  // With a type word of 0 at least 6 bytes are needed, so sizes 2, 3 and 5 are too short.
  if (type == 0 || size == 4) {
    if (size != 4 && size < 6) return xlsErrFilePassTooShort;
    FDecrypter = std::make_unique<TXLSDecrypterXOR>();
  } else if (type == 1) {
    if (size < 6) return xlsErrFilePassTooShort;
    // Only the RC4 form (version 1.1) is supported, not the CryptoAPI one.
    if (Body.Word(2) != 1 || Body.Word(4) != 1) return xlsErrUnknownEncryption;
    if (size < TXLSDecrypterRC4::kFilePassSize) return xlsErrFilePassTooShort;
    FDecrypter = std::make_unique<TXLSDecrypterRC4>();
  } else {
    return xlsErrUnknownEncryption;
  }
  const std::unique_ptr<TXLSBlob> body = Body.Copy();
  // The default password goes first, so a workbook encrypted with it opens without asking the
  // caller. An empty FPassword gives the code for a required password instead of a failed
  // comparison.
  int result = FDecrypter->CheckPassword(*body, kXLSDefaultPassword);
  if (result != 1) result = FPassword.empty() ? xlsErrPasswordRequired : FDecrypter->CheckPassword(*body, FPassword);
  if (result != 1) {
    FDecrypter.reset();
    return result;
  }
  OwnBytes();
  FIsEncrypted = true;
  // The keystream is counted from the start of the record stream, so everything read so far is
  // skipped, the FILEPASS record included.
  FDecrypter->Skip(FStreamPos);
  return 1;
}

}  // namespace rz
