// The reader against workbooks written at test time by independent
// producers (xlwt, Spreadsheet::WriteExcel, LibreOffice, gnumeric), compared
// with what xlrd reads from the same files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../platform/tooltest.h"
#include "biff/xlsread.h"
#include "xlsreadtest.h"

namespace rz {
namespace {

using test::RunTool;
using test::TTempDir;

const char kPython[] = "/usr/bin/python3";

// xlrd's view in the lines of test::DumpBook; 1904 dates shifted into the
// 1900 system as the model keeps them.
const char kXlrdDump[] = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = set()
def num(v): return '%.10g' % v
for s, sh in enumerate(book.sheets()):
    tag = '%d ' % s
    out.add('sheet ' + tag + sh.name)
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            at = tag + '%d %d ' % (r, c)
            if cell.ctype in (1, 2, 3, 4):
                if cell.ctype == 1: v = 's ' + cell.value
                elif cell.ctype == 4: v = 'b %d' % cell.value
                else: v = 'n ' + num(cell.value + (1462 if cell.ctype == 3 and book.datemode else 0))
                out.add('cell ' + at + v)
                xf = book.xf_list[cell.xf_index]
                out.add('fmt ' + at + book.format_map[xf.format_key].format_str)
                f = book.font_list[xf.font_index]
                out.add('font ' + at + '%s %s %s%s' % (f.name, num(f.height / 20.0), 'b' if f.weight > 400 else '-',
                                                        'i' if f.italic else '-'))
    for rlo, rhi, clo, chi in sh.merged_cells:
        out.add('merge ' + tag + '%d %d %d %d' % (rlo, clo, rhi - rlo, chi - clo))
    for c, ci in sh.colinfo_map.items():
        out.add('col ' + tag + '%d %d %s' % (c, ci.width, 'h' if ci.hidden else '-'))
    for r, ri in sh.rowinfo_map.items():
        if ri.height != 255 or ri.hidden: out.add('row ' + tag + '%d %d %s' % (r, ri.height, 'h' if ri.hidden else '-'))
for n in book.name_obj_list:
    if n.builtin and n.name == 'Print_Area' and n.result is not None and isinstance(n.result.value, list):
        for a in n.result.value:
            out.add('printarea %d %d %d %d %d' % (a.shtxlo, a.rowxlo, a.rowxhi - 1, a.colxlo, a.colxhi - 1))
sys.stdout.write('\n'.join(sorted(out)) + '\n')
)";

const char kXlwtMake[] = R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Data')
bold = xlwt.easyxf('font: bold on, name Arial, height 240')
date = xlwt.easyxf(num_format_str='yyyy-mm-dd')
money = xlwt.easyxf(num_format_str='#,##0.00 [$EUR]')
for c, t in enumerate(['Name', 'Amount', 'When']): ws.write(0, c, t, bold)
for r in range(1, 40):
    ws.write(r, 0, 'item %d' % r)
    ws.write(r, 1, r * 1.25, money)
    ws.write(r, 2, datetime.date(2020, 1, r % 28 + 1), date)
ws.write(41, 0, True); ws.write(41, 1, 12345678); ws.write(41, 2, -0.001); ws.write(41, 3, 2 ** 40)
ws.write(42, 0, u'\u00dcn\u00efc\u00f8d\u00e9 \u0442\u0435\u043a\u0441\u0442')
ws.write_merge(44, 45, 0, 2, 'merged')
ws.col(0).width = 5000
ws.col(3).hidden = True
ws.row(5).height_mismatch = True
ws.row(5).height = 600
ws.row(6).hidden = True
wb.add_sheet('Second sheet').write(0, 0, 'x')
wb.save(sys.argv[1])
)";

const char kWriteExcelMake[] = R"(
use strict; use Spreadsheet::WriteExcel;
my ($out, $date1904) = @ARGV;
my $wb = Spreadsheet::WriteExcel->new($out);
$wb->set_1904() if $date1904;
my $ws = $wb->add_worksheet('Report');
my $bold = $wb->add_format(bold => 1, italic => 1, font => 'Times New Roman', size => 14);
my $date = $wb->add_format(num_format => 'dd/mm/yyyy');
my $pct = $wb->add_format(num_format => '0.0%');
$ws->write(0, 0, 'Title', $bold);
for my $r (1 .. 30) {
  $ws->write($r, 0, "line $r");
  $ws->write($r, 1, $r / 7, $pct);
  $ws->write_date_time($r, 2, sprintf('2021-03-%02dT', $r % 28 + 1), $date);
  $ws->write($r, 3, $r * 1000);
}
$ws->write(31, 0, 'x' x 9000);
$ws->merge_range(33, 0, 34, 3, 'merged area', $wb->add_format(bold => 1, align => 'center'));
$ws->set_column(1, 1, 20);
$ws->set_column(4, 4, 10, undef, 1);
$ws->set_row(2, 30);
$ws->set_row(3, undef, undef, 1);
$ws->print_area(0, 0, 34, 3);
$wb->add_worksheet('Other')->write(0, 0, 'other');
$wb->close();
)";

std::string WriteFile(const TTempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir / name;
  std::ofstream(path) << text;
  return path;
}

std::set<std::string> XlrdLines(const TTempDir& dir, const std::string& file) {
  const auto r = RunTool({kPython, WriteFile(dir, "dump.py", kXlrdDump), file}, dir / "xlrd.err");
  EXPECT_EQ(r.Status, 0) << "xlrd could not read " << file;
  std::set<std::string> lines;
  std::istringstream in(r.Output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

IXLSWorkBook Load(const std::string& file, int expectFormat) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  int format = 0;
  EXPECT_EQ(LoadWorkbookFromFile(*book, Utf8ToWide(file), WideString(), format), 1) << file;
  EXPECT_EQ(format, expectFormat);
  return book;
}

void ExpectSameAsXlrd(const TTempDir& dir, const std::string& file, int expectFormat) {
  ASSERT_TRUE(std::ifstream(file).good()) << "the producer wrote no " << file;
  IXLSWorkBook book = Load(file, expectFormat);
  const std::set<std::string> ours = test::DumpBook(*book);
  const std::set<std::string> theirs = XlrdLines(dir, file);
  for (const auto& line : theirs) EXPECT_TRUE(ours.count(line)) << "missing: " << line;
  for (const auto& line : ours) EXPECT_TRUE(theirs.count(line)) << "extra: " << line;
}

const char kCsv[] = "Name,Qty,Price\nalpha,1,2.5\nbeta,20,-3.25\ngamma,300,1e10\n\"with, comma\",4,0.001\n";

std::string SOffice(const TTempDir& dir, const std::string& input, const std::string& filter) {
  RunTool({"soffice", "-env:UserInstallation=file://" + (dir / "profile"), "--headless", "--norestore",
           "--convert-to", "xls:" + filter, "--outdir", dir / "out", input});
  const std::string stem = std::filesystem::path(input).stem().string();
  return dir / ("out/" + stem + ".xls");
}

TEST(XLSReadInterop, XlwtWorkbookMatchesXlrd) {
  TTempDir dir;
  const std::string file = dir / "xlwt.xls";
  ASSERT_EQ(RunTool({kPython, WriteFile(dir, "make.py", kXlwtMake), file}).Status, 0);
  ExpectSameAsXlrd(dir, file, xlBiff8Format);
  // The workbook's own Open takes the file as a template.
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  ASSERT_EQ(book->Open(Utf8ToWide(file)), 1);
  EXPECT_EQ(book->GetFileFormat(), xlBiff8Format);
  EXPECT_EQ(book->GetWorkSheets().Get(2)->GetName(), u"Second sheet");
}

class XLSReadWriteExcelInterop : public testing::TestWithParam<bool> {};

TEST_P(XLSReadWriteExcelInterop, WorkbookMatchesXlrd) {
  TTempDir dir;
  const std::string file = dir / "writeexcel.xls";
  ASSERT_EQ(RunTool({"perl", WriteFile(dir, "make.pl", kWriteExcelMake), file, GetParam() ? "1" : "0"}).Status, 0);
  ExpectSameAsXlrd(dir, file, xlBiff8Format);
}

INSTANTIATE_TEST_SUITE_P(DateSystems, XLSReadWriteExcelInterop, testing::Values(false, true));

// A 1904 workbook: dates move by 1462 days into the model's serials, plain
// numbers stay as they are.
TEST(XLSReadInterop, Date1904ShiftsDatesOnly) {
  TTempDir dir;
  const std::string file = dir / "d1904.xls";
  ASSERT_EQ(RunTool({"perl", WriteFile(dir, "make.pl", kWriteExcelMake), file, "1"}).Status, 0);
  IXLSWorkBook book = Load(file, xlBiff8Format);
  EXPECT_TRUE(book->GetDate1904());
  IXLSWorksheet& sheet = *book->GetWorkSheets().Get(1);
  // 2021-03-02 is 44257 in the 1900 system.
  EXPECT_DOUBLE_EQ(sheet.GetCells().GetValue(1, 2)->GetValue(sheet).AsDouble(), 44257);
  EXPECT_DOUBLE_EQ(sheet.GetCells().GetValue(1, 3)->GetValue(sheet).AsDouble(), 1000);
  EXPECT_EQ(sheet.GetCells().GetValue(31, 0)->GetValue(sheet).AsString(), WideString(9000, u'x'));
}

TEST(XLSReadInterop, LibreOfficeFromCsvMatchesXlrd) {
  TTempDir dir;
  const std::string file = SOffice(dir, WriteFile(dir, "table.csv", kCsv), "MS Excel 97");
  ExpectSameAsXlrd(dir, file, xlBiff8Format);
}

class XLSReadGnumericInterop : public testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(XLSReadGnumericInterop, WorkbookMatchesXlrd) {
  TTempDir dir;
  const std::string file = dir / "gnumeric.xls";
  RunTool({"ssconvert", std::string("--export-type=Gnumeric_Excel:") + GetParam().first,
           WriteFile(dir, "table.csv", kCsv), file});
  ExpectSameAsXlrd(dir, file, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Versions, XLSReadGnumericInterop,
                         testing::Values(std::make_pair("excel_biff7", xlBiff5Format),
                                         std::make_pair("excel_biff8", xlBiff8Format)));

// LibreOffice writes a filled-down formula as one shared formula.
const char kFormulaBook[] = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Calc'
for r in range(1, 21):
    ws.cell(r, 1, r)
    ws.cell(r, 2, '=A%d*2+1' % r)
    ws.cell(r, 3, '=SUM($A$1:A%d)' % r)
other = wb.create_sheet('Other Sheet')
other['A1'] = 5
ws['E1'] = "='Other Sheet'!A1+1"
wb.save(sys.argv[1])
)";

TEST(XLSReadInterop, LibreOfficeSharedFormulasKeepTheirText) {
  TTempDir dir;
  const std::string xlsx = dir / "formulas.xlsx";
  ASSERT_EQ(RunTool({kPython, WriteFile(dir, "make.py", kFormulaBook), xlsx}).Status, 0);
  const std::string file = SOffice(dir, xlsx, "MS Excel 97");
  IXLSWorkBook book = Load(file, xlBiff8Format);
  IXLSWorksheet& sheet = *book->GetWorkSheets().Get(1);
  for (int r = 0; r < 20; ++r) {
    const std::string row = std::to_string(r + 1);
    const TXLSCellRef* b = sheet.GetCells().GetValue(r, 1);
    const TXLSCellRef* c = sheet.GetCells().GetValue(r, 2);
    ASSERT_TRUE(b && c) << row;
    EXPECT_EQ(WideToUtf8(b->GetFormula(sheet).AsString()), "=A" + row + "*2+1");
    EXPECT_EQ(WideToUtf8(c->GetFormula(sheet).AsString()), "=SUM($A$1:A" + row + ")");
  }
  const TXLSCellRef* e1 = sheet.GetCells().GetValue(0, 4);
  ASSERT_TRUE(e1);
  EXPECT_EQ(WideToUtf8(e1->GetFormula(sheet).AsString()), "='Other Sheet'!A1+1");
}

}  // namespace
}  // namespace rz
