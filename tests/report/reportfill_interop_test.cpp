// Reports end to end: .xls templates written by an independent writer (xlwt),
// a report bank in SQLite or on the PostgreSQL test server, the exported entry
// points, and the output read back by an independent reader (xlrd).
#include <gtest/gtest.h>

#include <rozevuzizo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bank_support.h"
#include "fillbank_support.h"
#include "platform/ui_scripted.h"

namespace rz {
namespace {

namespace fs = std::filesystem;

// A host string that the test owns.
class Str {
 public:
  // Takes the one reference that a new string starts with; the destructor gives it back.
  explicit Str(const WideString& text) : FChars(RzStringFromUtf16(text.data(), static_cast<int32_t>(text.size()))) {}
  ~Str() { RzStringRelease(FChars); }
  // A copy would share the pointer and release the same reference twice.
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  char16_t* get() const { return FChars; }

 private:
  char16_t* FChars;
};

// One sheet as xlrd reads it: cell texts by 0-based (row, column), row
// heights in twips, the rows that horizontal page breaks stand before.
struct TReadSheet {
  std::string Name;
  std::map<std::pair<int, int>, std::string> Cells;
  std::map<int, int> Heights;
  std::vector<int> Breaks;
  // A missing cell and an empty text look the same to the caller. Using find keeps the method
  // const and adds no entry to the map.
  std::string At(int row, int col) const {
    auto it = Cells.find({row, col});
    return it == Cells.end() ? std::string() : it->second;
  }
};

// Prints tab-separated lines: S with a sheet name, C with row, column and value, H with row and
// height, B with the row of a break. Blank cells are left out, and whole numbers lose their
// fraction, so 5.0 prints as 5 while 1.5 stays. xlrd fills row heights and page breaks only when
// formatting_info is set.
const char* const kDumpScript = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for s in book.sheets():
    print('S\t' + s.name)
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            v = cell.value
            if cell.ctype == xlrd.XL_CELL_NUMBER and v == int(v):
                v = int(v)
            print('C\t%d\t%d\t%s' % (r, c, v))
    for r, info in sorted(s.rowinfo_map.items()):
        print('H\t%d\t%d' % (r, info.height))
    for b in s.horizontal_page_breaks:
        print('B\t%d' % b[0])
)";

// Writes an .xls file from lines on its input: "S name" starts a sheet,
// "C row col text" sets a 0-based cell (text beginning with "=" a formula),
// "H row twips" a row height.
const char* const kTemplateScript = R"(
import sys, xlwt
book = xlwt.Workbook()
sheet = None
for line in sys.stdin.read().splitlines():
    kind, rest = line[0], line[2:]
    if kind == 'S':
        sheet = book.add_sheet(rest)
    elif kind == 'C':
        r, c, text = rest.split(' ', 2)
        sheet.write(int(r), int(c), xlwt.Formula(text[1:]) if text.startswith('=') else text)
    elif kind == 'H':
        r, twips = rest.split(' ')
        sheet.row(int(r)).height_mismatch = True
        sheet.row(int(r)).height = int(twips)
book.save(sys.argv[1])
)";

// Runs a Python script of Debian's interpreter with one file argument and the
// given input; its output, and a failure of the script fails the test.
std::string RunPython(const char* source, const fs::path& file, const std::string& input = {}) {
  // Script and input go through files, so their text needs no shell quoting; the unique suffix
  // keeps concurrent runs apart.
  const fs::path script = fs::temp_directory_path() / ("rz_fill_script_" + test::UniqueSuffix() + ".py");
  const fs::path in = script.string() + ".in";
  { std::ofstream(script) << source; }
  { std::ofstream(in) << input; }
  // The pipe opened below only reads, so the input comes by redirection. Error output is merged
  // into the result, which puts a Python traceback into the failure message.
  const std::string command =
      "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' < '" + in.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  // pclose waits for the script to end, so the files can be removed after it. A pipe that never
  // opened counts as status -1.
  const int status = pipe ? pclose(pipe) : -1;
  fs::remove(script);
  fs::remove(in);
  // An ASSERT macro returns without a value and cannot be used in a function that returns a
  // string.
  EXPECT_EQ(status, 0) << out;
  return out;
}

// The sheets of an .xls file; a failure of the reader fails the test.
std::vector<TReadSheet> ReadWithXlrd(const fs::path& file) {
  const std::string out = RunPython(kDumpScript, file);
  std::vector<TReadSheet> sheets;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind, a, b, c;
    std::getline(fields, kind, '\t');
    std::getline(fields, a, '\t');
    std::getline(fields, b, '\t');
    // The last field runs to the end of the line, not to a tab, so a cell text may contain tabs.
    std::getline(fields, c);
    if (kind == "S") sheets.push_back({a, {}, {}, {}});
    // Calling back() on an empty vector is undefined, and error text of the script can come before
    // the first sheet line.
    if (sheets.empty()) continue;
    if (kind == "C") sheets.back().Cells[{std::stoi(a), std::stoi(b)}] = c;
    if (kind == "H") sheets.back().Heights[std::stoi(a)] = std::stoi(b);
    if (kind == "B") sheets.back().Breaks.push_back(std::stoi(a));
  }
  return sheets;
}

// Title band A1:C1, list band A3:D3 with a page break after each record and
// a template row height of 30 points; "below" stands under the last band row
// outside its columns; sheet 2 has no bands.
const char* const kTitleAndList =
    "S list\n"
    "C 0 0 #title.caption\nC 0 1 #title.note\nC 0 2 static\n"
    "C 1 0 above\n"
    "C 2 0 #items.name\nC 2 1 #items.price\nC 2 2 #items.id\nC 2 3 =C3*2\nH 2 600\n"
    "C 4 4 below\n"
    "S plain\n"
    "C 0 0 #items.name\nC 0 1 kept\n";

using test::TBankBackend;

// Runs each test once per backend. A test adds bands to the bank, writes a template into FDir,
// calls an exported entry point and reads the output from the same folder, while messages collect
// in the scripted UI.
class FillInteropTest : public ::testing::TestWithParam<TBankBackend> {
 protected:
  void SetUp() override {
    if (GetParam() == TBankBackend::Postgres) RZ_REQUIRE_POSTGRES();
    FBank = std::make_unique<test::TTestBank>(GetParam(), u"tester");
    FLogin = FBank->Login();
    Exec(Utf8ToWide(test::kFillBank));
    // These rows name queries by id, which the script before it inserts.
    Exec(Utf8ToWide(test::kFillTables));
    FDir = fs::temp_directory_path() / ("rz_fill_interop_" + test::UniqueSuffix());
    fs::create_directories(FDir);
    FPreviousUi = SetUI(std::unique_ptr<TUserInterface>(FUi = new TScriptedUI));
  }
  void TearDown() override {
    // TearDown also runs when SetUp ended early. FUi is then null, and restoring would install the
    // still empty FPreviousUi.
    if (FUi) SetUI(std::move(FPreviousUi));
    fs::remove_all(FDir);
  }

  void Exec(const WideString& script) { FBank->Exec(script); }
  // Adds a band to sheet 1 of report 1 with one block per step. The text of next goes into the
  // statement without quotes, so "NULL" becomes an SQL null and "3" a number.
  void AddBand(int num, const char16_t* region, const char16_t* next, int table, int breakpage = 0) {
    Exec(u"INSERT INTO vyk_reports_bands (id, report_id, band_sheet, band_num, band_region, band_next, band_table,"
         u" band_block_count, band_block_direction, band_block_completion, band_breakpage) VALUES (" +
         IntToStr(++FBandIds) + u", 1, 1, " + IntToStr(num) + u", '" + region + u"', " + next + u", " + IntToStr(table) + u", 1, 0, 0, " +
         IntToStr(breakpage) + u")");
  }

  // The template fill.xls in the lines of kTemplateScript.
  void WriteTemplate(const std::string& lines) { RunPython(kTemplateScript, FDir / "fill.xls", lines); }

  // The bands and template of kTitleAndList.
  void TitleAndList() {
    AddBand(1, u"A1:C1", u"NULL", 1);
    // The last argument asks for a page break after each record.
    AddBand(2, u"A3:D3", u"NULL", 2, 1);
    WriteTemplate(kTitleAndList);
  }

  WideString Folder() const { return Utf8ToWide(FDir.string() + "/"); }

  void CallString(const WideString& file, const WideString& param) {
    // These objects live until the function returns, so the raw pointers stay valid during the
    // call, and each reference is released afterwards.
    Str server(FLogin.Server), database(FLogin.Database), user(FLogin.UserName), password(u""),
        templates(Folder()), output(Folder()), report(u"fill"), name(file), text(param);
    ReportExcelString(0, server.get(), database.get(), user.get(), password.get(), templates.get(), output.get(),
                      report.get(), name.get(), text.get(), 0);
  }

  // Passes neither a file name nor a parameter text; the test of this call puts both into
  // vyk_reports_user_params.
  void CallTable() {
    Str server(FLogin.Server), database(FLogin.Database), user(FLogin.UserName), password(u""),
        templates(Folder()), output(Folder()), report(u"fill");
    ReportExcelTable(0, server.get(), database.get(), user.get(), password.get(), templates.get(), output.get(),
                     report.get(), 0, 0);
  }

  std::string Messages() const {
    std::string all;
    for (const WideString& m : FUi->Messages()) all += WideToUtf8(m) + "\n";
    return all;
  }

  TDbLogin FLogin;
  // Starts at 0 for each test, because GoogleTest builds a new fixture object every time and the
  // bank is new as well.
  int FBandIds = 0;
  std::unique_ptr<test::TTestBank> FBank;
  fs::path FDir;
  TScriptedUI* FUi = nullptr;
  std::unique_ptr<TUserInterface> FPreviousUi;
};


// Rows and columns are 0-based here. The title takes row 0 and the four items take rows 1 to 4.
TEST_P(FillInteropTest, TitleAndListWithPageBreaksReadByXlrd) {
  TitleAndList();
  CallString(u"out.xls", u"a note");
  ASSERT_TRUE(RozevuzizoLastCallSucceeded()) << Messages();
  const std::vector<TReadSheet> sheets = ReadWithXlrd(FDir / "out.xls");
  ASSERT_EQ(sheets.size(), 2u);
  const TReadSheet& s = sheets[0];
  EXPECT_EQ(s.At(0, 0), "Items");
  EXPECT_EQ(s.At(0, 1), "a note");
  EXPECT_EQ(s.At(0, 2), "static");
  EXPECT_EQ(s.At(1, 0), "pen");
  EXPECT_EQ(s.At(1, 1), "1.5");
  EXPECT_EQ(s.At(2, 1), "");  // NULL price
  EXPECT_EQ(s.At(3, 0), "5");  // "=2+3" became a formula
  EXPECT_EQ(s.At(4, 0), "cap");
  // The template formula C3*2 has moved to the row of the fourth item, whose id is 4, so the
  // result is 8.
  EXPECT_EQ(s.At(4, 3), "8");  // =C5*2
  // The text stood in row 4 of the template; the three rows down to the last band row are removed,
  // so it ends in row 1.
  EXPECT_EQ(s.At(1, 4), "below");
  // Looks through the whole sheet, since a row that was wrongly kept could have moved.
  for (const auto& [cell, text] : s.Cells) EXPECT_NE(text, "above");
  // 30 points are 600 twips. A row without an entry counts as 0, so it fails the comparison
  // instead of throwing from at().
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(s.Heights.count(r) ? s.Heights.at(r) : 0, 600) << r;
  // A break is given as the row that follows it: breaks after rows 1 to 4 read as 2 to 5.
  EXPECT_EQ(s.Breaks, (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(sheets[1].At(0, 0), "#items.name");
  EXPECT_EQ(sheets[1].At(0, 1), "kept");
}

TEST_P(FillInteropTest, ExtensionsChooseTheFormatAndOthersWriteNothing) {
  TitleAndList();
  // An extension without a format is not an error: the call succeeds, shows no message and writes
  // no file.
  CallString(u"out.htm", u"");
  EXPECT_TRUE(RozevuzizoLastCallSucceeded()) << Messages();
  EXPECT_TRUE(FUi->Messages().empty());
  EXPECT_FALSE(fs::exists(FDir / "out.htm"));
  // The extension is recognised in upper case, and the file keeps its name as given.
  CallString(u"UPPER.XLS", u"");
  ASSERT_TRUE(RozevuzizoLastCallSucceeded()) << Messages();
  const std::vector<TReadSheet> sheets = ReadWithXlrd(FDir / "UPPER.XLS");
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].At(4, 0), "cap");
}

TEST_P(FillInteropTest, UnknownTableAndFieldNameTheTemplateCell) {
  // The band starts at B4 while the bad marker is in C5, so the expected message shows that the
  // address counts from the sheet and not from the band.
  AddBand(1, u"B4:C5", u"NULL", 2);
  for (const auto& [marker, message] :
       {std::pair<const char*, std::u16string_view>{
            "#nope.name", u"Таблица \"nope\", указанная в ячейке шаблона [ C5 ] не найдена."},
        {"#items.colour", u"Поле \"colour\" таблицы \"items\", указанное в ячейке шаблона [ C5 ] не найдено."}}) {
    // Row 4, column 2 in the 0-based template lines is cell C5; its neighbour B5 holds a valid
    // marker.
    WriteTemplate(std::string("S s\nC 4 1 #items.name\nC 4 2 ") + marker + "\n");
    // Both cases share one scripted UI, and the check below expects exactly one message.
    FUi->Clear();
    CallString(u"bad.xls", u"");
    EXPECT_FALSE(RozevuzizoLastCallSucceeded());
    EXPECT_EQ(FUi->Messages(), std::vector<WideString>{WideString(message)});
    EXPECT_FALSE(fs::exists(FDir / "bad.xls"));
  }
}

TEST_P(FillInteropTest, TableCallWritesOneFilePerLoopRow) {
  // The title query now reads :p, a parameter marked param_while. Its two user rows give the
  // values 'first' and 'second' and the file names 'one' and 'two', and the report is filled once
  // for each.
  Exec(u"UPDATE vyk_reports_queries SET query_sql = 'SELECT ''Items'' AS caption, :p AS note' WHERE id = 1;"
       u"INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_type, param_while)"
       u" VALUES (1, 1, 'p', 0, 1);"
       u"INSERT INTO vyk_reports_user_params (user_name, report_name, param_name, param_value, param_while, report_file) VALUES ('" + FLogin.UserName + u"', 'fill', 'p', 'first', 1, 'one'),"
       u" ('" + FLogin.UserName + u"', 'fill', 'p', 'second', 1, 'two');");
  AddBand(1, u"A1:B1", u"NULL", 1);
  WriteTemplate("S s\nC 0 0 #title.caption\nC 0 1 #title.note\n");
  CallTable();
  ASSERT_TRUE(RozevuzizoLastCallSucceeded()) << Messages();
  // The file names in the bank have no extension; the output carries .xls.
  for (const auto& [file, note] : {std::pair<const char*, const char*>{"one.xls", "first"}, {"two.xls", "second"}}) {
    const std::vector<TReadSheet> sheets = ReadWithXlrd(FDir / file);
    ASSERT_EQ(sheets.size(), 1u) << file;
    EXPECT_EQ(sheets[0].At(0, 0), "Items") << file;
    EXPECT_EQ(sheets[0].At(0, 1), note) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, FillInteropTest, testing::Values(TBankBackend::SQLite, TBankBackend::Postgres),
                         [](const testing::TestParamInfo<TBankBackend>& info) {
                           // The returned text becomes the last part of the test name, so a filter
                           // can pick one backend.
                           return info.param == TBankBackend::SQLite ? "SQLiteInterop" : "PostgresInterop";
                         });

}  // namespace
}  // namespace rz
