/*
 * Fills in-memory workbooks from a SQLite report bank and checks the cells, formulas, page breaks
 * and messages that result. A test adds bands, then hands Fill a function that builds the
 * template; Fill opens the report and its data and runs FillWorkbook. Settings and results pass
 * through shared variables such as ReportName, ReportExt, Success and dm, so SetUp assigns the
 * settings again for each test. Template files on disk and the choice of save format are tested at
 * the end.
 */
#include "report/reportfill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "fillbank_support.h"
#include "platform/ui_scripted.h"
#include "report/ReportExcel.h"
#include "report/dm_unit.h"
#include "report/main_vars.h"

namespace rz {
namespace {

namespace fs = std::filesystem;
using test::CellText;
using test::PutRow;
using test::SheetOf;

using TBuild = std::function<void(TXLSWorkbook&)>;

// Fills in-memory workbooks: the template is built twice, once as the
// template and once as the output, as opening one file twice gives.
class FillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FBank.Exec(Utf8ToWide(test::kFillTables));
    Server.clear();
    Database = FBank.Path();
    UserName = u"tester";
    ReportName = u"fill";
    TableMode = false;
    // The title query binds this text to :str, so it comes out as the value of #title.note.
    ParamString = u"note";
    ReportExt = u".xls";
    FPreviousUi = SetUI(std::unique_ptr<TUserInterface>(FUi = new TScriptedUI));
  }

  void TearDown() override {
    // The connection is closed before the data module goes, and both happen before FBank, a member
    // of the fixture, is destroyed. dm can be null when a test never called Fill.
    if (dm) dm->DisconnectVyk();
    dm.reset();
    SetUI(std::move(FPreviousUi));
  }

  // Binds the report's tables and fills; the result of FillWorkbook.
  bool Fill(const TBuild& build) {
    // New workbooks on each call let one test fill twice without traces of the first run.
    FTemplate = MakeXLS<TXLSWorkbook>();
    FOut = MakeXLS<TXLSWorkbook>();
    build(*FTemplate);
    build(*FOut);
    // A failed fill leaves the flag false, so it has to be set again before a second one.
    Success = true;
    dm = std::make_unique<Tdm>();
    // The order matters: the report is read over the connection, its tables belong to the open
    // report, and the data sets must be created before they are opened.
    dm->ConnectVyk();
    dm->OpenReport();
    dm->OpenReportTables();
    dm->CreateDinamicDS();
    dm->OpenDinamicDS();
    // Separates trouble in the bank or its queries from a result of the filling itself.
    EXPECT_TRUE(Success) << WideToUtf8(Messages());
    return FillWorkbook(*FTemplate, *FOut);
  }

  IXLSWorksheet& Out(int sheet = 1) { return SheetOf(*FOut, sheet); }
  WideString Text(int row, int col, int sheet = 1) { return CellText(Out(sheet), row, col); }
  // Texts of columns 1..cols of a row, joined with "|".
  WideString Line(int row, int cols) {
    WideString line;
    // An empty cell still gets its separator, so a row with an empty second column reads "ink||2".
    for (int c = 1; c <= cols; ++c) line += (c > 1 ? u"|" : u"") + Text(row, c);
    return line;
  }
  WideString Messages() const {
    WideString all;
    for (const WideString& m : FUi->Messages()) all += m + u"\n";
    return all;
  }
  std::vector<int> BreakRows() {
    std::vector<int> rows;
    TXLSHPageBreaks& breaks = Out().GetHPageBreaks();
    // Breaks are counted from 1. The position plus one is the 1-based row below the break, so a
    // break after row 2 gives 3.
    for (int i = 1; i <= breaks.Count(); ++i) rows.push_back(breaks.GetPageBreak(i)->GetPosition() + 1);
    return rows;
  }

  test::TFillBank FBank;
  TScriptedUI* FUi = nullptr;
  std::unique_ptr<TUserInterface> FPreviousUi;
  IXLSWorkBook FTemplate, FOut;
};

// Title band A1:C1 over title, list band A3:D3 over items with a page break
// after each pass; "above" sits above the first band, "below" under the last
// band row, outside the band columns.
void TitleAndList(TXLSWorkbook& book) {
  IXLSWorksheet& sheet = SheetOf(book, 1);
  PutRow(sheet, 1, {u"#title.caption", u"#title.note", u"static"});
  PutRow(sheet, 2, {u"above"});
  PutRow(sheet, 3, {u"#items.name", u"#items.price", u"#items.id", u"=C3*2"});
  PutRow(sheet, 5, {u"", u"", u"", u"", u"below"});
  // The height is set on the band row alone, so finding it on each output row shows that blocks
  // carry it along.
  FGetRowColRange(sheet, 3, 1, 3, 1)->SetRowHeight(Variant(30.0));
  IXLSWorksheet& plain = SheetOf(book, 2);
  PutRow(plain, 1, {u"#items.name", u"kept"});
}

TEST_F(FillTest, TitleAndListWithPageBreaks) {
  FBank.AddBand(1, u"A1:C1", u"NULL", 1);
  // Table 2 is items; after it come one block per step, direction 0, no completion, and a page
  // break after each pass.
  FBank.AddBand(2, u"A3:D3", u"NULL", 2, 1, 0, 0, 1);
  ASSERT_TRUE(Fill(TitleAndList)) << WideToUtf8(Messages());
  EXPECT_TRUE(Success);
  EXPECT_EQ(Line(1, 3), u"Items|note|static");
  EXPECT_EQ(Line(2, 3), u"pen|1.5|1");
  EXPECT_EQ(Line(3, 3), u"ink||2");  // NULL price: an empty cell
  // The title takes row 1 and the items rows 2 to 5, so row 5 holds the fourth item and row 6 is
  // blank.
  EXPECT_EQ(Line(5, 3), u"cap|0.25|4");
  EXPECT_EQ(Line(6, 3), u"||");
  // Rows 1..3 were removed: "above" is gone, row 5 moved up to row 2.
  EXPECT_EQ(Text(2, 5), u"below");
  // A formula of the band moves with each block.
  EXPECT_EQ(VarToStr(FGetRowColRange(Out(), 5, 4, 5, 4)->GetFormula()), u"=C5*2");
  EXPECT_EQ(Text(5, 4), u"8");
  for (int r = 1; r <= 8; ++r) EXPECT_NE(Text(r, 1), u"above");
  EXPECT_EQ(BreakRows(), (std::vector<int>{3, 4, 5, 6}));
  for (int r = 2; r <= 5; ++r) EXPECT_EQ(FGetRowColRange(Out(), r, 1, r, 1)->GetRowHeight().AsDouble(), 30.0) << r;
}

TEST_F(FillTest, FieldTextBeginningWithEqualsBecomesAFormula) {
  // One cell and four items fill A1 to A4; the third item is named '=2+3'.
  FBank.AddBand(1, u"A1", u"NULL", 2);
  ASSERT_TRUE(Fill([](TXLSWorkbook& b) { PutRow(SheetOf(b, 1), 1, {u"#items.name"}); }));
  IXLSRange third = FGetRowColRange(Out(), 3, 1, 3, 1);
  EXPECT_TRUE(third->GetHasFormula());
  // The value of a formula cell is its calculated result, not the text from the field.
  EXPECT_EQ(VarToStr(third->GetValue()), u"5");
  EXPECT_FALSE(FGetRowColRange(Out(), 1, 1, 1, 1)->GetHasFormula());
}

TEST_F(FillTest, SheetWithoutBandsStaysAsItWas) {
  FBank.AddBand(1, u"A3:D3", u"NULL", 2);
  ASSERT_TRUE(Fill(TitleAndList));
  // The marker could be resolved, since items is a table of this report. It stays as text because
  // no band belongs to sheet 2.
  EXPECT_EQ(Text(1, 1, 2), u"#items.name");
  EXPECT_EQ(Text(1, 2, 2), u"kept");
}

// Cards two across (B-D, E-G) over the three records of grps 1..3 and the
// empty table: the line is completed with empty blocks.
TEST_F(FillTest, CardsAcrossWithCompletion) {
  // Three records at two per line leave the second line half full, which is the case that
  // completion deals with.
  FBank.Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT id, title FROM grps WHERE id < 4 ORDER BY id'"
             u" WHERE id = 3");
  // Count 2, direction 2 and completion 1: two blocks side by side, with the last line padded.
  FBank.AddBand(1, u"B1:D1", u"NULL", 3, 2, 2, 1);
  FBank.AddBand(2, u"A2", u"NULL", 1);
  ASSERT_TRUE(Fill([](TXLSWorkbook& b) {
    PutRow(SheetOf(b, 1), 1, {u"#grps.id", u"#grps.title", u"x"}, 2);
    PutRow(SheetOf(b, 1), 2, {u"#title.caption"});
  })) << WideToUtf8(Messages());
  // Column A lies outside the band and stays empty; the blocks take columns 2 to 4 and 5 to 7.
  EXPECT_EQ(Line(1, 7), u"|1|one|x|2|two|x");
  EXPECT_EQ(Line(2, 7), u"|3|three|x|||x");  // the padding block keeps its static text
  EXPECT_EQ(Text(3, 1), u"Items");
}

TEST_F(FillTest, EmptyTableWithoutCompletionWritesNothing) {
  FBank.AddBand(1, u"A1:B1", u"NULL", 4);
  FBank.AddBand(2, u"A2", u"NULL", 1);
  ASSERT_TRUE(Fill([](TXLSWorkbook& b) {
    PutRow(SheetOf(b, 1), 1, {u"#empty.name", u"x"});
    PutRow(SheetOf(b, 1), 2, {u"#title.caption"});
  }));
  // The first band writes no row at all, so the second one starts in row 1.
  EXPECT_EQ(Line(1, 2), u"Items|");
  EXPECT_EQ(Text(2, 1), u"");
}

// Master grps with detail items by grp: heading, details, closing line, back
// to the heading; the group without items gets only its two lines.
TEST_F(FillTest, MasterDetailWithBandNext) {
  // Makes items a detail of grps: for each group, only items whose grp equals its id are read.
  FBank.Exec(u"UPDATE vyk_reports_tables SET master_num = 3, master_key = 'id', detail_key = 'grp' WHERE table_num = 2");
  FBank.AddBand(1, u"A1", u"NULL", 1);
  // Band 2 leads to 3, band 3 falls through to 4, and band 4 leads back to 2, so one round covers
  // one group. When the groups run out the loop ends.
  FBank.AddBand(2, u"A2:B2", u"3", 3);
  FBank.AddBand(3, u"A3:B3", u"NULL", 2);
  FBank.AddBand(4, u"A4:B4", u"2", 3);
  ASSERT_TRUE(Fill([](TXLSWorkbook& b) {
    IXLSWorksheet& s = SheetOf(b, 1);
    PutRow(s, 1, {u"#title.caption"});
    PutRow(s, 2, {u"group", u"#grps.title"});
    PutRow(s, 3, {u"#items.name", u"#items.price"});
    PutRow(s, 4, {u"end", u"#grps.id"});
  })) << WideToUtf8(Messages());
  // One title line, then 4, 3, 3 and 2 lines for the four groups make 13; the last entry checks
  // that row 14 is blank.
  const std::vector<WideString> expected{u"Items|",   u"group|one", u"pen|1.5",  u"ink|",       u"end|1",
                                         u"group|two", u"=2+3|4",   u"end|2",    u"group|three", u"cap|0.25",
                                         u"end|3",    u"group|none", u"end|4",   u"|"};
  std::vector<WideString> lines;
  for (int r = 1; r <= static_cast<int>(expected.size()); ++r) lines.push_back(Line(r, 2));
  // Row 7 holds the item '=2+3', whose value reads as 5. Its formula text is put in place so that
  // the list can show the source.
  lines[6] = VarToStr(FGetRowColRange(Out(), 7, 1, 7, 1)->GetFormula()) + u"|" + Text(7, 2);
  EXPECT_EQ(lines, expected);
}

// Name becomes part of the test name, so it must be unique and consist of letters and digits.
struct TMarkerCase {
  const char* Name;
  const char16_t* Marker;
  const char16_t* Message;  // nullptr: the report is filled
};

// FillTest already derives from testing::Test, so the parameter comes from the interface class and
// not from TestWithParam, which would bring in a second Test base.
class FillMarkers : public FillTest, public testing::WithParamInterface<TMarkerCase> {};

TEST_P(FillMarkers, TablesCompareExactlyAndFieldsIgnoreCase) {
  FBank.AddBand(1, u"B4:C5", u"NULL", 2);
  const bool filled = Fill([](TXLSWorkbook& b) {
    // Starts at column 2: B5 holds a valid marker and C5 the one under test.
    PutRow(SheetOf(b, 1), 5, {u"#items.name", GetParam().Marker}, 2);
  });
  if (!GetParam().Message) {
    EXPECT_TRUE(filled) << WideToUtf8(Messages());
    // Rows 1 to 3 lie above the band and are removed. The band is two rows high, so its second
    // row, template row 5, lands in row 2 for the first item.
    EXPECT_EQ(Text(2, 3), u"pen");
    return;
  }
  EXPECT_FALSE(filled);
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{GetParam().Message});
}

// A marker without a point is reported with an empty table name. "Items" fails where "items" is
// found, while the field NAME matches name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillMarkers,
    testing::Values(
        TMarkerCase{"FieldCaseIgnored", u"#items.NAME", nullptr},
        TMarkerCase{"UnknownTable", u"#nope.name",
                    u"Таблица \"nope\", указанная в ячейке шаблона [ C5 ] не найдена."},
        TMarkerCase{"TableCaseCounts", u"#Items.name",
                    u"Таблица \"Items\", указанная в ячейке шаблона [ C5 ] не найдена."},
        TMarkerCase{"NoPoint", u"#items", u"Таблица \"\", указанная в ячейке шаблона [ C5 ] не найдена."},
        TMarkerCase{"UnknownField", u"#items.colour",
                    u"Поле \"colour\" таблицы \"items\", указанное в ячейке шаблона [ C5 ] не найдено."}),
    [](const testing::TestParamInfo<TMarkerCase>& info) { return std::string(info.param.Name); });

// Each case spoils one setting of the band; Expected is the bank column that the message has to
// mention.
struct TBadBand {
  const char* Name;
  const char16_t* Region;
  const char16_t* Next;
  int Table;
  int Count;
  std::u16string_view Expected;
};

class FillBadBands : public FillTest, public testing::WithParamInterface<TBadBand> {};

TEST_P(FillBadBands, AreReportedNamingTheBand) {
  const TBadBand& c = GetParam();
  // Band 1 is valid, so a message about band 2 shows that the right one is named.
  FBank.AddBand(1, u"A1", u"NULL", 1);
  FBank.AddBand(2, c.Region, c.Next, c.Table, c.Count);
  EXPECT_FALSE(Fill([](TXLSWorkbook& b) { PutRow(SheetOf(b, 1), 1, {u"#title.caption"}); }));
  EXPECT_FALSE(Success);
  ASSERT_EQ(FUi->Messages().size(), 1u);
  const WideString message = FUi->Messages()[0];
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(message.rfind(u"Бэнд \"2\" листа \"1\"", 0), 0u) << WideToUtf8(message);
  EXPECT_NE(message.find(c.Expected), WideString::npos) << WideToUtf8(message);
}

// The limits come from the data: the report has four tables, so 9 is outside, and two bands, so a
// next band of 3 is outside. "zz" has no row number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillBadBands,
    testing::Values(TBadBand{"CountZero", u"A2", u"NULL", 2, 0, u"band_block_count"},
                    TBadBand{"TableOutside", u"A2", u"NULL", 9, 1, u"band_table"},
                    TBadBand{"NextOutside", u"A2", u"3", 2, 1, u"band_next"},
                    TBadBand{"RegionGarbage", u"zz", u"NULL", 2, 1, u"band_region"}),
    [](const testing::TestParamInfo<TBadBand>& info) { return std::string(info.param.Name); });

TEST_F(FillTest, DuplicateBandNumberIsReported) {
  FBank.AddBand(1, u"A1", u"NULL", 1);
  FBank.AddBand(1, u"A2", u"NULL", 2);
  EXPECT_FALSE(Fill([](TXLSWorkbook& b) { PutRow(SheetOf(b, 1), 1, {u"#title.caption"}); }));
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"Бэнд \"1\" листа \"1\" описан в таблице бэндов дважды."});
}

TEST_F(FillTest, BandNumberOutsideTheSheetsBandsIsReported) {
  // The sheet has a single band, so 3 is not a valid number for it.
  FBank.AddBand(3, u"A1", u"NULL", 1);
  EXPECT_FALSE(Fill([](TXLSWorkbook& b) { PutRow(SheetOf(b, 1), 1, {u"#title.caption"}); }));
  ASSERT_EQ(FUi->Messages().size(), 1u);
  EXPECT_NE(FUi->Messages()[0].find(u"band_num"), WideString::npos);
}

TEST_F(FillTest, ReportBeyondTheBinaryGridFails) {
  // 4 items in blocks of 100 columns across: the third block passes column IV.
  FBank.AddBand(1, u"A1:CV1", u"NULL", 2, 4, 2);
  // The blocks would take columns 1 to 100, 101 to 200 and 201 to 300, but an .xls sheet ends at
  // column 256.
  EXPECT_FALSE(Fill([](TXLSWorkbook& b) { PutRow(SheetOf(b, 1), 1, {u"#items.name"}); }));
  ASSERT_EQ(FUi->Messages().size(), 1u);
  EXPECT_NE(FUi->Messages()[0].find(u"бэнда \"1\""), WideString::npos);
  EXPECT_NE(FUi->Messages()[0].find(u"256"), WideString::npos);

  ReportExt = u".xlsx";  // the larger grid holds it
  EXPECT_TRUE(Fill([](TXLSWorkbook& b) { PutRow(SheetOf(b, 1), 1, {u"#items.name"}); }));
  // Column 101 is the first of the second block, so it holds the second item.
  EXPECT_EQ(Text(1, 101), u"ink");
}

TEST_F(FillTest, TemplateThatCannotBeOpenedIsReported) {
  const fs::path dir = fs::temp_directory_path() / ("rz_fill_open_" + test::UniqueSuffix());
  fs::create_directories(dir);
  // The path ends in a slash because the file name is appended to it directly.
  TemplatePath = Utf8ToWide(dir.string() + "/");
  // The empty fill is there for its side effect: it leaves the report and data module open, which
  // FillTemplate then works with.
  ASSERT_TRUE(Fill([](TXLSWorkbook&) {}));
  const WideString file = u"\"" + TemplatePath + u"fill.xls\"\n\r";
  FillTemplate();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"Не удалось открыть шаблон отчета " + file +
                                                     u"Возможно файл отсутствует или занят другим приложением"});
  // Now the file exists but cannot be read as a workbook, so the message comes without the hint
  // that it may be missing or in use.
  std::ofstream(dir / "fill.xls") << "not a workbook";
  FUi->Clear();
  FillTemplate();
  EXPECT_FALSE(Success);
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"Не удалось открыть шаблон отчета " + file});
  fs::remove_all(dir);
}

// Extensions are matched exactly and in lower case: ".xls" has a code and ".XLS" has none, so a
// caller must fold the case first. An empty Code means that no format exists for the extension.
TEST(SaveFormat, ByLowerCaseExtension) {
  const struct {
    std::u16string_view Ext;
    std::optional<int> Code;
  } cases[] = {{u".xls", 2},  {u".xlsx", 9},         {u".rtf", 4},         {u".doc", 4},
               {u".docx", 4}, {u".txt", 6},          {u".html", 3},        {u".csv", 5},
               {u".htm", {}}, {u".xlsm", {}},        {u"", {}},            {u".XLS", {}}};
  for (const auto& c : cases) EXPECT_EQ(SaveFormatForExt(WideString(c.Ext)), c.Code) << WideToUtf8(WideString(c.Ext));
}

}  // namespace
}  // namespace rz
