// The format records of a BIFF8 save read back by an independent reader
// (python3-xlrd with formatting information).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../platform/tooltest.h"
#include "model/xlsblob.h"
#include "model/xlsstylerecord.h"
#include "model/xlsstylexf.h"
#include "platform/compoundfile.h"

namespace rz {
namespace {

// An absolute path, checked at the start of the test, so a machine without the interpreter fails
// there with a clear message.
const char kPython[] = "/usr/bin/python3";

// Collects records one after another in a byte vector, which is the whole content of the workbook
// stream.
class TRecords {
 public:
  // Copied as it is, since these blobs already begin with their own id and length.
  void Add(const TXLSBlob& r) { FBytes.insert(FBytes.end(), r.GetBuff(), r.GetBuff() + r.GetDataSize()); }
  // Here the id and length are written first; the length is 16 bits wide, so the body must stay
  // below 64 KB.
  void Add(uint16_t id, const std::vector<uint8_t>& body) {
    Word(id);
    Word(static_cast<uint16_t>(body.size()));
    FBytes.insert(FBytes.end(), body.begin(), body.end());
  }
  void Word(uint16_t v) {
    FBytes.push_back(static_cast<uint8_t>(v));
    FBytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  // Overwrites four bytes that were added earlier, for a value known only later.
  void PutLong(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) FBytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> FBytes;
};

// Writes each value low byte first and drops what does not fit the width: 0x0500 with width 2
// gives 00 05.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> values, int width) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

std::vector<uint8_t> Bof(int fileFormat, uint16_t type) {
  if (fileFormat == FileFormatBIFF5) return Le({0x0500, type, 0x0DBB, 0x07CC}, 2);
  return Le({0x0600, type, 0x0DBB, 0x07CC, 0, 6, 0, 0}, 2);
}

// A workbook whose sheet holds one number per row, each with its own XF.
std::vector<uint8_t> WorkbookStream(int ff, TXLSStyleXFs& xfs, const TXLSColorManager& colors,
                                    const std::vector<int>& cellXFs) {
  // Counts come from the cells alone, so formats left over from building them are not saved. It
  // has to run before the lists are created.
  xfs.RecountReferences([&](const std::function<void(int)>& use) {
    for (int xf : cellXFs) use(xf);
  });
  const bool biff5 = ff == FileFormatBIFF5;
  xfs.CreateAllReferredList(biff5 ? TransformModeBIFF5 : TransformModeBIFF8);
  TRecords r;
  r.Add(0x0809, Bof(ff, 0x0005));
  // BIFF8 text is UTF-16, code page 1200; BIFF5 text uses 1252, the page also passed to the font,
  // format and style records.
  r.Add(0x0042, Le({biff5 ? 1252u : 1200u}, 2));
  for (int i = 0; i < xfs.GetFonts().GetReferredListSize(); ++i) r.Add(*xfs.GetFonts().GetFontData(i, ff, 1252));
  // The index is a number format id, not a list position. Ids without a record to write give null
  // and are skipped, and custom formats start at 164, well inside the limit.
  for (int i = 0; i < 1000; ++i)
    if (auto f = xfs.GetFormats().GetNumFormatBlob(i, ff, 1252)) r.Add(*f);
  for (int i = 0; i < xfs.GetReferredListSize(); ++i) r.Add(*xfs.GetXFBlob(i, ff));
  for (int i = 0; i < xfs.GetStyles().Count(); ++i) r.Add(*xfs.GetStyles().GetStyleBlob(i, ff, 1252));
  std::vector<uint8_t> palette = Le({56}, 2);
  // Entries 8 to 63 are the 56 changeable colours; the lower eight are fixed and not part of the
  // record.
  for (int e = 8; e < 64; ++e) {
    const auto c = Le({colors.GetPaletteValue(e)}, 4);
    palette.insert(palette.end(), c.begin(), c.end());
  }
  r.Add(0x0092, palette);
  // The sheet's stream offset is the first field after the 4 header bytes of the next record. It
  // is written as zeros and filled in once the sheet's position is known.
  const size_t sheetOffsetAt = r.FBytes.size() + 4;
  if (biff5)
    r.Add(0x0085, {0, 0, 0, 0, 0, 0, 6, 'S', 'h', 'e', 'e', 't', '1'});
  else
    r.Add(0x0085, {0, 0, 0, 0, 0, 0, 6, 0, 'S', 'h', 'e', 'e', 't', '1'});
  r.Add(0x000A, {});
  r.PutLong(sheetOffsetAt, static_cast<uint32_t>(r.FBytes.size()));
  r.Add(0x0809, Bof(ff, 0x0010));
  // Row bounds take 4 bytes in BIFF8 and 2 in BIFF5. The upper bound is one past the last row.
  std::vector<uint8_t> dims = Le({0, static_cast<uint32_t>(cellXFs.size())}, biff5 ? 2 : 4);
  const auto cols = Le({0, 1, 0}, 2);
  dims.insert(dims.end(), cols.begin(), cols.end());
  r.Add(0x0200, dims);
  for (size_t row = 0; row < cellXFs.size(); ++row) {
    // A cell value of 0 means no format of its own, while a record must name a cell XF, so the
    // default one is used.
    const int xf = cellXFs[row] == 0 ? DefaultCellXF : cellXFs[row];
    // Save indexes start at 1 and record numbers at 0.
    std::vector<uint8_t> cell = Le({static_cast<uint32_t>(row), 0, static_cast<uint32_t>(xfs.GetSaveIndex(xf) - 1)}, 2);
    const double value = 45000.25;
    uint8_t bits[8];
    // The bytes go out in host order, so the host must store doubles low byte first, as the record
    // does.
    std::memcpy(bits, &value, 8);
    cell.insert(cell.end(), bits, bits + 8);
    r.Add(0x0203, cell);
  }
  r.Add(0x000A, {});
  return r.FBytes;
}

class XFRecordsInterop : public ::testing::TestWithParam<int> {};

TEST_P(XFRecordsInterop, XlrdReadsFontsFormatsFillsBordersAndStyles) {
  ASSERT_TRUE(test::HaveProgram(kPython));
  const int ff = GetParam();
  TXLSColorManager colors;
  colors.SetPaletteXL97();
  // Interface index 40 is entry 47. The colour has red in the low byte: 0x56, 0x34, 0x12 is the
  // 86, 52, 18 printed at the end, and the font in row 5 matches this entry exactly.
  colors.SetPaletteColor(40, 0x123456);  // entry 47
  TXLSStyleXFs xfs(colors);
  xfs.CreateDefault();
  // Position in this list is the sheet row, so the order must match the expected lines below.
  const std::vector<int> cells = {
      xfs.SetFontBold(0, true, false),
      xfs.SetNumFormat(0, u"0.000", false),
      xfs.SetInteriorColorIndex(0, 10, false),
      xfs.SetBorderColorIndex(0, BorderMaskBottom, false, 3),
      xfs.SetNumFormat(0, u"dd.mm.yyyy", false),
      xfs.SetFontColor(xfs.SetFontSize(xfs.SetFontName(xfs.SetFontItalic(0, true, false), u"Times New Roman", false), 12, false),
                       0x123456, false),
      0,
  };
  test::TTempDir dir;
  const std::string file = dir / "formats.xls";
  {
    auto doc = TCompoundFile::CreateFile(Utf8ToWide(file));
    const auto stream = WorkbookStream(ff, xfs, colors, cells);
    doc.Root().CreateStream(ff == FileFormatBIFF5 ? u"Book" : u"Workbook")->Write(stream.data(), static_cast<int64_t>(stream.size()));
    // The inner scope ends right after the commit, so the document object is gone before the other
    // program opens the file.
    doc.Commit();
  }
  const char* script = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for r in range(s.nrows):
    xf = b.xf_list[s.cell_xf_index(r, 0)]
    f = b.font_list[xf.font_index]
    fmt = b.format_map[xf.format_key]
    # fmt.type: xlrd's own class of the format (1 date, 3 general or number)
    print(r, f.name, f.height, f.bold, f.weight, f.italic, f.colour_index, fmt.format_str, fmt.type,
          xf.background.fill_pattern, xf.background.pattern_colour_index,
          xf.border.bottom_line_style, xf.border.bottom_colour_index, xf.parent_style_index)
print("styles", b.style_name_map.get("Comma"), b.style_name_map.get("Normal"))
print("palette", b.colour_map[47], b.biff_version)
)";
  const auto result = test::RunTool({kPython, "-c", script, file}, dir / "err.txt");
  ASSERT_EQ(result.Status, 0) << result.Output << test::ReadFileBytes(dir / "err.txt").size();
  // 32767 is the automatic font colour 0x7FFF, height 240 is 12 points in twentieths, and 64 is
  // the foreground of an empty fill. Comma maps to XF 19 and Normal to XF 0.
  const char* expected =
      "0 Arial 200 1 700 0 32767 General 3 0 64 0 0 0\n"
      "1 Arial 200 0 400 0 32767 0.000 3 0 64 0 0 0\n"
      "2 Arial 200 0 400 0 32767 General 3 1 10 0 0 0\n"
      "3 Arial 200 0 400 0 32767 General 3 0 64 1 10 0\n"
      "4 Arial 200 0 400 0 32767 dd.mm.yyyy 1 0 64 0 0 0\n"
      "5 Times New Roman 240 0 400 1 47 General 3 0 64 0 0 0\n"
      "6 Arial 200 0 400 0 32767 General 3 0 64 0 0 0\n"
      "styles (1, 19) (1, 0)\n"
      "palette (86, 52, 18) ";
  // xlrd names a BIFF5 "Book" stream version 70.
  EXPECT_EQ(result.Output, expected + std::string(ff == FileFormatBIFF5 ? "70\n" : "80\n"));
}

INSTANTIATE_TEST_SUITE_P(Formats, XFRecordsInterop, ::testing::Values(FileFormatBIFF5, FileFormatBIFF8));

}  // namespace
}  // namespace rz
