// The record stream of a binary workbook: opened from a compound document
// (its stream "Workbook" or "Book", in any letter case) or as a bare record
// stream, read one record at a time (a 4-byte header, then the body), and
// decrypted once a FILEPASS record has been accepted. The stream is read
// whole when it is opened; bodies are views into that buffer.
#pragma once

#include <cstdint>
#include <memory>

#include <vector>

#include "biff/xlsdecrypt.h"
#include "biff/xlsrecordbody.h"
#include "model/xlsblob.h"
#include "platform/compoundfile.h"
#include "platform/streams.h"

namespace rz {

class TXLSReadStream {
 public:
  explicit TXLSReadStream(WideString Password = {});
  ~TXLSReadStream();
  TXLSReadStream(const TXLSReadStream&) = delete;
  TXLSReadStream& operator=(const TXLSReadStream&) = delete;

  // Opens a file or a caller's stream (read from its start; never freed
  // here): 1, or -3 when it is neither a compound document with a workbook
  // stream nor a bare record stream starting with a BOF record of 4 to 30
  // bytes (a file that cannot be opened and a damaged document included).
  int Open(const WideString& FileName);
  int Open(TStream& Stream);
  // Opens a compound document held in Blob: 1, or -2 when it is none.
  int OpenStorageFromBlob(const TXLSBlob& Blob);
  // Releases the record stream, then the document; both give 1.
  int CloseStream();
  int CloseStorage();

  // The root storage of the opened document; none for a bare record stream.
  const TCFStorage& GetStorage() const noexcept { return FStorage; }
  // Bytes read so far from the start of the record stream, headers included.
  uint32_t GetStreamPos() const noexcept { return FStreamPos; }
  bool IsEncrypted() const noexcept { return FIsEncrypted; }

  // 1 when a whole header was read, 100 at the end of the stream.
  int ReadHeader(uint16_t& Id, uint16_t& Size);
  // The body of the record whose header was read last: 1 (Body is null for
  // Size 0), or -1 when the stream ends first (Body is then null).
  // A FILEPASS body is checked here at once, so that the records after it
  // are decrypted; ParseFilePass then answers with that check's result.
  int ReadBody(uint16_t Size, std::unique_ptr<TXLSBlob>& Body);
  // The same as a view into the stream's buffer, valid until the stream is
  // closed (an empty view for Size 0 or a stream ending first).
  int ReadBody(uint16_t Size, TXLSRecordBody& Body);
  // Checks a FILEPASS body against the default password, then the caller's;
  // 1 turns decryption on from the current position, else an xlsErr code
  // (-1001 to -1005) and no decryption.
  int ParseFilePass(const TXLSBlob& Body) { return ParseFilePass(TXLSRecordBody(&Body)); }
  int ParseFilePass(const TXLSRecordBody& Body);

 private:
  int DoOpen();
  int OpenStorage();
  int OpenWorkbookStream();
  int OpenPlainStream();
  // Reads the opened source whole into FData; false when it fails.
  bool LoadSource(TStream& Source);
  // Makes FData the record stream, for decryption in place.
  void OwnBytes();
  // The bytes of the next Count that the buffer still holds.
  uint32_t Available(uint32_t Count) const noexcept;
  void DecryptBody(uint8_t* Data, uint32_t Count);
  int CheckFilePass(const TXLSRecordBody& Body);

  WideString FFileName;
  uint32_t FStreamPos = 0;
  TStream* FSrcStream = nullptr;  // the caller's, not owned
  TCFStorage FStorage;
  std::unique_ptr<TCFStream> FStream;
  std::unique_ptr<TStream> FOwnedPlainStream;
  TStream* FPlainStream = nullptr;
  bool FUsePlainStream = false;
  // The record stream, indexed by FStreamPos: FData, or a document's stream
  // where it lies when it lies in one piece.
  std::span<const uint8_t> FBytes;
  std::vector<uint8_t> FData;

  WideString FPassword;
  std::unique_ptr<TXLSDecrypter> FDecrypter;
  bool FSkipEncryptNextRec = false;  // the next body passes undecrypted
  bool FIsEncrypted = false;
  uint16_t FRecordId = 0;         // id of the last header read
  bool FFilePassChecked = false;  // a FILEPASS body was checked by ReadBody
  int FFilePassResult = 0;
};

}  // namespace rz
