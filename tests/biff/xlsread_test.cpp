// The reader over record streams built by the tests: detection, substreams,
// record grouping and the handlers' decoding rules.
#include "biff/xlsread.h"

#include <gtest/gtest.h>

#include <cstring>

#include "biff/xlsreadsheet.h"
#include "biffcrypt.h"
#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"

namespace rz {
namespace {

using test::Cat;
using test::TRecord;
using test::Words;
using Bytes = std::vector<uint8_t>;

// Low byte first, as BIFF stores numbers: 0x0203 goes in as 03 02.
void Add16(Bytes& b, uint16_t v) { b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
void Add32(Bytes& b, uint32_t v) {
  Add16(b, static_cast<uint16_t>(v));
  Add16(b, static_cast<uint16_t>(v >> 16));
}
// Copies the value in the host's byte order, which matches the file's on a little-endian machine.
void AddDouble(Bytes& b, double v) {
  uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
}
// Appends the bare characters; length and option bytes are up to the caller, since they differ
// between record types and versions.
void AddText8(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Appends UTF-16 code units, so a character outside the basic plane counts as two in a length
// field.
void AddText16(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) Add16(b, c);
}


// Type 0x0005 opens the globals, 0x0010 a worksheet, 0x0020 a chart and 0x0040 a macro sheet. The
// body is 16 bytes for BIFF5 too, so a stream starts with 09 08 10 00, the head expected as
// skBareRecordStream in the detection test.
TRecord BOF(uint16_t Type, uint16_t Version = 0x0600) { return {0x0809, Words({Version, Type, 0, 0, 0, 0, 0, 0})}; }
// EOF itself is a macro of the C library and cannot name a function. The record has no body.
TRecord EOFRec() { return {0x000A, {}}; }

// The stream position stays 0, so these tests rely on sheets being matched to their substreams by
// order. BIFF8 puts an option byte, here 0 for 8-bit characters, between the name's length and its
// text; BIFF5 does not.
TRecord BoundSheet(const std::string& Name, uint8_t Type = 0, uint8_t Visible = 0, bool Biff8 = true) {
  Bytes b;
  Add32(b, 0);
  b.push_back(Visible);
  b.push_back(Type);
  b.push_back(static_cast<uint8_t>(Name.size()));
  if (Biff8) b.push_back(0);
  AddText8(b, Name);
  return {0x0085, b};
}

// Row and column count from 0. The default XF 15 is the usual default cell format.
TRecord Number(uint16_t Row, uint16_t Col, double Value, uint16_t XF = 15) {
  Bytes b = Words({Row, Col, XF});
  AddDouble(b, Value);
  return {0x0203, b};
}

// A workbook of one sheet around the sheet records Cells.
std::vector<TRecord> OneSheet(std::vector<TRecord> Globals, std::vector<TRecord> Cells, uint16_t Version = 0x0600) {
  // Globals are placed before the BOUNDSHEET record, and Version also decides whether the sheet
  // name gets its option byte. The result always ends with the sheet's EOF, which a test may
  // remove.
  std::vector<TRecord> r{BOF(0x0005, Version)};
  r.insert(r.end(), Globals.begin(), Globals.end());
  r.push_back(BoundSheet("Sheet1", 0, 0, Version == 0x0600));
  r.push_back(EOFRec());
  r.push_back(BOF(0x0010, Version));
  r.insert(r.end(), Cells.begin(), Cells.end());
  r.push_back(EOFRec());
  return r;
}

// Passes the framed records as a plain stream, without a compound document around them. Returns
// the loader's result code and leaves the detected format in Format.
int LoadRecords(TXLSWorkbook& Book, const std::vector<TRecord>& Records, int& Format) {
  const Bytes bytes = test::Frame(Records);
  TMemoryStream stream(std::string(bytes.begin(), bytes.end()));
  return LoadWorkbookFromStream(Book, stream, WideString(), Format);
}

// Holds one book per test. Several tests load into it repeatedly and expect the later load to
// replace the earlier sheets.
class XLSReadTest : public testing::Test {
 protected:
  int Load(const std::vector<TRecord>& Records) { return LoadRecords(*Book, Records, Format); }
  // Index counts from 1. The pointer is dereferenced unchecked, so a test must first know that the
  // sheet exists.
  IXLSWorksheet& Sheet(int Index = 1) { return *Book->GetWorkSheets().Get(Index); }
  // A missing cell gives an empty Variant, so IsEmpty alone does not tell a missing cell from an
  // empty one.
  Variant Value(int Row, int Col) {
    const TXLSCellRef* cell = Sheet().GetCells().GetValue(Row, Col);
    return cell ? cell->GetValue(Sheet()) : Variant();
  }

  IXLSWorkBook Book = MakeXLS<TXLSWorkbook>();
  int Format = 0;
};

TEST(XLSReadDetect, KindsByTheFirstFourBytes) {
  // The third head is built with an explicit length because it contains a zero byte, at which a
  // plain literal would end. Two bytes of a BOF are too few to decide, hence skUnknown.
  const struct {
    std::string Head;
    int Kind;
  } cases[] = {
      {"\xD0\xCF\x11\xE0rest", skCompoundDocument},
      {"PK\x03\x04", skZipPackage},
      {std::string("\x09\x08\x10\x00", 4), skBareRecordStream},
      {"<htm", skHtml},
      {"<HtMl>", skHtml},
      {"<xml", skXml},
      {"<XML version", skXml},
      {"\x09\x08", skUnknown},
      {"", skUnknown},
      {"text", skUnknown},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.Head);
    EXPECT_EQ(DetectFileFormat(stream), c.Kind) << c.Head;
    // Detection must put the stream back at its start, so that loading can read from the first
    // byte.
    EXPECT_EQ(stream.GetPosition(), 0);
  }
}

TEST_F(XLSReadTest, RefusedSourcesGiveTheirCodes) {
  // A zip package is recognised by the detector but refused here with the same code as plain text.
  const struct {
    std::string Bytes;
    int Result;
  } cases[] = {
      {"<html><body></body></html>", xlOpenHtmlContent},
      {"<xml></xml>", xlOpenXmlContent},
      {"PK\x03\x04 zip", xlOpenUnknownFormat},
      {"plain text", xlOpenUnknownFormat},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.Bytes);
    EXPECT_EQ(LoadWorkbookFromStream(*Book, stream, WideString(), Format), c.Result) << c.Bytes;
  }
  // A file that cannot be opened gives -1, apart from the xlOpen codes for refused content.
  EXPECT_EQ(LoadWorkbookFromFile(*Book, u"/nonexistent/dir/book.xls", WideString(), Format), -1);
}

TEST_F(XLSReadTest, BareStreamLoadsSheetsAndCells) {
  // Row 2 comes before row 0, so the cells need not arrive in order.
  ASSERT_EQ(Load(OneSheet({}, {Number(2, 3, 4.5), Number(0, 0, -1)})), 1);
  EXPECT_EQ(Format, xlBiff8Format);
  ASSERT_EQ(Book->GetWorkSheets().Count(), 1);
  EXPECT_EQ(Sheet().GetName(), u"Sheet1");
  EXPECT_DOUBLE_EQ(Value(2, 3).AsDouble(), 4.5);
  EXPECT_DOUBLE_EQ(Value(0, 0).AsDouble(), -1);
}

TEST_F(XLSReadTest, StreamEndingInsideASubstreamGives100) {
  auto records = OneSheet({}, {Number(0, 0, 1)});
  // Removes the sheet's EOF; the stream then ends at a record boundary but inside the substream.
  records.pop_back();
  EXPECT_EQ(Load(records), xlLoadStreamEndedInSubstream);
}

TEST_F(XLSReadTest, ShortBodyGivesMinusOne) {
  Bytes bytes = test::Frame(OneSheet({}, {Number(0, 0, 1)}));
  // Four bytes are the EOF record, a header without body. Six more leave 8 of the NUMBER's 14
  // bytes: row, column, XF and two bytes of the double.
  bytes.resize(bytes.size() - 4 - 6);  // into the NUMBER body
  TMemoryStream stream(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(LoadWorkbookFromStream(*Book, stream, WideString(), Format), -1);
}

TEST_F(XLSReadTest, GlobalsWithoutEOFAreClosedByTheNextBOF) {
  // The worksheet's BOF arrives while the globals are still open; it must end them and still start
  // sheet "A".
  std::vector<TRecord> r{BOF(0x0005), BoundSheet("A"), BOF(0x0010), Number(1, 1, 7), EOFRec()};
  ASSERT_EQ(Load(r), 1);
  EXPECT_DOUBLE_EQ(Value(1, 1).AsDouble(), 7);
}

TEST_F(XLSReadTest, MacroSheetsAndEmbeddedChartsDoNotDisturbSheets) {
  // The chart's BOF is nested in the first sheet: its 99 must not replace the 1 in the same cell,
  // and the 2 after the chart's EOF belongs to the sheet again. The macro substream uses up the
  // second BOUNDSHEET, so the last substream goes to "Two". Without that, "Two" would not get its
  // 3.
  std::vector<TRecord> r{BOF(0x0005, 0x0500), BoundSheet("Data", 0, 0, false), BoundSheet("Macro", 1, 0, false),
                         BoundSheet("Two", 0, 0, false), EOFRec(),
                         BOF(0x0010, 0x0500), Number(0, 0, 1), BOF(0x0020, 0x0500), Number(0, 0, 99), EOFRec(),
                         Number(0, 1, 2), EOFRec(),
                         BOF(0x0040, 0x0500), Number(0, 0, 55), EOFRec(),
                         BOF(0x0010, 0x0500), Number(0, 0, 3), EOFRec()};
  ASSERT_EQ(Load(r), 1);
  EXPECT_EQ(Format, xlBiff5Format);
  ASSERT_EQ(Book->GetWorkSheets().Count(), 2);
  EXPECT_DOUBLE_EQ(Value(0, 0).AsDouble(), 1);
  EXPECT_DOUBLE_EQ(Value(0, 1).AsDouble(), 2);
  EXPECT_EQ(Sheet(2).GetName(), u"Two");
  EXPECT_DOUBLE_EQ(Sheet(2).GetCells().GetValue(0, 0)->GetValue(Sheet(2)).AsDouble(), 3);
}

// Shapes, their texts and notes belong to the sheet's drawing; a sheet that
// holds them (a rectangle, a text box, a note, truncated ones too) still
// loads with its cells. BIFF5 notes carry their text, continued in further
// NOTE records with row 0xFFFF.
TEST_F(XLSReadTest, DrawingsShapesTextsAndNotesDoNotStopTheLoad) {
  // The words form the header of a drawing container and one small record inside it, its 32-bit
  // length 8 written as two words.
  const TRecord drawing{0x00EC, Words({0x000F, 0xF002, 8, 0, 1, 0, 0x0400, 0})};
  // The common part has a 4-byte header and 18 bytes of data, with object type 2, a rectangle, and
  // id 1. The last two zero words are the end marker, 26 bytes in all.
  const TRecord rectangle{0x005D, Words({0x0015, 18, 2, 1, 0x6011, 0, 0, 0, 0, 0, 0, 0, 0})};
  // Announces 3 characters and 16 bytes of formatting runs. The CONTINUE with the text follows,
  // but none with runs, so the reader meets the NOTE record next.
  const TRecord textBox{0x01B6, Words({0x0212, 0, 0, 0, 0, 3, 16, 0, 0})};
  const TRecord text{0x003C, Bytes{0, 'a', 'b', 'c'}};
  struct Case {
    uint16_t Version;
    std::vector<TRecord> Shapes;
  } cases[] = {
      {0x0600, {drawing, rectangle, textBox, text, {0x001C, Words({0, 0, 0x0002, 1, 0})}}},
      {0x0600, {{0x00EC, Bytes{0x0F}}, {0x005D, Bytes{0x15}}, {0x01B6, {}}, {0x001C, Bytes{1}}}},
      {0x0500, {{0x001C, Cat(Words({0, 0, 5}), Bytes{'h', 'e', 'l', 'l', 'o'})},
                {0x001C, Cat(Words({0xFFFF, 0, 3}), Bytes{' ', 'm', 'e'})},
                {0x005D, Bytes{1, 0, 0, 0, 6, 0}}}},
  };
  for (const Case& c : cases) {
    // A fresh book for each case, because the number of cells is checked below.
    Book = MakeXLS<TXLSWorkbook>();
    std::vector<TRecord> cells = c.Shapes;
    cells.push_back(Number(4, 1, 8.25));
    ASSERT_EQ(Load(OneSheet({}, cells, c.Version)), 1) << "version " << c.Version;
    EXPECT_DOUBLE_EQ(Value(4, 1).AsDouble(), 8.25);
    // Only the NUMBER record may make a cell; notes and shape texts must not.
    EXPECT_EQ(Sheet().GetCells().GetCellCount(), 1);
  }
}

TEST(XLSReadRK, DecodesIntegersAndDoubles) {
  // Bit 1 marks an integer in the upper 30 bits; otherwise these are the top bits of a double
  // whose other bits are 0. Bit 0 divides the result by 100. So (1234 << 2) | 3 is the integer
  // 1234, then 12.34.
  const struct {
    uint32_t RK;
    double Value;
  } cases[] = {
      {(5u << 2) | 2, 5},
      {static_cast<uint32_t>(-7 << 2) | 2, -7},
      {(1234u << 2) | 3, 12.34},
      {0x3FF00000, 1.0},         // upper half of 1.0
      {0x3FF00000 | 1, 0.01},    // 1.0 / 100
      {0xC0240000, -10.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TXLSReader::DecodeRK(c.RK), c.Value) << std::hex << c.RK;
}

TEST(XLSReadHeaderFooter, SectionsAreCutFromTheRight) {
  // Text without a section code, or before the first one, counts as centre. A doubled ampersand is
  // a literal one, so "&&R" does not start the right section and stays doubled in the result.
  // Other codes, such as a font or &P, stay in their section's text.
  const struct {
    std::u16string Text, Left, Center, Right;
  } cases[] = {
      {u"&Lleft&Ccentre&Rright", u"left", u"centre", u"right"},
      {u"&Rright only", u"", u"", u"right only"},
      {u"plain text", u"", u"plain text", u""},
      {u"before&Lleft", u"left", u"before", u""},
      {u"&LA &&R B", u"A &&R B", u"", u""},
      {u"&L&\"Arial,Bold\"x&C&P of &N", u"&\"Arial,Bold\"x", u"&P of &N", u""},
      {u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    const THeaderFooterSections s = SplitHeaderFooter(c.Text);
    EXPECT_EQ(s.Left, c.Left);
    EXPECT_EQ(s.Center, c.Center);
    EXPECT_EQ(s.Right, c.Right);
  }
}

// An SST whose second string is split across a CONTINUE record and changes
// from 8-bit to UTF-16 characters there.
TEST_F(XLSReadTest, SharedStringsContinueWithAChangeOfCompression) {
  // The first two numbers are the total and the unique count. Each string then has a 16-bit length
  // in characters, an option byte and its text.
  Bytes sst;
  Add32(sst, 3);
  Add32(sst, 3);
  Add16(sst, 3);
  sst.push_back(0);
  AddText8(sst, "one");
  // Six characters are announced but three fit here; the rest comes after the CONTINUE's own
  // option byte.
  Add16(sst, 6);
  sst.push_back(0);
  AddText8(sst, "abc");
  // Option byte 1: the remaining characters of the split string are UTF-16.
  Bytes cont{1};
  AddText16(cont, u"\u0434\u0435f");
  // A rich string whose runs follow in the next CONTINUE.
  Add16(cont, 2);
  // Option 8 marks a rich string: a run count stands before the text, and 4 bytes per run follow
  // it.
  cont.push_back(8);
  Add16(cont, 1);
  AddText8(cont, "zz");
  // The runs are no characters, so this CONTINUE starts with them directly, without an option
  // byte.
  Bytes cont2;
  Add32(cont2, 0);
  auto label = [](uint16_t Row, uint32_t Index) {
    Bytes b = Words({Row, 0, 15});
    Add32(b, Index);
    return TRecord{0x00FD, b};
  };
  ASSERT_EQ(Load(OneSheet({{0x00FC, sst}, {0x003C, cont}, {0x003C, cont2}},
                          {label(0, 0), label(1, 1), label(2, 2), label(3, 7)})),
            1);
  EXPECT_EQ(Value(0, 0).AsString(), u"one");
  EXPECT_EQ(Value(1, 0).AsString(), u"abc\u0434\u0435f");
  EXPECT_EQ(Value(2, 0).AsString(), u"zz");
  // Index 7 lies beyond the three strings; the cell reads as empty text and the load goes on.
  EXPECT_EQ(Value(3, 0).AsString(), u"");
}

// Cells overwritten during the load free and reuse string slots: every
// cell still reads its own shared string, counted once per cell; a text
// with a line feed keeps its record's format.
TEST_F(XLSReadTest, SharedStringCellsOverwrittenDuringTheLoad) {
  // The announced total of 5 matches neither the six records nor the four cells left, so the
  // counts checked below must come from the cells.
  Bytes sst;
  Add32(sst, 5);
  Add32(sst, 3);
  for (const std::string text : {"a", "b", "c\nd"}) {
    Add16(sst, static_cast<uint16_t>(text.size()));
    sst.push_back(0);
    AddText8(sst, text);
  }
  auto label = [](uint16_t Row, uint32_t Index, uint16_t XF = 15) {
    Bytes b = Words({Row, 0, XF});
    Add32(b, Index);
    return TRecord{0x00FD, b};
  };
  // Row 0 takes "a", then "b", which leaves "a" without a cell until row 1 asks for it again. Row
  // 2 goes from "b" to "a". The end is b, a, a and the text with the line feed.
  ASSERT_EQ(Load(OneSheet({{0x00FC, sst}},
                          {label(0, 0), label(0, 1), label(1, 0), label(2, 1), label(3, 2, 16), label(2, 0)})),
            1);
  const std::pair<int, const char16_t*> expected[] = {{0, u"b"}, {1, u"a"}, {2, u"a"}, {3, u"c\nd"}};
  for (const auto& [row, text] : expected) EXPECT_EQ(Value(row, 0).AsString(), text) << row;
  TXLSStringTable& strings = Book->GetStringTable();
  EXPECT_EQ(strings.GetRefCount(strings.GetHashValue(u"a")), 2);
  EXPECT_EQ(strings.GetRefCount(strings.GetHashValue(u"b")), 1);
  // Four cells remain: two with "a", one with "b" and one with "c\nd", hence three unique strings.
  EXPECT_EQ(strings.TotalCount(), 4);
  EXPECT_EQ(strings.UniqueCount(), 3);
  EXPECT_EQ(Sheet().GetCells().GetValue(3, 0)->GetXFIndex(), 16);
}

// A LABEL record holds text, so "=1+2" must not become a formula nor "12" a number. A string whose
// option byte has the rich bit, 8, is expected to read as empty.
TEST_F(XLSReadTest, LabelsKeepTextAsItStands) {
  auto label = [](uint16_t Row, uint8_t Option, const std::string& Text) {
    Bytes b = Words({Row, 0, 15, static_cast<uint16_t>(Text.size())});
    b.push_back(Option);
    AddText8(b, Text);
    return TRecord{0x0204, b};
  };
  ASSERT_EQ(Load(OneSheet({}, {label(0, 0, "=1+2"), label(1, 8, "rich"), label(2, 0, "12")})), 1);
  EXPECT_EQ(Value(0, 0).AsString(), u"=1+2");
  EXPECT_EQ(Sheet().GetCells().GetValue(0, 0)->GetValueType(), xlString);
  EXPECT_EQ(Value(1, 0).AsString(), u"");
  EXPECT_TRUE(Value(2, 0).IsString());
}

TEST_F(XLSReadTest, Date1904ShiftsOnlyDateFormattedNumbers) {
  // XF 15 is general, XF 16 a date format (number format 14).
  Bytes xf = Words({0, 14, 0, 0x20, 0, 0, 0, 0, 0, 0});
  std::vector<TRecord> globals{{0x0022, Words({1})}};
  // Sixteen style records fill the indexes 0 to 15, so the next XF gets index 16.
  for (int i = 0; i < 16; ++i) globals.push_back({0x00E0, Words({0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0})});
  globals.push_back({0x00E0, xf});
  // An RK cell at row 0, column 1 with XF 16. Its value 100 becomes 100 + 1462 = 1562, while the
  // same number with XF 15 stays 100.
  Bytes rk = Words({0, 1, 16});
  Add32(rk, (100u << 2) | 2);
  ASSERT_EQ(Load(OneSheet(globals, {Number(0, 0, 100, 15), {0x027E, rk}})), 1);
  EXPECT_TRUE(Book->GetDate1904());
  EXPECT_DOUBLE_EQ(Value(0, 0).AsDouble(), 100);
  EXPECT_DOUBLE_EQ(Value(0, 1).AsDouble(), 1562);
}

TEST_F(XLSReadTest, MalformedFontStopsTheLoad) {
  // Twelve bytes end before the 14-byte fixed part of the record is complete.
  EXPECT_EQ(Load(OneSheet({{0x0031, Words({200, 0, 0, 400, 0, 0})}}, {})), -1);
  // Here the fixed part is complete, but the name claims 40 characters and 5 follow.
  Bytes font = Words({200, 0, 0x7FFF, 700, 0, 0, 0});
  font.push_back(40);  // a name longer than the body
  font.push_back(0);
  AddText8(font, "Arial");
  EXPECT_EQ(Load(OneSheet({{0x0031, font}}, {})), -1);
}

TEST_F(XLSReadTest, MulRKMulBlankAndBoolErr) {
  // Row and first column, then an XF and an RK for each cell, and the last column at the end. The
  // three values 1, 2 and 3 fall in columns 2 to 4.
  Bytes mulrk = Words({4, 2});
  for (uint32_t i = 0; i < 3; ++i) {
    Add16(mulrk, 15);
    Add32(mulrk, ((i + 1) << 2) | 2);
  }
  Add16(mulrk, 4);
  Bytes boolerr = Words({5, 0, 15});
  // The first byte is the value, the second tells an error from a boolean: 1, 0 is true, and 7, 1
  // below is error code 7.
  boolerr.insert(boolerr.end(), {1, 0});
  Bytes error = Words({5, 1, 15});
  error.insert(error.end(), {7, 1});
  // The last MULRK has six bytes, too few for a single pair of XF and RK; it must not stop the
  // load.
  ASSERT_EQ(Load(OneSheet({}, {{0x00BD, mulrk}, {0x00BE, Words({6, 0, 15, 15, 1})}, {0x0205, boolerr},
                               {0x0205, error}, {0x00BD, Words({1, 1, 15})}})),
            1);
  EXPECT_DOUBLE_EQ(Value(4, 2).AsDouble(), 1);
  EXPECT_DOUBLE_EQ(Value(4, 4).AsDouble(), 3);
  EXPECT_TRUE(Value(4, 5).IsEmpty());
  EXPECT_TRUE(Value(5, 0).IsBoolean());
  EXPECT_TRUE(Value(5, 0).AsBoolean());
  EXPECT_TRUE(Value(5, 1).IsEmptyOrNull());
}

TEST_F(XLSReadTest, SheetSettings) {
  // The pane, the active row and column, the index of the active range and the number of ranges;
  // then one range, with rows of two bytes and columns of one.
  Bytes selection{3};
  Add16(selection, 0);
  Add16(selection, 0);
  Add16(selection, 0);
  Add16(selection, 1);
  Add16(selection, 0);
  // 16383 is the last row of a BIFF5 sheet. A selection reaching it means the whole column and is
  // widened to the model's last row, 65535.
  Add16(selection, 16383);
  selection.insert(selection.end(), {2, 2});
  // One record covers columns 1 to 3 with width 4096; option bit 0 hides them. Column 4 must stay
  // without an entry.
  Bytes colinfo = Words({1, 3, 4096, 15, 1, 0});
  // The top bit of the height word is a flag and not part of the height, so 600 is expected.
  Bytes row = Words({7, 0, 1, 600 | 0x8000, 0, 0});
  // Bit 0x20 hides the row; 0x40 marks a height set by hand.
  Add32(row, 0x40 | 0x20);
  ASSERT_EQ(Load(OneSheet({}, {{0x001D, selection}, {0x007D, colinfo}, {0x0208, row}, {0x00A0, Words({3, 2})},
                               {0x0081, Words({0x40})}},
                          0x0500)),
            1);
  IXLSWorksheet& sheet = Sheet();
  EXPECT_EQ(sheet.GetSelectionArea().LastRow, 65535);
  EXPECT_EQ(sheet.GetSelectionArea().FirstCol, 2);
  EXPECT_EQ(sheet.GetColumnInfoList().GetColumnInfo(2)->FWidth, 4096);
  EXPECT_TRUE(sheet.GetColumnInfoList().GetColumnInfo(3)->FHidden);
  EXPECT_EQ(sheet.GetColumnInfoList().GetColumnInfo(4), nullptr);
  EXPECT_EQ(sheet.GetRowInfoList().GetRowInfo(7)->FHeight, 600);
  EXPECT_TRUE(sheet.GetRowInfoList().GetRowInfo(7)->FHidden);
  // The zoom is stored as a fraction: 3 / 2 gives 150 percent.
  EXPECT_EQ(sheet.GetZoom(), 150);
  // The option word 0x40 has the bit for summary rows below set and the one for summary columns to
  // the right, 0x80, clear.
  EXPECT_EQ(sheet.GetOutline().GetSummaryRow(), 1);
  EXPECT_EQ(sheet.GetOutline().GetSummaryColumn(), 0);
}

TEST_F(XLSReadTest, WindowOneActivatesAndIgnoresSheetsBeyondTheCount) {
  // The active index counts from 0 and comes before the BOUNDSHEET records, so it can be checked
  // against the number of sheets only after these are read.
  auto book = [](uint16_t Active) {
    Bytes w1 = Words({0, 0, 0, 0, 0, Active, 0, 1});
    return std::vector<TRecord>{BOF(0x0005), {0x003D, w1}, BoundSheet("A"), BoundSheet("B"), EOFRec(),
                                BOF(0x0010), EOFRec(), BOF(0x0010), EOFRec()};
  };
  ASSERT_EQ(Load(book(1)), 1);
  EXPECT_EQ(Book->GetActiveSheet(), &Sheet(2));
  // Index 5 is beyond the two sheets, so the first one becomes active.
  ASSERT_EQ(Load(book(5)), 1);
  EXPECT_EQ(Book->GetActiveSheet(), &Sheet(1));
}

TEST_F(XLSReadTest, Biff5CodePagesMapToConverters) {
  // BIFF5 has no option byte between the length and the text, unlike the LABEL records built for
  // BIFF8 above.
  auto label = [](uint16_t Row, const std::string& Text) {
    Bytes b = Words({Row, 0, 15, static_cast<uint16_t>(Text.size())});
    AddText8(b, Text);
    return TRecord{0x0204, b};
  };
  const struct {
    uint16_t CodePage;
    std::string Bytes;
    std::u16string Text;
  } cases[] = {
      {0x8000, "\x8A\x9F", u"\u00E4\u00FC"},  // Apple Roman
      {0x8001, "\xE4\xFC", u"\u00E4\u00FC"},  // Windows Latin 1
      {367, "plain", u"plain"},
  };
  for (const auto& c : cases) {
    // The code page stands in the globals, ahead of the label whose bytes it explains. Each pass
    // loads into the same book, so text kept from the pass before would fail the check.
    ASSERT_EQ(Load(OneSheet({{0x0042, Words({c.CodePage})}}, {label(0, c.Bytes)}, 0x0500)), 1);
    EXPECT_EQ(Value(0, 0).AsString(), c.Text) << c.CodePage;
  }
}

}  // namespace
}  // namespace rz
