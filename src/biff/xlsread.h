// The binary workbook reader: detection of a source's kind, the loaders
// that the workbook's Open calls, and TXLSReader, which follows the
// substreams of a record stream (globals, worksheets, chart sheets, charts
// in worksheets) and hands every record group to its handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "biff/xlsrecordbody.h"
#include "biff/xlsstrm.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/variant.h"

namespace rz {

class TXLSWorkbook;
class IXLSWorksheet;
class TXLSCompiledFormula;
class TXLSCellRef;

// Kinds of source by their first four bytes.
enum TXLSSourceKind : int {
  skUnknown = -1,
  skCompoundDocument = 1,
  skZipPackage = 2,
  skBareRecordStream = 3,
  skHtml = 4,
  skXml = 5,
};

// Load result when the stream ends inside a substream (a missing final EOF).
constexpr int xlLoadStreamEndedInSubstream = 100;

// Reads the first four bytes from position 0 and moves back to 0.
int DetectFileFormat(TStream& Stream);

// Load a file or a caller's stream into Book: 1, -1 (cannot open, short
// body, malformed FONT), -3 (no workbook stream), 100 (stream ended inside
// a substream), -1001..-1005 (decryption), -3000/-3001/-3002 (unknown, HTML,
// XML content). FileFormat receives 1 (BIFF5) or 2 (BIFF8) on success.
int LoadWorkbookFromFile(TXLSWorkbook& Book, const WideString& FileName, const WideString& Password,
                         int& FileFormat);
int LoadWorkbookFromStream(TXLSWorkbook& Book, TStream& Stream, const WideString& Password, int& FileFormat);

// A record with its CONTINUE bodies, views into the record stream's buffer.
using TXLSRecordGroup = std::vector<TXLSRecordBody>;

// A built-in name kept for the end of the load (print area, print titles,
// filter database); rows and columns 0-based, -1 when not given.
struct TXLSSystemName {
  int nametype = 0;
  int sheet = 0;  // 1-based
  int row1 = -1, row2 = -1, col1 = -1, col2 = -1;
};

// A BIFF5 NAME body kept until the globals' link table is complete.
struct TXLSCachedNameEntry {
  int FNameID = 0;
  std::unique_ptr<TXLSBlob> FData;
};

class TXLSReader {
 public:
  TXLSReader(TXLSWorkbook& Book, const WideString& Password);
  ~TXLSReader();
  TXLSReader(const TXLSReader&) = delete;
  TXLSReader& operator=(const TXLSReader&) = delete;

  int Open(const WideString& FileName);
  int Open(TStream& Stream);
  int GetFileFormat() const;

  // RK number: bit 1 an integer in the upper 30 bits, else the upper 30
  // bits of a double; bit 0 divides by 100.
  static double DecodeRK(uint32_t RK);

 private:
  // Substream states.
  enum { ctxNone = 0, ctxGlobals = 1, ctxWorksheet = 2, ctxChartSheet = 3, ctxEmbeddedChart = 4 };

  int Parse();
  int ReadRecords();
  bool ContinuesGroup(uint16_t Id, uint16_t GroupId, const TXLSRecordGroup& Group) const;
  int ParseRecord(uint16_t Id, TXLSRecordGroup& Group);
  int CloseSubstream();
  void ParseBOF(const TXLSRecordBody& Body);
  void ParseSheetBOF(const TXLSRecordBody& Body);
  void FinishLoad();
  void ApplySystemNames();
  WideString Excel5ExternID2Name(int Index) const;
  WideString Excel5AddinName(int Index, int NameIndex) const;
  bool IsBiff8() const { return FBiffVersion >= 0x0600 || FBiffVersion < 0x0500; }

  int ParseGlobalsRecord(uint16_t Id, TXLSRecordGroup& Group);
  int ParseWorksheetRecord(uint16_t Id, TXLSRecordGroup& Group);

  // Globals.
  int ParseFont(const TXLSRecordBody& Body);
  void ParseXF(const TXLSRecordBody& Body);
  void ParseStyle(const TXLSRecordBody& Body);
  void ParseFormat(const TXLSRecordBody& Body);
  void ParsePalette(const TXLSRecordBody& Body);
  void ParseBoundSheet(const TXLSRecordBody& Body);
  void ParseExternSheet(const TXLSRecordBody& Body);
  void ParseExternName(const TXLSRecordBody& Body);
  void ParseSST(const TXLSRecordGroup& Group);
  void ParseName(const TXLSRecordBody& Body);
  bool ParseBuiltinName(const TXLSRecordBody& Body);
  void AddBuiltinArea(int Code, int Sheet, int Row1, int Row2, int Col1, int Col2);
  void ParseCustomName(int NameID, const TXLSBlob& Body);
  void ParseCachedNames();

  // Worksheet.
  IXLSWorksheet& Sheet() const;
  TXLSCellRef* FileCell(int Row, int Col, int XF);
  void SetCellValue(int Row, int Col, int XF, const Variant& Value);
  void SetNumber(int Row, int Col, int XF, double Value);
  int32_t SetText(int Row, int Col, int XF, std::u16string_view Text, int32_t Slot);
  void ParseMulRK(const TXLSRecordBody& Body);
  void ParseMulBlank(const TXLSRecordBody& Body);
  void ParseLabel(const TXLSRecordBody& Body);
  void ParseBoolErr(const TXLSRecordBody& Body);
  void ParseFormula(const TXLSBlob& Blob);
  void ParseSharedFormulaMember(int Row, int Col, int BaseRow, int BaseCol, bool HasResult, const Variant& Result);
  void ParseShrFmla(const TXLSBlob& Blob);
  void ParseArray(const TXLSBlob& Blob);
  void ParseString(const TXLSRecordBody& Body);
  bool IsWaitingCellIn(const TXLSRecordBody& Body) const;
  void ParseRow(const TXLSRecordBody& Body);
  void ParseColInfo(const TXLSRecordBody& Body);
  void ParseWindow2(const TXLSRecordBody& Body);
  void ParsePane(const TXLSRecordBody& Body);
  void ParseSelection(const TXLSRecordBody& Body);
  void ParseSetup(const TXLSRecordBody& Body);
  void ParseHeaderFooter(const TXLSRecordBody& Body, bool Header);
  void ParseWSBool(const TXLSRecordBody& Body);
  void ParsePageBreaks(const TXLSRecordBody& Body, bool Vertical);
  void ParseMergedCells(const TXLSRecordBody& Body);
  void ParseRString(const TXLSRecordBody& Body);

  uint16_t FBiffVersion = 0;
  int FContext = ctxNone;
  TXLSReadStream FReadStream;
  TXLSWorkbook& FBook;
  std::vector<WideString> FStringTable;  // 0-based here: entry i is string i of the file
  std::vector<int32_t> FStringSlots;     // the model's slot that last took string i, 0 for none
  uint32_t FStringCount = 0;
  uint32_t FStringTotalCount = 0;
  uint16_t FActiveSheetIndex = 0;
  uint16_t FFirstSheetIndex = 0;
  bool FFrozen = false;
  bool FIsFitToPages = false;
  uint16_t FSheetCount = 0;
  IXLSWorksheet* FSheet = nullptr;  // sheet number FSheetCount, that sheet records go to
  int FFontCount = 0;
  int FXFCount = 0;
  uint16_t FCodePage = 1252;
  bool FDateMode1904 = false;
  int FNameIndex = 0;
  int FSharedFormulaRow = -1;
  int FSharedFormulaCol = -1;
  bool FSharedFormulaSetResult = false;
  Variant FSharedFormulaResult;
  std::vector<TXLSSystemName> FSysNames;
  // A BIFF5 EXTERNSHEET entry of the current substream: the sheet it names
  // (empty for other books), and for the add-in entry its function names.
  struct TXLSExcel5Link {
    WideString Sheet;
    bool AddIn = false;
    std::vector<WideString> Names;
  };
  std::vector<TXLSExcel5Link> FExcel5LocalLinkTable;
  std::vector<TXLSCachedNameEntry> FCachedNames;
  int FLastFormulaRow = -1;
  int FLastFormulaCol = -1;
};

}  // namespace rz
