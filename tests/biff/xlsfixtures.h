// Workbooks written at test time by independent producers (python3-xlwt,
// Perl Spreadsheet::WriteExcel, LibreOffice, gnumeric), and xlrd's view of a
// workbook as sorted text lines in the form of test::DumpBook. Shared by the
// reader's interop tests and the writer's round trips.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../platform/tooltest.h"

namespace rz::test {

// The scripts below import xlrd, xlwt and openpyxl, so these modules must be installed for this
// interpreter.
inline constexpr char kPython[] = "/usr/bin/python3";

// xlrd's view in the lines of test::DumpBook; 1904 dates shifted into the
// 1900 system as the model keeps them.
inline constexpr char kXlrdDump[] = R"(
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

// Rows and columns count from 0 here, as in the dump. The merge over rows 44 to 45 and columns 0
// to 2 appears there as "merge 0 44 0 2 3", start first and then the extents. The expression r %
// 28 + 1 keeps the day within 1 to 28. xlwt honours the height of row 5 because height_mismatch is
// set; 600 twips are 30 points.
inline constexpr char kXlwtMake[] = R"(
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

// The second argument selects the date system; Perl takes the string "0" as false. The
// 9000-character string is longer than the 8224 bytes a BIFF8 record may hold, so it has to run on
// into a CONTINUE record. Column 4 and row 3 are hidden. The print area becomes "printarea 0 0 34
// 0 3" in the dump: sheet, first and last row, first and last column.
inline constexpr char kWriteExcelMake[] = R"(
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

// The quoted field holds a comma, so a reader of the CSV must keep it as one cell for that row to
// have three columns like the others.
inline constexpr char kCsv[] = "Name,Qty,Price\nalpha,1,2.5\nbeta,20,-3.25\ngamma,300,1e10\n\"with, comma\",4,0.001\n";


// LibreOffice writes a filled-down formula as one shared formula.
inline constexpr char kFormulaBook[] = R"(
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

// Replaces a file of the same name, which lets several makers use "make.py" in one directory as
// long as each runs its script before the next is written.
inline std::string WriteFile(const TTempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir / name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a tool is started on it.
  std::ofstream(path) << text;
  return path;
}

// Runs the dump script on the file and gathers its output as a set, so the order of lines does not
// matter in a comparison.
inline std::set<std::string> XlrdLines(const TTempDir& dir, const std::string& file) {
  const auto r = RunTool({kPython, WriteFile(dir, "dump.py", kXlrdDump), file}, dir / "xlrd.err");
  // A function that returns a value cannot use ASSERT, so a failed run is recorded here and
  // whatever was printed is still returned.
  EXPECT_EQ(r.Status, 0) << "xlrd could not read " << file;
  std::set<std::string> lines;
  std::istringstream in(r.Output);
  // One line is one entry: a cell text with a line feed would arrive as two. The fixtures here
  // have no such text.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

// The .xls that LibreOffice converts input to with an export filter.
inline std::string SOffice(const TTempDir& dir, const std::string& input, const std::string& filter) {
  // The profile lies in the test's own directory, so the run does not depend on the user's profile
  // or on an instance already using it. The file URL needs dir to be an absolute path. The exit
  // status is not looked at; a failed conversion shows when the caller finds no file at the
  // returned path.
  RunTool({"soffice", "-env:UserInstallation=file://" + (dir / "profile"), "--headless", "--norestore",
           "--convert-to", "xls:" + filter, "--outdir", dir / "out", input});
  // LibreOffice names its result after the input's stem: "table.csv" becomes "out/table.xls".
  const std::string stem = std::filesystem::path(input).stem().string();
  return dir / ("out/" + stem + ".xls");
}

// The script gets the target path as its argument. A failed run is recorded, but the path is
// returned all the same, so callers must be ready for a missing file.
inline std::string MakeXlwtFixture(const TTempDir& dir) {
  const std::string file = dir / "xlwt.xls";
  EXPECT_EQ(RunTool({kPython, WriteFile(dir, "make.py", kXlwtMake), file}).Status, 0);
  return file;
}

// Both date systems write to the same name, so two calls need two directories if both files are to
// be kept.
inline std::string MakeWriteExcelFixture(const TTempDir& dir, bool date1904) {
  const std::string file = dir / "writeexcel.xls";
  EXPECT_EQ(RunTool({"perl", WriteFile(dir, "make.pl", kWriteExcelMake), file, date1904 ? "1" : "0"}).Status, 0);
  return file;
}

inline std::string MakeLibreOfficeCsvFixture(const TTempDir& dir) {
  return SOffice(dir, WriteFile(dir, "table.csv", kCsv), "MS Excel 97");
}

// Works in two steps: openpyxl writes the formulas into an .xlsx without results, then LibreOffice
// reads that file and exports it as .xls.
inline std::string MakeLibreOfficeFormulaFixture(const TTempDir& dir) {
  const std::string xlsx = dir / "formulas.xlsx";
  EXPECT_EQ(RunTool({kPython, WriteFile(dir, "make.py", kFormulaBook), xlsx}).Status, 0);
  return SOffice(dir, xlsx, "MS Excel 97");
}

// gnumeric's export of the CSV table; version "excel_biff7" or "excel_biff8".
inline std::string MakeGnumericFixture(const TTempDir& dir, const std::string& version) {
  // The part after the colon picks the exporter, so version must be an exporter name that
  // ssconvert knows. As in SOffice, the status is not looked at.
  const std::string file = dir / "gnumeric.xls";
  RunTool({"ssconvert", "--export-type=Gnumeric_Excel:" + version, WriteFile(dir, "table.csv", kCsv), file});
  return file;
}

// Add-in calls (EDATE, YEARFRAC, EOMONTH) on two sheets, with a number
// format and the cached results that gnumeric computes.
inline constexpr char kAddinBook[] = R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Calc'
ws['A1'] = 40000
ws['B1'] = '=EDATE(A1,1)'
ws['B1'].number_format = 'yyyy-mm-dd'
ws['C1'] = '=YEARFRAC(A1,A1+100)*2'
ws['D1'] = '=EDATE(A1,2)+A1'
wb.create_sheet('Two')['A1'] = '=EOMONTH(Calc!A1,0)'
wb.save(sys.argv[1])
)";

// gnumeric's export of the add-in workbook; version as for MakeGnumericFixture.
inline std::string MakeGnumericAddinFixture(const TTempDir& dir, const std::string& version) {
  // These names differ from those of MakeGnumericFixture, so both fixtures can lie in one
  // directory.
  const std::string xlsx = dir / "addin.xlsx", file = dir / "addin.xls";
  EXPECT_EQ(RunTool({kPython, WriteFile(dir, "make.py", kAddinBook), xlsx}).Status, 0);
  RunTool({"ssconvert", "--export-type=Gnumeric_Excel:" + version, xlsx, file});
  return file;
}

}  // namespace rz::test
