/*
 * Builds one output file from a report template. FillTemplate opens the template file twice: one
 * workbook stays intact as the source of formats, texts and markers, the other has its band rows
 * deleted and rebuilt. For each sheet, ReadBands turns the band rows of the data module into
 * layouts, markers, static cell runs and row heights, and WalkBands then drives TSheetFiller block
 * by block. A failure is shown through Fail, which clears Success, and the false result travels up
 * so that nothing is saved. The data module must already stand on the report's row.
 */
#include "report/reportfill.h"

#include <algorithm>
#include <vector>

#include "model/xlsaddress.h"
#include "model/xlsrange.h"
#include "model/xlsrangeedit.h"
#include "model/xlsworkbook.h"
#include "platform/dbvariant.h"
#include "report/ReportExcel.h"
#include "report/bandwalk.h"
#include "report/dm_unit.h"
#include "report/main_vars.h"

namespace rz {

namespace {

constexpr char16_t Q = u'"';
constexpr std::u16string_view kLfCr = u"\n\r";

WideString Quoted(const WideString& text) { return Q + text + Q; }

void Fail(const WideString& message) {
  Tdm::ShowError(message);
  Success = false;
}

WideString ReportText(std::u16string_view field) { return VarToStr(dm->qryReport.FieldByName(field)); }

// Keeps a database NULL apart from a stored 0.
std::optional<int32_t> OptionalInt(const TDbQuery& query, std::u16string_view field) {
  const Variant value = query.FieldByName(field);
  if (value.IsEmptyOrNull()) return std::nullopt;
  return value.AsInteger();
}

TBandRow ReadBandRow(const TDbQuery& q) {
  TBandRow row;
  // A NULL band number becomes 0, while the other columns stay unset when NULL.
  row.Num = OptionalInt(q, u"band_num").value_or(0);
  const Variant region = q.FieldByName(u"band_region");
  if (!region.IsEmptyOrNull()) row.Region = VarToStr(region);
  row.Next = OptionalInt(q, u"band_next");
  row.Table = OptionalInt(q, u"band_table");
  row.Count = OptionalInt(q, u"band_block_count");
  row.Direction = OptionalInt(q, u"band_block_direction");
  row.Completion = OptionalInt(q, u"band_block_completion");
  row.Break = OptionalInt(q, u"band_breakpage");
  return row;
}

// The report's sign character as stored; nullopt for NULL.
std::optional<WideString> ReportSign() {
  const Variant sign = dm->qryReport.FieldByName(u"report_sign");
  if (sign.IsEmptyOrNull()) return std::nullopt;
  return VarToStr(sign);
}

// One cell of a sheet by 1-based row and column.
IXLSRange CellAt(IXLSWorksheet& sheet, int32_t row, int32_t col) {
  return FGetRowColRange(sheet, row, col, row, col);
}

// A field marker of a band with its table and field resolved on first use.
struct TBandField {
  WideString Table;
  WideString Field;
  // Zero-based offsets from the band's first row and column, so they hold for every block the band
  // is written to.
  int32_t R = 0;
  int32_t C = 0;
  int32_t TableId = 0;     // 0: not looked up yet
  // Negative until WriteField has found the name; later records then read by index without another
  // lookup.
  int FieldIndex = -1;
};

// Cells of one band row that hold no marker: band-relative row and columns.
struct TCellRun {
  int32_t R = 0;
  // First and last column of the run, both included.
  int32_t C1 = 0;
  int32_t C2 = 0;
};

// What one sheet's walk needs of its bands beyond their layout, by band number.
struct TSheetBands {
  std::vector<TBand> Layout;
  std::vector<std::vector<TBandField>> Fields;
  std::vector<std::vector<TCellRun>> Static;
  std::vector<std::vector<Variant>> Heights;  // of the band's template rows
  // Largest zero-based last row and column over the sheet's bands; FillSheet deletes the output
  // rows up to this row.
  int32_t MaxR2 = 0;
  int32_t MaxC2 = 0;
};

// Writes the walk's blocks from the template sheet into the output sheet.
class TSheetFiller : public TBandWalkSink {
 public:
  // Keeps references only, so both sheets and the bands must outlive the filler.
  TSheetFiller(IXLSWorksheet& templ, IXLSWorksheet& out, TSheetBands& bands)
      : FTempl(templ), FOut(out), FBands(bands) {}

  int64_t RecordCount(int32_t Table) override { return static_cast<int64_t>(dm->Qry(Table).RecordCount()); }

  bool NextRecord(int32_t Table) override {
    TDbQuery& query = dm->Qry(Table);
    query.Next();
    return !query.Eof();
  }

  bool WriteBlock(int32_t Band, TBlockPlace Place, bool Empty) override {
    const TBand& band = FBands.Layout[static_cast<size_t>(Band)];
    CopyArea(Band, Place);
    for (TBandField& field : FBands.Fields[static_cast<size_t>(Band)]) {
      // An empty block puts empty text in its marker cells and never touches the table, so an
      // unknown table name goes unreported here.
      if (Empty)
        WriteEmpty(field, Place);
      else if (!WriteField(band, field, Place))
        return false;
    }
    return true;
  }

  void PageBreak(int32_t Row) override { FOut.GetHPageBreaks().Add(Row - 1); }

  void Fail(const WideString& Message) override { rz::Fail(Message); }

 private:
  // The band's area copied to the block, as one copy of everything would do
  // it: formats, widths and comments of the whole area, contents of the cells
  // that are not markers (the field values replace the markers' contents),
  // and the template rows' heights.
  void CopyArea(int32_t Band, TBlockPlace place) {
    const size_t i = static_cast<size_t>(Band);
    const TBand& band = FBands.Layout[i];
    // Band coordinates are zero-based and sheet coordinates 1-based, hence the + 1. H() is the row
    // count less one, while W() is the full column count. A band over rows 4 to 6 and columns 0 to
    // 2 has H 2 and W 3; placed at row 10, column 1, it fills rows 10 to 12 and columns 1 to 3.
    FGetRowColRange(FTempl, band.R1 + 1, band.C1 + 1, band.R2 + 1, band.C2 + 1)
        ->Copy(FGetRowColRange(FOut, place.Row, place.Col, place.Row + band.H(), place.Col + band.W() - 1),
               xlPasteAll & ~xlPasteContents);
    for (const TCellRun& run : FBands.Static[i]) {
      const int32_t row = band.R1 + 1 + run.R;
      FGetRowColRange(FTempl, row, band.C1 + 1 + run.C1, row, band.C1 + 1 + run.C2)
          ->Copy(FGetRowColRange(FOut, place.Row + run.R, place.Col + run.C1, place.Row + run.R, place.Col + run.C2),
                 xlPasteContents);
    }
    // A height belongs to the whole row, so the cell in column 1 serves for any band. Where blocks
    // share an output row, the one written last sets the height.
    for (int32_t k = 0; k <= band.H(); ++k)
      CellAt(FOut, place.Row + k, 1)->SetRowHeight(FBands.Heights[i][static_cast<size_t>(k)]);
  }

  static WideString MarkerCell(const TBand& band, const TBandField& field) {
    return CellRefText(band.R1 + field.R, band.C1 + field.C);
  }

  // Looks the marker's table up once and keeps the id in the field. Only a positive id counts as
  // found; otherwise the message names the template cell, not the output cell.
  bool Resolve(const TBand& band, TBandField& field) {
    if (field.TableId > 0) return true;
    field.TableId = dm->GetIdFromQueryName(field.Table);
    if (field.TableId > 0) return true;
    rz::Fail(u"Таблица " + Quoted(field.Table) + u", указанная в ячейке шаблона [ " + MarkerCell(band, field) +
             u" ] не найдена.");
    return false;
  }

  bool WriteField(const TBand& band, TBandField& field, TBlockPlace place) {
    if (!Resolve(band, field)) return false;
    try {
      const TDbQuery& query = dm->Qry(field.TableId);
      if (field.FieldIndex < 0) field.FieldIndex = query.FieldIndex(field.Field);
      // Thrown so that a missing field ends in the same handler, and the same message, as a
      // failure to read the value or write the cell.
      if (field.FieldIndex < 0) throw EDatabaseError(u"Field '" + field.Field + u"' not found");
      const Variant value = DbValueToVariant(query.FieldValueAt(static_cast<size_t>(field.FieldIndex)));
      CellAt(FOut, place.Row + field.R, place.Col + field.C)->SetValue(value);
      return true;
    } catch (...) {
      rz::Fail(u"Поле " + Quoted(field.Field) + u" таблицы " + Quoted(field.Table) + u", указанное в ячейке шаблона [ " +
               MarkerCell(band, field) + u" ] не найдено.");
      return false;
    }
  }

  void WriteEmpty(const TBandField& field, TBlockPlace place) {
    CellAt(FOut, place.Row + field.R, place.Col + field.C)->SetValue(Variant(WideString()));
  }

  IXLSWorksheet& FTempl;
  IXLSWorksheet& FOut;
  TSheetBands& FBands;
};

// Collects band i's field markers from the template sheet into its band table.
bool ScanMarkers(IXLSWorksheet& templ, const TBand& band, int32_t i, const std::optional<WideString>& sign) {
  for (int32_t row = band.R1; row <= band.R2; ++row)
    for (int32_t col = band.C1; col <= band.C2; ++col) {
      const WideString text = VarToStr(CellAt(templ, row + 1, col + 1)->GetValue());
      if (!IsMarkerText(text, sign)) continue;
      const TMarker marker = SplitMarker(text);
      dm->AppendMemoryDS(i, marker.Table, marker.Field, row - band.R1, col - band.C1);
      // AppendMemoryDS returns nothing that is used here; Success is what tells of its failure.
      if (!Success) return false;
    }
  return true;
}

// The band table of band i as the walk reads it.
std::vector<TBandField> BandFields(int32_t i) {
  std::vector<TBandField> fields;
  TMemTable& mem = dm->Mem(i);
  // Lookup ids are left at their defaults, to be filled in by Resolve and WriteField during the
  // walk.
  for (mem.First(); !mem.Eof(); mem.Next())
    fields.push_back({VarToStr(mem.FieldByName(u"table")), VarToStr(mem.FieldByName(u"field")),
                      mem.FieldByName(u"r").AsInteger(), mem.FieldByName(u"c").AsInteger()});
  return fields;
}

// The runs of cells of each band row that hold no marker.
std::vector<TCellRun> StaticRuns(const TBand& band, const std::vector<TBandField>& fields) {
  const size_t width = static_cast<size_t>(band.W());
  // One flag per cell, stored row after row: in a band 4 columns wide, the cell at row 2, column 1
  // has index 2 * 4 + 1 = 9. H() + 1 is the number of rows.
  std::vector<bool> marker(static_cast<size_t>(band.H() + 1) * width, false);
  for (const TBandField& f : fields) marker[static_cast<size_t>(f.R) * width + static_cast<size_t>(f.C)] = true;
  std::vector<TCellRun> runs;
  for (int32_t r = 0; r <= band.H(); ++r)
    for (int32_t c = 0; c < band.W(); ++c) {
      if (marker[static_cast<size_t>(r) * width + static_cast<size_t>(c)]) continue;
      // Extends the last run only when it ends in the column just before, in the same row. In a
      // row of 5 columns with a marker in column 2, this gives the runs 0 to 1 and 3 to 4. The row
      // test keeps a run from continuing into the next row.
      if (!runs.empty() && runs.back().R == r && runs.back().C2 == c - 1)
        runs.back().C2 = c;
      else
        runs.push_back({r, c, c});
    }
  return runs;
}

std::vector<Variant> RowHeights(IXLSWorksheet& templ, const TBand& band) {
  std::vector<Variant> heights;
  // One height per template row, first row first, so CopyArea can index the list by its row offset
  // within the band.
  for (int32_t row = band.R1 + 1; row <= band.R2 + 1; ++row) heights.push_back(CellAt(templ, row, 1)->GetRowHeight());
  return heights;
}

// Reads sheet s's K band rows into bands and their markers; false after a
// failure has been shown.
bool ReadBands(IXLSWorksheet& templ, int32_t s, int32_t K, TSheetBands& bands) {
  // One slot more than there are bands, so that a band number serves directly as the index: with K
  // = 3, band 3 uses slot 3.
  const size_t length = static_cast<size_t>(K) + 1;
  bands.Layout.assign(length, TBand{});
  bands.Fields.assign(length, {});
  bands.Static.assign(length, {});
  bands.Heights.assign(length, {});
  std::vector<bool> defined(static_cast<size_t>(K) + 1, false);
  dm->SetMemLength(K + 1);
  const std::optional<WideString> sign = ReportSign();
  for (dm->qryBands.First(); !dm->qryBands.Eof(); dm->qryBands.Next()) {
    const TBandRow row = ReadBandRow(dm->qryBands);
    WideString error;
    const std::optional<TBand> band = MakeBand(row, s, K, dm->TableCount(), error);
    if (!band) {
      Fail(error);
      return false;
    }
    dm->CreateMemoryDS(row.Num);
    if (!Success) return false;
    // The number is used as an index only after MakeBand has accepted the row.
    const size_t i = static_cast<size_t>(row.Num);
    // A second row with the same number would replace the first band's layout, so it ends the fill
    // instead.
    if (defined[i]) {
      Fail(u"Бэнд " + Quoted(IntToStr(row.Num)) + u" листа " + Quoted(IntToStr(s)) +
           u" описан в таблице бэндов дважды.");
      return false;
    }
    defined[i] = true;
    bands.Layout[i] = *band;
    bands.MaxR2 = std::max(bands.MaxR2, band->R2);
    bands.MaxC2 = std::max(bands.MaxC2, band->C2);
    if (!ScanMarkers(templ, *band, row.Num, sign)) return false;
    // The order is fixed: ScanMarkers has filled the band table that BandFields reads, and
    // StaticRuns needs those fields to know which cells to leave out.
    bands.Fields[i] = BandFields(row.Num);
    bands.Static[i] = StaticRuns(*band, bands.Fields[i]);
    bands.Heights[i] = RowHeights(templ, *band);
  }
  return true;
}

TGridLimits OutputGrid() {
  // Only .xls output is held to the BIFF limits; every other extension, text formats included,
  // gets the XLS ones.
  if (ReportExt == u".xls") return {BiffMaxRow + 1, BiffMaxCol + 1};
  return {XLSMaxRow + 1, XLSMaxCol + 1};
}

// Fills sheet s of the output from the template's sheet s; false after a
// failure has been shown.
bool FillSheet(IXLSWorksheet& templ, IXLSWorksheet& out, int32_t s) {
  dm->OpenBands(s);
  if (!Success) return false;
  const int32_t K = static_cast<int32_t>(dm->qryBands.RecordCount());
  // Returns before the deletion below, so a sheet without bands keeps its template content.
  if (K == 0) return true;
  TSheetBands bands;
  if (!ReadBands(templ, s, K, bands)) return false;
  // Whole rows go, including cells to the right of the bands, and the rows below move up. With
  // MaxR2 = 9, rows 1 to 10 are deleted. Only the output sheet changes, as the filler still copies
  // from the template sheet.
  FGetRowColRange(out, 1, 1, bands.MaxR2 + 1, bands.MaxC2 + 1)->GetEntireRow()->Delete(Variant(xlShiftUp));
  TSheetFiller filler(templ, out, bands);
  return WalkBands(bands.Layout, filler, OutputGrid());
}

// Opens the template into book; false after the template message.
bool OpenTemplate(TXLSWorkbook& book, const WideString& fileName) {
  const int result = book.Open(fileName);
  // Only 1 counts as success; of the other results, just xlOpenCannotOpen adds a hint on the
  // likely cause.
  if (result == 1) return true;
  WideString message = u"Не удалось открыть шаблон отчета " + Quoted(fileName) + WideString(kLfCr);
  if (result == xlOpenCannotOpen) message += u"Возможно файл отсутствует или занят другим приложением";
  Fail(message);
  return false;
}

void SaveReport(TXLSWorkbook& book) {
  const std::optional<int> format = SaveFormatForExt(ReportExt);
  // An extension without a format writes no file and shows no message; Success stays as it is.
  if (!format) return;
  // The two parts are joined as they stand, so a folder in ReportPath must bring its own trailing
  // separator.
  const int result = book.SaveAs(ReportPath + ReportFile, *format);
  if (result == 1) return;
  WideString message = u"Не удалось сохранить отчет в файл " + Quoted(ReportFile) + WideString(kLfCr);
  if (result == xlSaveCreateFileFailed)
    message += u"Возможно неверно указан путь к папке отчетов" + WideString(kLfCr) + u"или файл занят другим приложением";
  Fail(message);
}

}  // namespace

std::optional<int> SaveFormatForExt(const WideString& Ext) {
  if (Ext == u".xls") return xlBiff8Format;
  if (Ext == u".xlsx") return xlOpenXmlFormat;
  // All three extensions are written as RTF, so a .doc or .docx output holds RTF content.
  if (Ext == u".rtf" || Ext == u".doc" || Ext == u".docx") return xlRtfFormat;
  if (Ext == u".txt") return xlTabTextFormat;
  if (Ext == u".html") return xlHtmlFormat;
  if (Ext == u".csv") return xlCsvFormat;
  return std::nullopt;
}

bool FillWorkbook(TXLSWorkbook& Template, TXLSWorkbook& Output) {
  // Sheets count from 1, and the same number selects the sheet's bands in the data module. The
  // first failure ends the loop and leaves Output partly filled, so the caller must not save it
  // after false.
  for (int32_t s = 1; s <= Template.GetWorkSheets().Count(); ++s) {
    IXLSWorksheet* templSheet = Template.GetWorkSheets().Get(s);
    IXLSWorksheet* outSheet = Output.GetWorkSheets().Get(s);
    if (!outSheet) {  // the template file changed between its two openings
      Fail(u"Лист " + Quoted(IntToStr(s)) + u" шаблона отсутствует в книге отчета.");
      return false;
    }
    if (!FillSheet(*templSheet, *outSheet, s)) return false;
  }
  return true;
}

void FillTemplate() {
  // Set first, because the steps below only ever clear it and several of them test it to detect a
  // failure.
  Success = true;
  const WideString fileName = TemplatePath + ReportText(u"report_templ_excel");
  IXLSWorkBook templ = MakeXLS<TXLSWorkbook>();
  if (!OpenTemplate(*templ, fileName)) return;
  IXLSWorkBook out = MakeXLS<TXLSWorkbook>();
  if (!OpenTemplate(*out, fileName)) return;
  if (FillWorkbook(*templ, *out)) SaveReport(*out);
}

}  // namespace rz
