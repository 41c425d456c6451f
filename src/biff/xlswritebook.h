// The binary workbook writer: record framing (CONTINUE cutting, the
// 512-byte padding) and the workbook globals substream. StoreBiff builds
// every record list of a save, computes the sheets' stream offsets for the
// BOUNDSHEET records and writes one "Book" (BIFF5) or "Workbook" (BIFF8)
// stream into a compound document.
#pragma once

#include <cstdint>
#include <memory>

#include "model/xlsblob.h"
#include "platform/compoundfile.h"

namespace rz {

class TXLSWorkbook;
class TStream;

// What every record builder of one save needs to know.
struct TBiffSaveContext {
  TXLSWorkbook& Book;
  int FileFormat;        // 1 BIFF5, else BIFF8
  uint16_t Limit;        // largest record body: 2080 (BIFF5), 8224 (BIFF8)
  uint16_t BiffVersion;  // 0x0500, 0x0600
  uint16_t CodePage;     // 8-bit text of BIFF5 records: the workbook's code page

  bool Biff5() const { return FileFormat == 1; }
  // The code page of 8-bit texts: a workbook declaring UTF-16 gets 1252.
  uint16_t AnsiCodePage() const { return CodePage == 1200 ? 1252 : CodePage; }
};

// Record ids shared by the globals and the sheet substreams.
enum : uint16_t {
  ridBOF = 0x0809,
  ridEOF = 0x000A,
  ridCONTINUE = 0x003C,
  ridPROTECT = 0x0012,
  ridPASSWORD = 0x0013,
  ridREFMODE = 0x000F,
  ridEXTERNCOUNT = 0x0016,
  ridEXTERNSHEET = 0x0017,
  ridCODENAME = 0x01BA,
  ridOBPROJ = 0x00D3,
};

// A record being built: id and a length word filled in by Finish.
class TBiffRecord {
 public:
  explicit TBiffRecord(uint16_t Id, uint32_t Capacity = 32);
  TXLSBlob& Blob() { return *FBlob; }
  TBiffRecord& Byte(uint8_t V) { FBlob->AddByte(V); return *this; }
  TBiffRecord& Word(uint16_t V) { FBlob->AddWord(V); return *this; }
  TBiffRecord& Long(uint32_t V) { FBlob->AddLong(V); return *this; }
  TBiffRecord& Double(double V) { FBlob->AddDouble(V); return *this; }
  // The record with its length set; bodies over 65535 bytes are cut later
  // by AddRecord, which reads the real size from the blob.
  std::unique_ptr<TXLSBlob> Finish();

 private:
  std::unique_ptr<TXLSBlob> FBlob;
};

// Record (header and body) cut into the record and CONTINUE records of at
// most Limit body bytes each.
std::unique_ptr<TXLSBlob> SplitRecord(const TXLSBlob& Record, uint16_t Limit);
// Appends Record to List, cutting it when its body exceeds Limit; adds the
// appended size to DataSize. 1 or the append's failure.
int AddRecord(TXLSBlobList& List, const TXLSBlob& Record, uint16_t Limit, uint32_t& DataSize);
// Writes zero bytes up to the next multiple of 512 of the stream position.
void PadStreamTo512(TStream& Stream);

// The BOF record of a substream of Type (0x0005 globals, 0x0010 worksheet).
std::unique_ptr<TXLSBlob> BiffBof(const TBiffSaveContext& Ctx, uint16_t Type);

// True when the save writes the kept VBA storage back: the workbook keeps
// one and is saved in the format it was loaded from.
bool BiffKeepsVBA(const TBiffSaveContext& Ctx);
// The CODENAME record of a VBA object name (the workbook's or a sheet's):
// a character count, then BIFF8 an option byte 1 and UTF-16, BIFF5 8-bit
// text in the save's code page (the form the reader takes). Null when the
// save keeps no VBA storage or the name is empty; a name is cut to what one
// record body holds.
std::unique_ptr<TXLSBlob> BiffCodeName(const TBiffSaveContext& Ctx, std::u16string_view Name);

// 8-bit text of a BIFF5 record in the save's code page.
std::string BiffAnsiText(std::u16string_view Text, const TBiffSaveContext& Ctx, size_t MaxBytes);

// Saves Book into Root: 1 or the first failing code (-1 no sheet, a stream
// that cannot be written, a kept VBA storage or "Ctls" stream that cannot be
// written back, an unknown external-sheet entry).
int StoreBiff(TXLSWorkbook& Book, int FileFormat, TCFStorage Root);
// The whole compound document of a binary save written to Stream.
int SaveBiffToStream(TXLSWorkbook& Book, int FileFormat, TStream& Stream);

}  // namespace rz
