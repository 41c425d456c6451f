/*
 * Turns one worksheet into record lists whose sizes and positions are known before anything is
 * written. Cells are stored first, in blocks of 32 rows, because the header needs the used range
 * and outline levels found on the way. The header follows, then BOF and the INDEX, whose entries
 * depend on the header's size, and last the footer. WriteRecords later puts the lists out in
 * stream order. FDataSize adds up all records, and FCutCount counts items that do not fit the BIFF
 * grid.
 */
#include "biff/xlswritesheet.h"

#include <algorithm>
#include <cmath>

#include "model/xlsbookutil.h"
#include "model/xlsrowcolrecords.h"
#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"

namespace rz {

namespace {

// Last column as a 0-based index, so 256 columns fit.
constexpr int kMaxBiffCol = 255;
// Also bounds the slots of a TXLSDBCell: a bookmark's slot is the row's distance from the block
// start, 0 to 31.
constexpr int kRowBlockRows = 32;
// Days between the 1900 and the 1904 date systems.
constexpr double kDate1904Shift = 1462;

std::unique_ptr<TXLSBlob> WordRecord(uint16_t Id, uint16_t Value) {
  TBiffRecord r(Id, 2);
  r.Word(Value);
  return r.Finish();
}

std::unique_ptr<TXLSBlob> DoubleRecord(uint16_t Id, double Value) {
  TBiffRecord r(Id, 8);
  r.Double(Value);
  return r.Finish();
}

// Whatever the name says, the result holds line feeds: a CR before an LF is dropped and a lone CR
// becomes an LF. "a\r\nb\rc" turns into "a\nb\nc".
WideString LineBreaksToCR(WideString Text) {
  WideString out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') continue;
    out.push_back(Text[i] == u'\r' ? u'\n' : Text[i]);
  }
  return out;
}

}  // namespace

// Resets the block for reuse. Offset is the position of the block's first ROW record, relative to
// the body list and not to the stream.
void TXLSDBCell::StartRowBlock(int Row, uint32_t Offset) {
  FStartRow = FFinalRow = Row;
  FStartOffset = FFinalOffset = Offset;
  FBookmarkFirstRow = FBookmarkLastRow = -1;
  FRowFlag.fill(false);
  FRowCount = 0;
}

// Offset is where the row's cell records begin. Row must lie inside the started block; marking a
// row twice overwrites its offset but counts it once.
void TXLSDBCell::AddRowBookmark(int Row, uint32_t Offset) {
  if (FBookmarkFirstRow < 0 || Row < FBookmarkFirstRow) FBookmarkFirstRow = Row;
  if (Row > FBookmarkLastRow) FBookmarkLastRow = Row;
  const auto slot = static_cast<size_t>(Row - FStartRow);
  FRowOffset[slot] = Offset;
  if (!FRowFlag[slot]) ++FRowCount;
  FRowFlag[slot] = true;
}

void TXLSDBCell::FinalRowBlock(int Row, uint32_t Offset) {
  FFinalRow = Row;
  FFinalOffset = Offset;
}

// Writes the distance from this record back to the block start, then one word per bookmarked row.
// Each word is the step from the previous row's cells; the first is measured from the end of the
// first ROW record, 20 bytes into the block. Two ROW records with cells at 40 and 100 and the
// block's end at 114 give 114, then 20 and 60.
std::unique_ptr<TXLSBlob> TXLSDBCell::GetData() const {
  TBiffRecord r(0x00D7, 4 + 2 * 32);
  if (FRowCount == 0) {
    r.Long(0);
    return r.Finish();
  }
  r.Long(FFinalOffset - FStartOffset);
  uint32_t previous = FStartOffset + 20;
  bool overflow = false;
  for (size_t i = 0; i < FRowFlag.size(); ++i) {
    if (!FRowFlag[i]) continue;
    const uint32_t delta = FRowOffset[i] - previous;
    // Once a step exceeds a word, this entry and all later ones of the block are written as 0.
    overflow = overflow || delta > 0xFFFF;
    r.Word(overflow ? 0 : static_cast<uint16_t>(delta));
    previous = FRowOffset[i];
  }
  return r.Finish();
}

// Offset is the position of the block's DBCELL record in the body list. When the array is full the
// block is ignored altogether, its rows included.
void TXLSDBCellIndex::RegisterRowBlock(int FirstRow, int LastRow, uint32_t Offset) {
  if (FCount >= static_cast<int>(FArr.size())) return;
  FArr[static_cast<size_t>(FCount++)] = Offset;
  if (FFirstRow < 0 || FirstRow < FFirstRow) FFirstRow = FirstRow;
  if (LastRow > FLastRow) FLastRow = LastRow;
}

// Full record size with header, known before GetData can run: the INDEX stands in front of the
// data it points to, so its own size is part of the offsets inside it. One BIFF8 block gives 20 +
// 4 = 24 bytes; without blocks there is no record and the size is 0.
uint32_t TXLSDBCellIndex::GetDataSize(int FileFormat) const {
  if (FFirstRow < 0) return 0;
  return (FileFormat == 1 ? 16 : 20) + 4 * static_cast<uint32_t>(FCount);
}

// Base is the stream position of the body list and turns the list-relative offsets into stream
// offsets. The last row is written as one past the end. In BIFF8, 2048 blocks make a body of 16 +
// 8192 = 8208 bytes, still below the limit of 8224, so no CONTINUE header is added to the computed
// size.
std::unique_ptr<TXLSBlob> TXLSDBCellIndex::GetData(int FileFormat, uint32_t Base) const {
  if (FFirstRow < 0) return nullptr;
  TBiffRecord r(0x020B, GetDataSize(FileFormat));
  r.Long(0);
  if (FileFormat == 1)
    r.Word(static_cast<uint16_t>(FFirstRow)).Word(static_cast<uint16_t>(FLastRow + 1));
  else
    r.Long(static_cast<uint32_t>(FFirstRow)).Long(static_cast<uint32_t>(FLastRow + 1));
  r.Long(0);
  for (int i = 0; i < FCount; ++i) r.Long(FArr[static_cast<size_t>(i)] + Base);
  return r.Finish();
}

// An open run of adjacent RK or blank cells of one row.
struct TXLSSheetWriter::TRun {
  // A negative FirstCol means that no run is open. XF and RK grow together; a run of blanks leaves
  // zeros in RK.
  int Row = -1, FirstCol = -1, LastCol = -1;
  std::vector<uint16_t> XF;
  std::vector<uint32_t> RK;
  bool Continues(int R, int C) const { return FirstCol >= 0 && R == Row && C == LastCol + 1; }
  // Does not test adjacency: callers check Continues and flush first, otherwise the columns
  // between FirstCol and LastCol would not match the entries.
  void Add(int R, int C, uint16_t X, uint32_t V = 0) {
    if (FirstCol < 0) {
      Row = R;
      FirstCol = C;
    }
    LastCol = C;
    XF.push_back(X);
    RK.push_back(V);
  }
  void Clear() {
    FirstCol = LastCol = -1;
    XF.clear();
    RK.clear();
  }
};

TXLSSheetWriter::TXLSSheetWriter(IXLSWorksheet& Sheet, const TBiffSaveContext& Ctx) : FSheet(Sheet), FCtx(Ctx) {}

TXLSSheetWriter::~TXLSSheetWriter() = default;

// Null is success without a record. FDataSize takes in the records of all lists, since the sum
// places the next sheet in the stream.
int TXLSSheetWriter::AddRecord(TXLSBlobList& List, std::unique_ptr<TXLSBlob> Record) {
  if (!Record) return 1;
  return rz::AddRecord(List, *Record, FCtx.Limit, FDataSize);
}

// Widens the used range that the DIMENSIONS record reports. The bounds are those of the larger
// grid, 1048576 rows by 16384 columns; clipping to the BIFF grid happens elsewhere, and a position
// outside even these fails with -2.
int TXLSSheetWriter::CheckCellPosition(int Row, int Col) {
  if (Row < 0 || Col < 0 || Row > 1048575 || Col > 16383) return -2;
  if (FDimRowMin < 0 || Row < FDimRowMin) FDimRowMin = Row;
  if (Row > FDimRowMax) FDimRowMax = Row;
  if (FDimColMin < 0 || Col < FDimColMin) FDimColMin = Col;
  if (Col > FDimColMax) FDimColMax = Col;
  return 1;
}

// Indexes in the model differ from those in the saved XF list, so cell records take theirs from
// here.
int TXLSSheetWriter::CellXF(int XF) const {
  return SavedXFIndex(FCtx.Book.GetXFList(), XF);
}

// In a workbook with the 1904 date system, dates are shifted back by 1462 days: 40000 is stored as
// 38538. An earlier date than the shift becomes 0 instead of negative. A plain number counts as a
// date when its format is a date format.
double TXLSSheetWriter::StoredNumber(const TXLSCellRef& Cell) const {
  const double v = Cell.GetDoubleValue();
  if (!FCtx.Book.GetDate1904()) return v;
  const bool date = Cell.GetValueType() == xlDateTime || FCtx.Book.GetXFList().IsDateFormat(Cell.GetXFIndex());
  if (!date) return v;
  return v < kDate1904Shift ? 0 : v - kDate1904Shift;
}

// Offset is the stream position of this sheet's BOF. The cell pass has to come first: it fills the
// used range, the row outline level and the block index that StoreSheetRecords reads.
int TXLSSheetWriter::StoreSheet(uint32_t Offset) {
  FDBCellIndex = std::make_unique<TXLSDBCellIndex>();
  FDimRowMin = FDimRowMax = FDimColMin = FDimColMax = -1;
  FMaxRowLevel = FMaxColLevel = 0;
  int r = StoreCellRows();
  if (r == 1) r = StoreSheetRecords(Offset);
  FDBCellIndex.reset();
  return r;
}

int TXLSSheetWriter::WriteRecords(TStream& Stream) const {
  // The block index counts on BOF, INDEX and header lying directly before the body, so this order
  // must agree with StoreSheetRecords.
  for (const TXLSBlobList* list : {&FDataPreHeader, &FDataHeader, &FDataBody, &FDataComment, &FDataFooter}) {
    const int r = list->Write(Stream);
    if (r != 1) return r;
  }
  return 1;
}

// Covers the rows that have a row info or cells. Blocks start at the first such row, not at a
// multiple of 32: rows 5 to 70 give 5 to 36, 37 to 68 and 69 to 70. Each block holds its ROW
// records, then the cells row by row, then a DBCELL.
int TXLSSheetWriter::StoreCellRows() {
  TXLSCellHeap& cells = FSheet.GetCells();
  TXLSRowInfoList& rows = FSheet.GetRowInfoList();
  const bool hasRows = rows.GetRowCount() > 0, hasCells = cells.GetCellCount() > 0;
  if (!hasRows && !hasCells) return 1;
  int first = hasRows ? rows.GetMinRow() : cells.GetMinRow();
  int last = hasRows ? rows.GetMaxRow() : cells.GetMaxRow();
  if (hasCells) {
    first = std::min(first, cells.GetMinRow());
    last = std::max(last, cells.GetMaxRow());
  }
  if (hasCells)
    for (int row = MaxRow() + 1; row <= cells.GetMaxRow(); ++row)
      for (TXLSCellRef* c = cells.GetFirstRowCell(row); c; c = cells.GetNextRowCell(c)) ++FCutCount;
  last = std::min(last, MaxRow());
  TRun numbers, blanks;
  for (int blockStart = first; blockStart <= last; blockStart += kRowBlockRows) {
    const int blockEnd = std::min(last, blockStart + kRowBlockRows - 1);
    FBlock.StartRowBlock(blockStart, FDataBody.TotalSize());
    for (int row = blockStart; row <= blockEnd; ++row) {
      if (!rows.GetRowInfo(row)) continue;
      // The outline level field is passed along here and is used later for the widths in the GUTS
      // record.
      const int r = AddRecord(FDataBody, GetRowInfoBlob(rows, FCtx.Book.GetXFList(), row, FMaxRowLevel));
      if (r != 1) return r;
    }
    for (int row = blockStart; row <= blockEnd; ++row) {
      const int r = StoreRow(row, numbers, blanks);
      if (r != 1) return r;
    }
    const int r = CloseRowBlock(blockEnd);
    if (r != 1) return r;
  }
  return 1;
}

// Both calls take the body size before the DBCELL is appended, so the block distance and the INDEX
// entry refer to the start of that record.
int TXLSSheetWriter::CloseRowBlock(int LastRow) {
  FBlock.FinalRowBlock(LastRow, FDataBody.TotalSize());
  FDBCellIndex->RegisterRowBlock(FBlock.GetStartRow(), LastRow, FDataBody.TotalSize());
  return AddRecord(FDataBody, FBlock.GetData());
}

int TXLSSheetWriter::StoreRow(int Row, TRun& Numbers, TRun& Blanks) {
  TXLSCellHeap& cells = FSheet.GetCells();
  // Bookmarks just rows that got a ROW record, and must run before the row's first cell is stored.
  if (FSheet.GetRowInfoList().GetRowInfo(Row)) FBlock.AddRowBookmark(Row, FDataBody.TotalSize());
  for (TXLSCellRef* c = cells.GetFirstRowCell(Row); c; c = cells.GetNextRowCell(c)) {
    if (c->GetCol() > kMaxBiffCol) {
      // Cells come in column order, so from the first one past column 255 the rest of the row is
      // counted as cut. Columns 254, 255, 256 and 300 give two cut cells.
      for (; c; c = cells.GetNextRowCell(c)) ++FCutCount;
      break;
    }
    const int r = StoreCell(*c, Numbers, Blanks);
    if (r != 1) return r;
  }
  // Closes the runs at the end of the row, so a run does not reach into the next one.
  return FlushRuns(Numbers, Blanks);
}

// Opening one kind of run flushes the other, so at most one is open and the order of the two calls
// does not change the output.
int TXLSSheetWriter::FlushRuns(TRun& Numbers, TRun& Blanks) {
  const int r = FlushNumbers(Numbers);
  return r == 1 ? FlushBlanks(Blanks) : r;
}

// Collects adjacent RK numbers and formatted blanks into runs and writes other cells at once. Runs
// are flushed before such a cell, which keeps the records in column order.
int TXLSSheetWriter::StoreCell(TXLSCellRef& Cell, TRun& Numbers, TRun& Blanks) {
  const int row = Cell.GetRow(), col = Cell.GetCol();
  if (Cell.IsMerged()) {
    const int r = FlushRuns(Numbers, Blanks);
    // A cell hidden by a merge writes nothing, since StoreMergedArea has written its blank along
    // with the top left cell.
    if (r != 1 || Cell.IsHiddenByMerge()) return r;
    return StoreMergedArea(Cell);
  }
  const int xf = CellXF(Cell.GetXFIndex());
  const TXLSValueType type = Cell.GetValueType();
  uint32_t rk = 0;
  // A number that does not fit the RK form falls through to a full NUMBER record.
  if (type == xlDoubleNumber && EncodeRK(rk, StoredNumber(Cell))) {
    if (!Numbers.Continues(row, col)) {
      const int r = FlushRuns(Numbers, Blanks);
      if (r != 1) return r;
    }
    const int r = CheckCellPosition(row, col);
    if (r != 1) return r;
    Numbers.Add(row, col, static_cast<uint16_t>(xf), rk);
    return 1;
  }
  if (type == xlEmpty) {
    if (!Blanks.Continues(row, col)) {
      const int r = FlushRuns(Numbers, Blanks);
      if (r != 1) return r;
    }
    // An empty cell with format 0 needs no record. It also ends a run: blanks in C and E with such
    // a cell in D become two records, as E no longer follows the last column.
    if (Cell.GetXFIndex() == 0) return 1;
    const int r = CheckCellPosition(row, col);
    if (r != 1) return r;
    Blanks.Add(row, col, static_cast<uint16_t>(xf));
    return 1;
  }
  const int r = FlushRuns(Numbers, Blanks);
  return r == 1 ? StoreValueRecord(Cell, row, col, xf) : r;
}

// One cell gives an RK record, several a MULRK with the last column at its end. Three cells take 6
// + 3 * 6 = 24 body bytes, and a full row of 256 takes 1542, below both record limits.
int TXLSSheetWriter::FlushNumbers(TRun& Run) {
  if (Run.FirstCol < 0) return 1;
  std::unique_ptr<TXLSBlob> rec;
  if (Run.FirstCol == Run.LastCol) {
    TBiffRecord r(0x027E, 10);
    r.Word(static_cast<uint16_t>(Run.Row)).Word(static_cast<uint16_t>(Run.FirstCol)).Word(Run.XF[0]).Long(Run.RK[0]);
    rec = r.Finish();
  } else {
    TBiffRecord r(0x00BD, 6 + 6 * static_cast<uint32_t>(Run.XF.size()));
    r.Word(static_cast<uint16_t>(Run.Row)).Word(static_cast<uint16_t>(Run.FirstCol));
    for (size_t i = 0; i < Run.XF.size(); ++i) r.Word(Run.XF[i]).Long(Run.RK[i]);
    r.Word(static_cast<uint16_t>(Run.LastCol));
    rec = r.Finish();
  }
  // Emptied before the append, so the run is closed even when the append fails.
  Run.Clear();
  return AddRecord(FDataBody, std::move(rec));
}

static std::unique_ptr<TXLSBlob> BlankRecord(int Row, int Col, int XF) {
  TBiffRecord r(0x0201, 6);
  r.Word(static_cast<uint16_t>(Row)).Word(static_cast<uint16_t>(Col)).Word(static_cast<uint16_t>(XF));
  return r.Finish();
}

int TXLSSheetWriter::FlushBlanks(TRun& Run) {
  if (Run.FirstCol < 0) return 1;
  std::unique_ptr<TXLSBlob> rec;
  if (Run.FirstCol == Run.LastCol) {
    rec = BlankRecord(Run.Row, Run.FirstCol, Run.XF[0]);
  } else {
    TBiffRecord r(0x00BE, 6 + 2 * static_cast<uint32_t>(Run.XF.size()));
    r.Word(static_cast<uint16_t>(Run.Row)).Word(static_cast<uint16_t>(Run.FirstCol));
    for (uint16_t xf : Run.XF) r.Word(xf);
    r.Word(static_cast<uint16_t>(Run.LastCol));
    rec = r.Finish();
  }
  Run.Clear();
  return AddRecord(FDataBody, std::move(rec));
}

// Writes one cell on its own. StoreMergedArea also sends its top left cell here, which is why
// empty cells and RK-sized numbers are handled although StoreCell collects those into runs.
int TXLSSheetWriter::StoreValueRecord(TXLSCellRef& Cell, int Row, int Col, int XF) {
  int r = CheckCellPosition(Row, Col);
  if (r != 1) return r;
  const auto head = [&](TBiffRecord& Rec) {
    Rec.Word(static_cast<uint16_t>(Row)).Word(static_cast<uint16_t>(Col)).Word(static_cast<uint16_t>(XF));
  };
  switch (Cell.GetValueType()) {
    case xlEmpty:
      return Cell.GetXFIndex() == 0 ? 1 : AddRecord(FDataBody, BlankRecord(Row, Col, XF));
    case xlDoubleNumber:
    case xlDateTime: {
      TBiffRecord rec(0x0203, 14);
      head(rec);
      rec.Double(StoredNumber(Cell));
      return AddRecord(FDataBody, rec.Finish());
    }
    case xlBoolean: {
      TBiffRecord rec(0x0205, 8);
      head(rec);
      // The second byte tells a boolean, 0, from an error code.
      rec.Byte(Cell.GetDoubleValue() > 0 ? 1 : 0).Byte(0);
      return AddRecord(FDataBody, rec.Finish());
    }
    case xlString: {
      TXLSStringTable& sst = FCtx.Book.GetStringTable();
      if (!FCtx.Biff5()) {
        TBiffRecord rec(0x00FD, 10);
        head(rec);
        // BIFF8 cells hold a position in the saved string table; InitExtIndex has run in Store
        // before any sheet is written.
        rec.Long(static_cast<uint32_t>(sst.GetExtIndex(Cell.GetStringIndex())));
        return AddRecord(FDataBody, rec.Finish());
      }
      const std::string text = BiffAnsiText(LineBreaksToCR(sst.GetValue(Cell.GetStringIndex())), FCtx, 255);
      TBiffRecord rec(0x0204, 8 + static_cast<uint32_t>(text.size()));
      head(rec);
      rec.Word(static_cast<uint16_t>(text.size())).Blob().AddString(text);
      return AddRecord(FDataBody, rec.Finish());
    }
    case xlFormula:
      return StoreFormula(Cell, Row, Col, XF);
  }
  return 1;
}

// Writes the top left cell with its value and the rest of the area as blanks, so that borders and
// fills of the covered cells survive. The area is clipped to the grid first.
int TXLSSheetWriter::StoreMergedArea(TXLSCellRef& Cell) {
  const int row1 = Cell.GetRow(), col1 = Cell.GetCol();
  const int row2 = std::min(row1 + Cell.GetMergeRowCount() - 1, MaxRow());
  const int col2 = std::min(col1 + Cell.GetMergeColCount() - 1, kMaxBiffCol);
  const int firstXF = CellXF(Cell.GetXFIndex());
  int r = StoreValueRecord(Cell, row1, col1, firstXF);
  TXLSCellHeap& cells = FSheet.GetCells();
  for (int row = row1; r == 1 && row <= row2; ++row)
    for (int col = row == row1 ? col1 + 1 : col1; r == 1 && col <= col2; ++col) {
      const TXLSCellRef* other = cells.GetValue(row, col);
      // A position without a cell takes the format of the top left one. Format 0 needs no blank.
      const int own = other ? other->GetXFIndex() : Cell.GetXFIndex();
      if (own == 0) continue;
      r = CheckCellPosition(row, col);
      if (r == 1) r = AddRecord(FDataBody, BlankRecord(row, col, CellXF(own)));
    }
  // An area that shrinks to one cell by clipping gets no merge record: one starting in column 255
  // and two columns wide ends up as column 255 alone.
  if (r != 1 || (row1 == row2 && col1 == col2)) return r;
  TBiffRecord m(0x00E5, 10);
  m.Word(1).Word(static_cast<uint16_t>(row1)).Word(static_cast<uint16_t>(row2));
  m.Word(static_cast<uint16_t>(col1)).Word(static_cast<uint16_t>(col2));
  return AddRecord(FDataBody, m.Finish());
}

// Writes the FORMULA record with its last result, then the ARRAY record for the root cell of an
// array formula, then a STRING record for a text result. A formula that yields no tokens fails the
// save with -1.
int TXLSSheetWriter::StoreFormula(TXLSCellRef& Cell, int Row, int Col, int XF) {
  TXLSCompiledFormula& formula = *Cell.GetCompiledFormula();
  TXLSCalculator& calc = FCtx.Book.InitFormula();
  std::unique_ptr<TXLSBlob> tokens;
  if (calc.GetStoreData(formula, FSheet.GetSheetID(), Col, Row, tokens) != 1 || !tokens) return -1;
  Variant value;
  const int code = FCtx.Book.GetFormulaValue(FSheet.GetIndex(), formula, Row, Col, value);
  TBiffRecord rec(0x0006, 20 + tokens->GetDataSize());
  rec.Word(static_cast<uint16_t>(Row)).Word(static_cast<uint16_t>(Col)).Word(static_cast<uint16_t>(XF));
  bool hasResult = true;
  WideString text;
  bool isText = false;
  // A result that is no number fills the same 8 bytes as a double. The closing 0xFFFF marks it:
  // kind 0 is text, 1 boolean, 2 error and 3 empty.
  const auto special = [&](uint8_t kind, uint8_t b) { rec.Byte(kind).Byte(0).Byte(b).Byte(0).Word(0).Word(0xFFFF); };
  // These are the BIFF error codes, and the code itself is stored; 1 stands for a usable value.
  if (code == 0 || code == 7 || code == 15 || code == 23 || code == 29 || code == 36 || code == 42) {
    special(2, static_cast<uint8_t>(code));
  } else if (code == 1 && value.IsBoolean()) {
    special(1, value.AsBoolean() ? 1 : 0);
  } else if (code == 1 && value.IsString() && !value.AsString().empty()) {
    text = value.AsString();
    isText = true;
    special(0, 0);
  } else if (code == 1 && (value.IsEmptyOrNull() || value.IsString())) {
    // BIFF5 has no empty result: an empty text result with its STRING record
    // shows empty in other programs, where a 0 would show "0".
    if (FCtx.Biff5()) {
      isText = true;
      special(0, 0);
    } else {
      special(3, 0);
    }
  } else if (code == 1 && value.IsNumeric()) {
    double v = value.AsDouble();
    // Infinity and NaN become 0, since a NaN whose top word is 0xFFFF would read as one of the
    // special results above.
    if (!std::isfinite(v)) v = 0;
    if (FCtx.Book.GetDate1904() && FCtx.Book.GetXFList().IsDateFormat(Cell.GetXFIndex()))
      v = v < kDate1904Shift ? 0 : v - kDate1904Shift;
    rec.Double(v);
  } else {
    hasResult = false;
    rec.Double(0);
  }
  // Without a usable result the number is 0 and the option word is 2 instead of 0, which tells it
  // from a real zero.
  rec.Word(hasResult ? 0 : 2).Long(0);
  rec.Blob().Add(tokens.get());
  int r = AddRecord(FDataBody, rec.Finish());
  if (r == 1 && formula.IsArrayFormula() && formula.FArrayFormula->FRootRow == Row &&
      formula.FArrayFormula->FRootCol == Col) {
    std::unique_ptr<TXLSBlob> array;
    if (calc.GetArrayFormulaData(formula, FSheet.GetSheetID(), array) == 1 && array)
      r = AddRecord(FDataBody, std::move(array));
  }
  if (r == 1 && isText) r = StoreString(text);
  return r;
}

// STRING: in BIFF8 every CONTINUE piece begins with the option byte again.
int TXLSSheetWriter::StoreString(const WideString& Text) {
  const WideString t = LineBreaksToCR(Text).substr(0, 32767);
  if (FCtx.Biff5()) {
    const std::string bytes = BiffAnsiText(t, FCtx, 32767);
    TBiffRecord rec(0x0207, 2 + static_cast<uint32_t>(bytes.size()));
    rec.Word(static_cast<uint16_t>(bytes.size())).Blob().AddString(bytes);
    return AddRecord(FDataBody, rec.Finish());
  }
  // The pieces are sized so that AddRecord does not cut them, as its plain cut would lack the
  // option byte. In BIFF8 that makes 4110 characters and then up to 4111 per piece: 10000
  // characters are split into 4110, 4111 and 1779. The count word in the first record covers the
  // whole text.
  const size_t firstChars = (FCtx.Limit - 3) / 2, moreChars = (FCtx.Limit - 1) / 2;
  TBiffRecord rec(0x0207, 3 + 2 * static_cast<uint32_t>(std::min(t.size(), firstChars)));
  rec.Word(static_cast<uint16_t>(t.size())).Byte(1).Blob().AddWideString(std::u16string_view(t).substr(0, firstChars));
  int r = AddRecord(FDataBody, rec.Finish());
  for (size_t at = firstChars; r == 1 && at < t.size(); at += moreChars) {
    const std::u16string_view piece = std::u16string_view(t).substr(at, moreChars);
    TBiffRecord c(ridCONTINUE, 1 + 2 * static_cast<uint32_t>(piece.size()));
    c.Byte(1).Blob().AddWideString(piece);
    r = AddRecord(FDataBody, c.Finish());
  }
  return r;
}

// Must run before the GUTS record is built, since the highest column outline level is collected
// here.
int TXLSSheetWriter::StoreColumnInfo() {
  TXLSColumnInfoList& cols = FSheet.GetColumnInfoList();
  int r = AddRecord(FDataHeader, GetDefColWidthBlob());
  int32_t first = -1, last = -1;
  for (int32_t from = 0; r == 1 && cols.FindNextColToStore(from, first, last) && first <= kMaxBiffCol; from = last + 1) {
    // Clips a group of equal columns at the grid: columns 250 to 300 are written as 250 to 255, a
    // count of 6. The next search then starts at 256 and ends the loop.
    last = std::min(last, kMaxBiffCol);
    r = AddRecord(FDataHeader,
                  GetColInfoBlob(cols, FCtx.Book.GetXFList(), first, FCtx.FileFormat, last - first + 1, FMaxColLevel));
  }
  if (r == 1) r = AddRecord(FDataHeader, GetDefRowInfoBlob(FSheet.GetRowInfoList()));
  return r;
}

// Breaks are expected in ascending order, so the first one past the grid ends the loop and it and
// the rest count as cut: with five breaks and the third too far, 5 - 3 + 1 = 3. BIFF8 adds the
// span of each break across the other axis; BIFF5 has the position alone.
int TXLSSheetWriter::StorePageBreaks(bool Horizontal) {
  TXLSPageBreaks& breaks = Horizontal ? static_cast<TXLSPageBreaks&>(FSheet.GetHPageBreaks())
                                      : static_cast<TXLSPageBreaks&>(FSheet.GetVPageBreaks());
  const int limit = Horizontal ? MaxRow() : kMaxBiffCol;
  std::vector<uint16_t> positions;
  for (int i = 1; i <= breaks.Count(); ++i) {
    const int p = breaks.GetPageBreak(i)->GetPosition();
    if (p > limit) {
      FCutCount += breaks.Count() - i + 1;
      break;
    }
    if (positions.size() == 1026) {  // the most that the record may hold
      ++FCutCount;
      break;
    }
    positions.push_back(static_cast<uint16_t>(p));
  }
  if (positions.empty()) return 1;
  TBiffRecord rec(Horizontal ? 0x001B : 0x001A, 2 + 6 * static_cast<uint32_t>(positions.size()));
  rec.Word(static_cast<uint16_t>(positions.size()));
  for (uint16_t p : positions) {
    rec.Word(p);
    if (!FCtx.Biff5()) rec.Word(0).Word(Horizontal ? 255 : 65535);
  }
  return AddRecord(FDataHeader, rec.Finish());
}

// Called twice per sheet. The header call writes the protection flags and the password, the footer
// call the detailed options, which exist in BIFF8 alone. An unprotected sheet gets neither.
int TXLSSheetWriter::StoreProtection(TXLSBlobList& List, bool Footer) {
  TXLSProtect& p = FSheet.GetProtect();
  if (!p.GetProtected()) return 1;
  if (Footer) {
    if (FCtx.Biff5()) return 1;
    TBiffRecord rec(0x0867, 23);
    rec.Word(0x0867).Long(0).Long(0).Word(0).Word(2).Byte(1).Long(0xFFFFFFFF).Word(p.GetOptions()).Word(0);
    return AddRecord(List, rec.Finish());
  }
  int r = AddRecord(List, WordRecord(ridPROTECT, 1));
  if (r == 1) r = AddRecord(List, WordRecord(0x00DD, 1));
  if (r == 1) r = AddRecord(List, WordRecord(0x0063, (p.GetOptions() & 1) == 0 ? 1 : 0));
  if (r == 1) r = AddRecord(List, WordRecord(ridPASSWORD, p.GetEncodedPassword()));
  return r;
}

// Runs after the cells, whose used range and row levels it reports. Its total size feeds the INDEX
// offsets, so nothing may be added to FDataHeader once it has returned.
int TXLSSheetWriter::StoreHeaderRecords() {
  TXLSBlobList& h = FDataHeader;
  const TXLSPageSetup& ps = *FSheet.GetPageSetup();
  int r = AddRecord(h, WordRecord(0x000D, 1));
  if (r == 1) r = AddRecord(h, WordRecord(0x000C, 100));
  if (r == 1) r = AddRecord(h, WordRecord(ridREFMODE, 1));
  if (r == 1) r = AddRecord(h, WordRecord(0x0011, 0));
  if (r == 1) r = AddRecord(h, DoubleRecord(0x0010, 0.001));
  if (r == 1) r = AddRecord(h, WordRecord(0x005F, 1));
  if (r == 1) r = StoreColumnInfo();
  if (r == 1 && FCtx.Biff5()) {
    // These records bypass AddRecord, so the growth of the list is added by hand to keep the sheet
    // size right.
    const uint32_t before = h.TotalSize();
    FCtx.Book.GetExtern().StoreBiff5(h, FCtx.AnsiCodePage(), FSheet.GetIndex());
    FDataSize += h.TotalSize() - before;
  }
  if (r == 1) r = AddRecord(h, WordRecord(0x002A, ps.GetPrintHeadings() ? 1 : 0));
  if (r == 1) r = AddRecord(h, WordRecord(0x002B, ps.GetPrintGridlines() ? 1 : 0));
  if (r == 1) r = AddRecord(h, WordRecord(0x0082, ps.GetPrintGridlines() ? 0 : 1));
  TBiffRecord guts(0x0080, 8);
  const int L = FMaxRowLevel, C = FMaxColLevel;
  // Outline gutters are 29 units per level, followed by the level count plus one, or 0 without an
  // outline. Row level 2 gives 58 and 3.
  guts.Word(static_cast<uint16_t>(L * 29)).Word(static_cast<uint16_t>(C * 29));
  guts.Word(static_cast<uint16_t>(L ? L + 1 : 0)).Word(static_cast<uint16_t>(C ? C + 1 : 0));
  if (r == 1) r = AddRecord(h, guts.Finish());
  uint16_t wsbool = 0x0401;
  if (FSheet.GetOutline().GetSummaryRow() == 1) wsbool |= 0x0040;
  if (FSheet.GetOutline().GetSummaryColumn() == 1) wsbool |= 0x0080;
  if (ps.GetScaleToFit()) wsbool |= 0x0100;
  if (r == 1) r = AddRecord(h, WordRecord(0x0081, wsbool));
  if (r == 1) r = StorePageBreaks(true);
  if (r == 1) r = StorePageBreaks(false);
  TBiffRecord setup(0x00A1, 34);
  uint16_t options = 0;
  if (ps.GetOrder() == 1) options |= 1;
  if (ps.GetOrientation() == 1) options |= 2;
  if (ps.GetBlackAndWhite()) options |= 8;
  if (ps.GetDraft()) options |= 0x10;
  if (ps.GetPrintNotes()) options |= 0x20;
  setup.Word(static_cast<uint16_t>(ps.GetPaperSize())).Word(static_cast<uint16_t>(ps.GetZoomPercent())).Word(1);
  setup.Word(static_cast<uint16_t>(ps.GetFitToPagesWideCount())).Word(static_cast<uint16_t>(ps.GetFitToPagesTallCount()));
  setup.Word(options).Word(600).Word(600).Double(ps.GetHeaderMargin()).Double(ps.GetFooterMargin()).Word(1);
  if (r == 1) r = AddRecord(h, setup.Finish());
  if (r == 1) r = StoreProtection(h, false);
  TBiffRecord dims(0x0200, 14);
  // The upper bounds are written as one past the last used cell: cells in B2:D10 give rows 1 to 10
  // and columns 1 to 4. A sheet without cells in the grid gets no rows and columns 0 to 256.
  const bool none = FDimRowMin < 0 || FDimRowMin > MaxRow() || FDimColMin > kMaxBiffCol;
  const uint32_t row1 = none ? 0 : static_cast<uint32_t>(FDimRowMin);
  const uint32_t row2 = none ? 0 : static_cast<uint32_t>(std::min(FDimRowMax, MaxRow()) + 1);
  const uint16_t col1 = none ? 0 : static_cast<uint16_t>(FDimColMin);
  const uint16_t col2 = none ? 256 : static_cast<uint16_t>(std::min(FDimColMax, kMaxBiffCol) + 1);
  if (FCtx.Biff5())
    dims.Word(static_cast<uint16_t>(row1)).Word(static_cast<uint16_t>(row2));
  else
    dims.Long(row1).Long(row2);
  dims.Word(col1).Word(col2).Word(0);
  if (r == 1) r = AddRecord(h, dims.Finish());
  return r;
}

// Joins the sections that have text, each behind its mark: left "A" and right "B" give "&LA&RB".
// The limit of 255 includes the marks, and three empty sections still produce a record with count
// 0.
std::unique_ptr<TXLSBlob> TXLSSheetWriter::HeaderFooter(uint16_t Id, const WideString& Left, const WideString& Center,
                                                        const WideString& Right) const {
  WideString text;
  if (!Left.empty()) text += u"&L" + Left;
  if (!Center.empty()) text += u"&C" + Center;
  if (!Right.empty()) text += u"&R" + Right;
  TBiffRecord rec(Id, 3 + 2 * 255);
  if (FCtx.Biff5()) {
    const std::string bytes = BiffAnsiText(text, FCtx, 255);
    rec.Byte(static_cast<uint8_t>(bytes.size())).Blob().AddString(bytes);
  } else {
    const std::u16string_view t = std::u16string_view(text).substr(0, 255);
    rec.Word(static_cast<uint16_t>(t.size())).Byte(1).Blob().AddWideString(t);
  }
  return rec.Finish();
}

int TXLSSheetWriter::StoreWindow2() {
  uint16_t options = 0x0004 | 0x0020 | 0x0080;
  if (FSheet.GetDisplayGridLines()) options |= 0x0002;
  if (FSheet.GetFreezePanes()) options |= 0x0008;
  if (FSheet.GetDisplayZeros()) options |= 0x0010;
  if (FSheet.GetDisplayRightToLeft()) options |= 0x0040;
  if (FSheet.GetSelected()) options |= 0x0200;
  if (FSheet.GetVisible() == 0) options |= 0x0400;
  if (!FCtx.Biff5() && FSheet.GetView() == xlPageBreakPreview) options |= 0x0800;
  // Scroll positions are 1-based in the model. They are clipped to the grid here and kept from
  // going negative below.
  const int top = std::min(FSheet.GetScrollRow() - 1, MaxRow());
  const int left = std::min(FSheet.GetScrollColumn() - 1, kMaxBiffCol);
  TBiffRecord rec(0x023E, 18);
  rec.Word(options).Word(static_cast<uint16_t>(std::max(top, 0))).Word(static_cast<uint16_t>(std::max(left, 0)));
  if (FCtx.Biff5())
    rec.Long(0);
  else
    rec.Word(64).Word(0).Word(0).Word(0).Long(0);
  return AddRecord(FDataFooter, rec.Finish());
}

// A frozen split is stored as counts of rows and columns, a movable one as a distance, which has
// to be summed from the row heights and column widths starting at the scroll position.
int TXLSSheetWriter::StorePanes() {
  if (!FSheet.HasPanes() || !FSheet.GetSplit()) return 1;
  TXLSPanes& panes = FSheet.GetPanes();
  int x = 0, y = 0;
  if (panes.GetFreezePanes()) {
    y = static_cast<int>(panes.GetSplitRow());
    x = static_cast<int>(panes.GetSplitColumn());
  } else {
    const TXLSRowInfoList& rows = FSheet.GetRowInfoList();
    const TXLSColumnInfoList& cols = FSheet.GetColumnInfoList();
    const int firstRow = std::max(0, FSheet.GetScrollRow() - 1), firstCol = std::max(0, FSheet.GetScrollColumn() - 1);
    const auto rowPoints = [&](int row) {
      const TXLSRowInfo& i = rows.GetOrDefaultRowInfo(row);
      return (i.FHeightSet ? i.FHeight : 255) / 20.0;
    };
    const auto colChars = [&](int col) { return cols.GetOrDefaultColumnInfo(col).FWidth / 256.0; };
    const double sr = panes.GetSplitRow(), sc = panes.GetSplitColumn();
    const int n = static_cast<int>(std::floor(sr)), m = static_cast<int>(std::floor(sc));
    double height = 0, width = 0;
    for (int i = 0; i < n; ++i) height += rowPoints(firstRow + i);
    // Adds the fraction of the row that the split runs through. A split at 2.5 over rows of 12.75
    // points gives 31.875 points, and y becomes 20 * 31.875 + 255 = 892 after truncation.
    height += rowPoints(firstRow + n) * (sr - n);
    for (int i = 0; i < m; ++i) width += colChars(firstCol + i);
    width += colChars(firstCol + m) * (sc - m);
    y = height > 0 ? static_cast<int>(20 * height + 255) : 0;
    x = width > 0 ? static_cast<int>(113.879 * width + 390) : 0;
  }
  // Without a stored position the lower or right pane starts at the split when frozen, otherwise
  // at 0.
  const int top = panes.GetRowTop() >= 0 ? panes.GetRowTop() : (panes.GetFreezePanes() ? y : 0);
  const int left = panes.GetColLeft() >= 0 ? panes.GetColLeft() : (panes.GetFreezePanes() ? x : 0);
  // Picks the last pane that exists: 0 with both splits, 1 with a vertical one, 2 with a
  // horizontal one, 3 with none.
  const int active = x > 0 && y > 0 ? 0 : x > 0 ? 1 : y != 0 ? 2 : 3;
  TBiffRecord rec(0x0041, 10);
  rec.Word(static_cast<uint16_t>(x)).Word(static_cast<uint16_t>(y));
  rec.Word(static_cast<uint16_t>(std::min(top, MaxRow()))).Word(static_cast<uint16_t>(std::min(left, kMaxBiffCol)));
  rec.Word(static_cast<uint16_t>(active));
  return AddRecord(FDataFooter, rec.Finish());
}

// A selection that starts outside the grid is left out and counted as cut; one that reaches beyond
// it is clipped. Its first cell doubles as the active cell, and columns fit a byte because of the
// clipping.
int TXLSSheetWriter::StoreSelection() {
  const TXLSArea& a = FSheet.GetSelectionArea();
  if (a.FirstRow > MaxRow() || a.FirstCol > kMaxBiffCol) {
    ++FCutCount;
    return 1;
  }
  const int pane = FSheet.HasPanes() && FSheet.GetSplit() ? FSheet.GetPanes().GetActivePane() : 3;
  TBiffRecord rec(0x001D, 15);
  rec.Byte(static_cast<uint8_t>(pane)).Word(static_cast<uint16_t>(a.FirstRow)).Word(static_cast<uint16_t>(a.FirstCol));
  rec.Word(0).Word(1).Word(static_cast<uint16_t>(a.FirstRow)).Word(static_cast<uint16_t>(std::min(a.LastRow, MaxRow())));
  rec.Byte(static_cast<uint8_t>(a.FirstCol)).Byte(static_cast<uint8_t>(std::min(a.LastCol, kMaxBiffCol)));
  return AddRecord(FDataFooter, rec.Finish());
}

int TXLSSheetWriter::StoreFooterRecords() {
  TXLSBlobList& f = FDataFooter;
  const TXLSPageSetup& ps = *FSheet.GetPageSetup();
  int r = AddRecord(f, DoubleRecord(0x0029, ps.GetBottomMargin()));
  if (r == 1) r = AddRecord(f, DoubleRecord(0x0028, ps.GetTopMargin()));
  if (r == 1) r = AddRecord(f, DoubleRecord(0x0027, ps.GetRightMargin()));
  if (r == 1) r = AddRecord(f, DoubleRecord(0x0026, ps.GetLeftMargin()));
  if (r == 1) r = AddRecord(f, WordRecord(0x0084, ps.GetCenterVertically() ? 1 : 0));
  if (r == 1) r = AddRecord(f, WordRecord(0x0083, ps.GetCenterHorizontally() ? 1 : 0));
  if (r == 1) r = AddRecord(f, HeaderFooter(0x0015, ps.GetLeftFooter(), ps.GetCenterFooter(), ps.GetRightFooter()));
  if (r == 1) r = AddRecord(f, HeaderFooter(0x0014, ps.GetLeftHeader(), ps.GetCenterHeader(), ps.GetRightHeader()));
  if (r == 1) r = StoreWindow2();
  if (r == 1 && FSheet.GetZoom() != 100) {
    TBiffRecord scl(0x00A0, 4);
    // The zoom is stored as a fraction, so 75 percent becomes 75 over 100.
    scl.Word(static_cast<uint16_t>(FSheet.GetZoom())).Word(100);
    r = AddRecord(f, scl.Finish());
  }
  if (r == 1) r = StorePanes();
  if (r == 1) r = StoreSelection();
  if (r == 1) r = AddRecord(f, GetDefColInfoBlob(FSheet.GetColumnInfoList()));  // none for the usual width
  if (r == 1) r = AddRecord(f, BiffCodeName(FCtx, FSheet.GetVBAObjectName()));
  if (r == 1) r = StoreProtection(f, true);
  TBiffRecord eof(ridEOF, 0);
  // EOF closes the sheet's substream and must stay the last record of the last list.
  if (r == 1) r = AddRecord(f, eof.Finish());
  return r;
}

int TXLSSheetWriter::StoreSheetRecords(uint32_t Offset) {
  int r = StoreHeaderRecords();
  if (r != 1) return r;
  FHeaderSize = FDataHeader.TotalSize();
  r = AddRecord(FDataPreHeader, BiffBof(FCtx, 0x0010));
  // The body starts behind BOF, INDEX and header, so the size of the INDEX is added before the
  // record exists. With Offset 3000, a BIFF8 BOF of 20 bytes, an INDEX of 24 and a header of 500
  // the base is 3544, and a DBCELL at 114 in the body is listed as 3658.
  const uint32_t preSize = FDataPreHeader.TotalSize() + FDBCellIndex->GetDataSize(FCtx.FileFormat);
  if (r == 1) r = AddRecord(FDataPreHeader, FDBCellIndex->GetData(FCtx.FileFormat, Offset + preSize + FHeaderSize));
  if (r == 1) r = StoreFooterRecords();
  return r;
}

}  // namespace rz
