// Workbooks saved with their kept VBA storage and "Ctls" stream, read by
// independent readers: python3-olefile lists the same tree with the same
// bytes, python3-xlrd still opens the workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "../platform/tooltest.h"
#include "xlsvbatest.h"

namespace rz {
namespace {

const char kPython[] = "/usr/bin/python3";

std::string Hex(const std::string& Bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : Bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// A workbook loaded from the sample file of FileFormat, given code names
// and saved back in that format into Dir; the file's path.
std::string SaveKept(const test::TTempDir& Dir, int FileFormat) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  TMemoryStream in(test::VBAWorkbookFile(FileFormat));
  EXPECT_EQ(book->Open(in), 1);
  book->SetVBAObjectName(u"ThisWorkbook");
  book->GetWorkSheets().Get(1)->SetVBAObjectName(u"Sheet1");
  const std::string file = Dir / ("kept" + std::to_string(FileFormat) + ".xls");
  EXPECT_EQ(book->SaveAs(Utf8ToWide(file), FileFormat), 1);
  return file;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The sorted output lines of a Python script run on the kept workbook of
// FileFormat.
std::vector<std::string> ScriptLinesOnKept(const char* Script, int FileFormat) {
  test::TTempDir dir;
  const std::string file = SaveKept(dir, FileFormat);
  const auto r = test::RunTool({kPython, "-c", Script, file}, dir / "err.txt");
  const auto err = test::ReadFileBytes(dir / "err.txt");
  EXPECT_EQ(r.Status, 0) << std::string(err.begin(), err.end());
  return Lines(r.Output);
}

TEST(VBAInterop, OlefileListsTheKeptTreeAndBytes) {
  ASSERT_TRUE(test::HaveProgram(kPython));
  const char* script = R"(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for entry in ole.listdir(streams=True, storages=True):
    if entry[0] in ("Workbook", "Book"):
        continue
    if ole.get_type(entry) == olefile.STGTY_STORAGE:
        print("d " + "/".join(entry))
    else:
        print("f " + "/".join(entry) + " " + ole.openstream(entry).read().hex())
ole.close()
)";
  for (const int format : {1, 2}) {
    std::vector<std::string> expected;
    for (const auto& [key, bytes] : test::ItemsListing(test::SampleKeptItems(format)))
      expected.push_back(key[0] == 'd' ? key : key + " " + Hex(bytes));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ScriptLinesOnKept(script, format), expected) << "format " << format;
  }
}

TEST(VBAInterop, XlrdOpensTheSavedWorkbook) {
  ASSERT_TRUE(test::HaveProgram(kPython));
  const char* script = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
for sheet in book.sheets():
    print("sheet", sheet.name, sheet.nrows, sheet.ncols)
data = book.sheet_by_index(0)
print("cells", data.cell_value(0, 0), data.cell_value(1, 0))
)";
  for (const int format : {1, 2})
    EXPECT_EQ(ScriptLinesOnKept(script, format), Lines("sheet Data 2 1\nsheet Sheet2 0 0\ncells 42.0 macro\n")) << "format " << format;
}

}  // namespace
}  // namespace rz
