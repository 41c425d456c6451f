// The sheet substream of a binary save: BOF, INDEX, the sheet settings, the
// cells in row blocks of 32 rows with their ROW and DBCELL records, the view
// and page records and EOF, built into five record lists that are written
// in a fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "biff/xlswritebook.h"

namespace rz {

class IXLSWorksheet;
class TXLSCellRef;
class TStream;

// One row block: the offsets that its DBCELL record needs.
class TXLSDBCell {
 public:
  void StartRowBlock(int Row, uint32_t Offset);
  void AddRowBookmark(int Row, uint32_t Offset);
  void FinalRowBlock(int Row, uint32_t Offset);
  int GetStartRow() const { return FStartRow; }
  int GetBookmarkFirstRow() const { return FBookmarkFirstRow; }
  int GetBookmarkLastRow() const { return FBookmarkLastRow; }
  uint32_t GetFinalOffset() const { return FFinalOffset; }
  std::unique_ptr<TXLSBlob> GetData() const;

 private:
  int FStartRow = 0, FFinalRow = 0;
  uint32_t FFinalOffset = 0, FStartOffset = 0;
  int FBookmarkFirstRow = -1, FBookmarkLastRow = -1;
  std::array<uint32_t, 32> FRowOffset{};
  std::array<bool, 32> FRowFlag{};
  int FRowCount = 0;
};

// The DBCELL offsets of a sheet, for its INDEX record.
class TXLSDBCellIndex {
 public:
  void RegisterRowBlock(int FirstRow, int LastRow, uint32_t Offset);
  // Record size with header; 0 while no block was registered.
  uint32_t GetDataSize(int FileFormat) const;
  // The INDEX record with every offset moved by Base; nullptr without blocks.
  std::unique_ptr<TXLSBlob> GetData(int FileFormat, uint32_t Base) const;

 private:
  std::array<uint32_t, 2048> FArr{};
  int FCount = 0;
  int FFirstRow = -1, FLastRow = -1;
};

// The records of one worksheet for one save.
class TXLSSheetWriter {
 public:
  TXLSSheetWriter(IXLSWorksheet& Sheet, const TBiffSaveContext& Ctx);
  ~TXLSSheetWriter();
  TXLSSheetWriter(const TXLSSheetWriter&) = delete;
  TXLSSheetWriter& operator=(const TXLSSheetWriter&) = delete;

  // Builds every list for a substream that begins at stream offset Offset;
  // 1 or the first failing code.
  int StoreSheet(uint32_t Offset);
  int WriteRecords(TStream& Stream) const;
  uint32_t GetDataSize() const { return FDataSize; }
  // Cells, page breaks and a selection left out beyond the binary grid.
  int64_t GetCutCount() const { return FCutCount; }

 private:
  struct TRun;
  // The last row of the format's grid: BIFF5 sheets hold 16384 rows.
  int MaxRow() const { return FCtx.Biff5() ? 16383 : 65535; }
  int AddRecord(TXLSBlobList& List, std::unique_ptr<TXLSBlob> Record);
  int CheckCellPosition(int Row, int Col);
  int CellXF(int XF) const;
  double StoredNumber(const TXLSCellRef& Cell) const;

  int StoreCellRows();
  int StoreRow(int Row, TRun& Numbers, TRun& Blanks);
  int StoreCell(TXLSCellRef& Cell, TRun& Numbers, TRun& Blanks);
  int StoreValueRecord(TXLSCellRef& Cell, int Row, int Col, int XF);
  int StoreMergedArea(TXLSCellRef& Cell);
  int FlushRuns(TRun& Numbers, TRun& Blanks);
  int FlushNumbers(TRun& Run);
  int FlushBlanks(TRun& Run);
  int StoreFormula(TXLSCellRef& Cell, int Row, int Col, int XF);
  int StoreString(const WideString& Text);
  int CloseRowBlock(int LastRow);

  int StoreSheetRecords(uint32_t Offset);
  int StoreHeaderRecords();
  int StoreColumnInfo();
  int StoreFooterRecords();
  int StoreWindow2();
  int StoreSelection();
  int StorePanes();
  int StorePageBreaks(bool Horizontal);
  int StoreProtection(TXLSBlobList& List, bool Footer);
  std::unique_ptr<TXLSBlob> HeaderFooter(uint16_t Id, const WideString& Left, const WideString& Center,
                                         const WideString& Right) const;

  IXLSWorksheet& FSheet;
  const TBiffSaveContext& FCtx;
  TXLSBlobList FDataPreHeader, FDataHeader, FDataBody, FDataComment, FDataFooter;
  uint32_t FDataSize = 0;
  uint32_t FHeaderSize = 0;
  int FDimRowMin = -1, FDimRowMax = -1, FDimColMin = -1, FDimColMax = -1;
  int FMaxRowLevel = 0, FMaxColLevel = 0;
  std::unique_ptr<TXLSDBCellIndex> FDBCellIndex;
  TXLSDBCell FBlock;
  int64_t FCutCount = 0;
};

}  // namespace rz
