/*
 * Decodes the workbook globals: fonts, formats, styles, palette, sheet list, shared strings,
 * external references and names. ParseGlobalsRecord picks the handler by record id; the free
 * decoders turn bytes into detached objects, which the handlers put into the book. Fonts and XFs
 * are numbered by counters in order of arrival, and later records refer to them by number, so that
 * order must be kept. Layouts depend on IsBiff8, thus on the version ParseBOF stored, and 8-bit
 * text on FCodePage, so CODEPAGE has to come before the strings it governs.
 */
#include "biff/xlsreadglobals.h"

#include "biff/xlsread.h"
#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"

namespace rz {

namespace {

TXLSStyleColor PaletteColor(uint32_t Index) { return TXLSStyleColor(ColorTypePalette, Index); }

// Walks the bodies of a record group as one byte sequence in which a
// string's characters may continue in the next body after a fresh option
// byte.
class TSSTCursor {
 public:
  TSSTCursor(const std::vector<TXLSRecordBody>& Bodies, uint32_t Pos) : FBodies(Bodies), FPos(Pos) {}

  bool AtEnd() {
    // Moving on first means that a position at the very end of a body counts as the start of the
    // next one that has bytes.
    SkipEmptyBodies();
    return FIndex >= FBodies.size();
  }
  uint8_t Byte() {
    SkipEmptyBodies();
    // Past the last body a read gives 0, so a truncated group yields zero fields instead of
    // reading outside the vector.
    if (FIndex >= FBodies.size()) return 0;
    return FBodies[FIndex].Byte(FPos++);
  }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t Long() { return Word() | static_cast<uint32_t>(Word()) << 16; }
  void Skip(uint64_t Count) {
    // Crosses into the next body without expecting an option byte, since only characters get a
    // fresh one. AtEnd has passed over used-up bodies, so room is at least 1 and the loop
    // advances.
    while (Count > 0 && !AtEnd()) {
      const uint64_t room = Body().Size() - FPos;
      const uint64_t step = Count < room ? Count : room;
      FPos += static_cast<uint32_t>(step);
      Count -= step;
    }
  }
  // Count characters, the first piece Wide or 8-bit; a piece that reaches
  // the end of a body continues after the next body's option byte.
  WideString Chars(uint32_t Count, bool Wide, uint32_t CodePage) {
    WideString text;
    while (Count > 0 && !AtEnd()) {
      const uint32_t width = Wide ? 2 : 1;
      // Rounds down: with 5 bytes left and wide characters, 2 fit, and the odd byte is dropped on
      // moving to the next body.
      const uint32_t fits = (Body().Size() - FPos) / width;
      const uint32_t n = Count < fits ? Count : fits;
      text += Body().Chars(FPos, n, Wide, CodePage);
      FPos += n * width;
      Count -= n;
      // Must leave before NextBody: when the string ends exactly at the end of a body, the next
      // body starts with a new string's header and not with an option byte.
      if (Count == 0) break;
      NextBody();
      if (AtEnd()) break;
      // The width may change in mid-string: of 10 wide characters 6 may fit here, and the other 4
      // follow as single bytes if this option byte is 0.
      Wide = (Byte() & 1) != 0;
    }
    return text;
  }

 private:
  const TXLSRecordBody& Body() const { return FBodies[FIndex]; }
  void NextBody() {
    ++FIndex;
    FPos = 0;
  }
  void SkipEmptyBodies() {
    while (FIndex < FBodies.size() && FPos >= FBodies[FIndex].Size()) NextBody();
  }

  // A reference, so the bodies must outlive the cursor.
  const std::vector<TXLSRecordBody>& FBodies;
  size_t FIndex = 0;
  uint32_t FPos;
};

// Takes Width bits starting at bit Shift: Bits(0x2345, 4, 4) is 4. Width must stay below 32, or
// the shift that builds the mask is undefined.
uint32_t Bits(uint32_t Value, int Shift, int Width) { return Value >> Shift & ((1u << Width) - 1); }

void SetLine(TXLSStyleBorderLine& Line, uint32_t Style, uint32_t Color) {
  Line.SetStyle(static_cast<uint8_t>(Style));
  Line.Color() = PaletteColor(Color);
}

// A and B are in the BIFF8 layout. A holds four 4-bit line styles, the 7-bit left and right colors
// and two diagonal flags; B holds the top, bottom and diagonal colors and then the diagonal style.
// Both diagonals share one line, kept under beDiagonalDown.
std::unique_ptr<TXLSStyleBorder> DecodeBorder(uint32_t A, uint32_t B) {
  auto border = std::make_unique<TXLSStyleBorder>();
  SetLine(border->Line(beLeft), Bits(A, 0, 4), Bits(A, 16, 7));
  SetLine(border->Line(beRight), Bits(A, 4, 4), Bits(A, 23, 7));
  SetLine(border->Line(beTop), Bits(A, 8, 4), Bits(B, 0, 7));
  SetLine(border->Line(beBottom), Bits(A, 12, 4), Bits(B, 7, 7));
  SetLine(border->Line(beDiagonalDown), Bits(B, 21, 4), Bits(B, 14, 7));
  border->SetDiagonalDown(Bits(A, 30, 1) != 0);
  border->SetDiagonalUp(Bits(A, 31, 1) != 0);
  return border;
}

uint8_t Biff5Rotation(uint8_t Code) {
  // Turns the 2-bit BIFF5 code into the scale of the BIFF8 rotation byte, as both end up in
  // FOrientation: code 2 gives 90.
  static constexpr uint8_t rotations[4] = {0, 255, 90, 180};
  return rotations[Code & 3];
}

}  // namespace

std::unique_ptr<TXLSStyleFont> DecodeFontRecord(const TXLSRecordBody& Body, bool Biff8, uint32_t CodePage) {
  // The fixed part takes 14 bytes and the name length one more. A null result makes ParseFont
  // return -1, which ends the load.
  if (Body.Size() < 15) return nullptr;
  auto font = std::make_unique<TXLSStyleFont>();
  font->SetSizeTwips(Body.Word(0));
  const uint16_t options = Body.Word(2);
  font->Color() = PaletteColor(Body.Word(4));
  font->SetBold(Body.Word(6) > 400);
  font->SetItalic(options & 2);
  font->SetStrikethrough(options & 8);
  font->SetOutLineFont(options & 16);
  font->SetShadow(options & 32);
  const uint16_t escapement = Body.Word(8);
  if (escapement & 1) font->SetSuperScript(true);
  if (escapement & 2) font->SetSubScript(true);
  font->SetUnderline(Body.Byte(10));
  font->SetFamily(Body.Byte(11));
  font->SetCharSet(Body.Byte(12));
  const uint32_t n = Body.Byte(14);
  uint32_t pos = 15;
  bool wide = false;
  if (Biff8) {
    // BIFF8 puts an option byte between the name length and the characters, so the name starts one
    // byte later.
    wide = Body.Byte(15) == 1;
    pos = 16;
  }
  // The length byte is checked against the body before use: a wide name of 5 characters from
  // offset 16 needs a body of 26 bytes.
  if (!Body.Has(pos, n * (wide ? 2 : 1))) return nullptr;
  font->SetName(Body.Chars(pos, n, wide, CodePage));
  return font;
}

TXLSDecodedXF DecodeXFRecord(const TXLSRecordBody& Body, bool Biff8) {
  TXLSDecodedXF d;
  d.XF = TXLSStyleXFs::CreateNewXFormat();
  TXLSStyleXF& xf = *d.XF;
  const int font = Body.Word(0);
  // The file's font numbers leave out 4, while ParseFont numbers the records without a gap. File
  // font 5 is thus the fifth record, stored under 4.
  xf.FFontIndex = font >= 5 ? font - 1 : font;
  xf.FNumFormatIndex = Body.Word(2);
  const uint16_t w4 = Body.Word(4);
  xf.FProtection = static_cast<uint8_t>(w4 & 7);
  const int parent = w4 >> 4;
  // A parent field with its 12 bits all set marks a style XF, which has no parent.
  if (parent == 4095) {
    xf.SetIsStyleXF(true);
  } else {
    xf.FParentStyleIndex = parent;
  }
  const uint8_t align = Body.Byte(6);
  xf.FHorAlign = align & 7;
  xf.FWrapText = (align & 8) != 0;
  xf.FVerAlign = align >> 4 & 7;
  uint32_t a, b, pattern, colors;
  if (Biff8) {
    xf.FOrientation = Body.Byte(7);
    const uint8_t b8 = Body.Byte(8);
    xf.FIndentLevel = b8 & 15;
    xf.FShrinkToFit = (b8 & 16) != 0;
    xf.FReadingOrder = b8 >> 6;
    xf.FUsedAttributes = Body.Byte(9) >> 2;
    a = Body.Long(10);
    const uint32_t l14 = Body.Long(14);
    // The low 26 bits are the second border field for DecodeBorder; the 6 bits above them are the
    // fill pattern.
    b = l14 & 0x3FFFFFF;
    pattern = l14 >> 26;
    colors = Body.Word(18);
  } else {
    xf.FOrientation = Biff5Rotation(Body.Byte(7));
    xf.FUsedAttributes = Body.Byte(7) >> 2;
    const uint32_t w10 = Body.Word(10), w12 = Body.Word(12), w14 = Body.Word(14);
    // Moves the 3-bit BIFF5 line styles and the colors to their BIFF8 places, so that one
    // DecodeBorder serves both. With w12 = 0x1051, top style 1, left 2, right 1 and top color 8
    // become 0x112 in a and 8 in b. The diagonal bits stay 0.
    a = ((w10 << 6) & 0x7000) | ((w12 << 8) & 0x700) | ((w12 >> 3) & 7) | ((w12 >> 2) & 0x70) |
        ((w14 << 16) & 0x7F0000) | ((w14 << 16) & 0x3F800000);
    b = ((w10 >> 2) & 0x3F80) | (w12 >> 9);
    pattern = Bits(Body.Long(8), 16, 6);
    colors = Body.Word(8);
  }
  d.Border = DecodeBorder(a, b);
  d.Fill = std::make_unique<TXLSStyleFill>();
  d.Fill->SetPatternType(static_cast<uint8_t>(pattern));
  // Two 7-bit palette indices share the word: 0x20C0 is foreground 64 and background 65.
  d.Fill->FgColor() = PaletteColor(Bits(colors, 0, 7));
  d.Fill->BgColor() = PaletteColor(Bits(colors, 7, 7));
  return d;
}

void DecodeSSTGroup(const std::vector<TXLSRecordBody>& Bodies, uint32_t CodePage, uint32_t Total,
                    std::vector<WideString>& Strings) {
  // Starts after the two 32-bit counts at the head of the record; ParseSST reads the second of
  // them as Total.
  TSSTCursor cur(Bodies, 8);
  // Stops at Total or at the end of the data, so Strings may end up shorter than the record
  // claims. Strings already in the vector count towards Total.
  while (Strings.size() < Total && !cur.AtEnd()) {
    const uint16_t count = cur.Word();
    const uint8_t options = cur.Byte();
    const uint32_t runs = (options & 8) ? cur.Word() : 0;
    const uint32_t farEast = (options & 4) ? cur.Long() : 0;
    Strings.push_back(cur.Chars(count, options & 1, CodePage));
    // Formatting runs of 4 bytes and the far-east data follow the characters and are not kept: 2
    // runs and 10 bytes skip 18. The 64-bit product cannot overflow.
    cur.Skip(uint64_t{4} * runs + farEast);
  }
}

// ---- TXLSReader: globals handlers ----

int TXLSReader::ParseGlobalsRecord(uint16_t Id, TXLSRecordGroup& Group) {
  const TXLSRecordBody& body = Group.front();
  // FILEPASS, FONT and SUPBOOK can end the load by a result other than 1; the other records,
  // unknown ones included, always give 1. Apart from ParseSST, the handlers get the first body
  // alone.
  switch (Id) {
    case 0x000F:  // REFMODE
      if (body.Size() >= 2) FBook.SetReferenceStyle(body.Word(0) != 0 ? 1 : 0);
      return 1;
    case 0x0012:  // PROTECT
      if (body.Word(0) == 1) FBook.GetProtect().SetProtected(true);
      return 1;
    case 0x0013:  // PASSWORD
      FBook.GetProtect().ProtectEncode(body.Word(0));
      return 1;
    case 0x0017:
      ParseExternSheet(body);
      return 1;
    case 0x0018:
      ParseName(body);
      return 1;
    case 0x0022:  // DATEMODE
      FDateMode1904 = body.Word(0) == 1;
      FBook.SetDate1904(FDateMode1904);
      return 1;
    case 0x0023:
      ParseExternName(body);
      return 1;
    case 0x002F:  // FILEPASS
      return FReadStream.ParseFilePass(body);
    case 0x0031:
      return ParseFont(body);
    case 0x003D:  // WINDOW1
      if (body.Size() >= 16) {
        // Kept until FinishLoad, because the sheets do not have to exist yet.
        FActiveSheetIndex = body.Word(10);
        FFirstSheetIndex = body.Word(12);
      }
      return 1;
    case 0x0042:  // CODEPAGE
      // 1200 is the code page number of UTF-16, which cannot decode 8-bit strings, so 1252 stands
      // in for it.
      FCodePage = body.Word(0) == 1200 ? 1252 : body.Word(0);
      return 1;
    case 0x0085:
      ParseBoundSheet(body);
      return 1;
    case 0x0092:
      ParsePalette(body);
      return 1;
    case 0x00E0:
      ParseXF(body);
      return 1;
    case 0x00FC:
      ParseSST(Group);
      return 1;
    case 0x01AE:  // SUPBOOK
      return FBook.GetExtern().ParseSupBook(*body.Copy()) >= 0 ? 1 : -1;
    case 0x01BA: {  // CODENAME
      uint32_t pos = 0;
      if (body.Size() >= 4) FBook.SetVBAObjectName(body.BiffString(pos, 2, IsBiff8(), FCodePage));
      return 1;
    }
    case 0x0293:
      ParseStyle(body);
      return 1;
    case 0x041E:
      ParseFormat(body);
      return 1;
    default:
      return 1;
  }
}

int TXLSReader::ParseFont(const TXLSRecordBody& Body) {
  auto font = DecodeFontRecord(Body, IsBiff8(), FCodePage);
  if (!font) return -1;
  // The number is taken only after decoding has succeeded, and it is the position among the FONT
  // records that DecodeXFRecord's font index relies on.
  FBook.GetXFList().GetFonts().SetKeyItem(FFontCount++, std::move(font));
  return 1;
}

void TXLSReader::ParseXF(const TXLSRecordBody& Body) {
  TXLSDecodedXF d = DecodeXFRecord(Body, IsBiff8());
  TXLSStyleXFs& xfs = FBook.GetXFList();
  // The border and fill go into the shared lists first, since the XF holds just their indices and
  // is itself moved away at the end.
  d.XF->FBorderIndex = xfs.GetBorders().SetBorder(-1, std::move(d.Border));
  d.XF->FFillIndex = xfs.GetFills().SetFill(-1, std::move(d.Fill));
  xfs.SetKeyItem(FXFCount++, std::move(d.XF));
}

void TXLSReader::ParseStyle(const TXLSRecordBody& Body) {
  const uint16_t w = Body.Word(0);
  const int xf = w & 0xFFF;
  TXLSStyleXFs& xfs = FBook.GetXFList();
  // The high bit marks a built-in style, given by a code and a level instead of a name; level 255
  // becomes -1. One that points to an XF not read so far is dropped.
  if (w & 0x8000) {
    const int level = Body.Byte(3) == 255 ? -1 : Body.Byte(3);
    if (xf < FXFCount) {
      xfs.GetStyles().AddBuiltinStyle(Body.Byte(2), xf, level);
      xfs.IncReferredCount(xf);
    }
    return;
  }
  WideString name;
  if (IsBiff8()) {
    // BIFF8 has a 16-bit length at 2, an option byte at 4 and the characters from 5; BIFF5 has a
    // byte string from 2.
    name = Body.Chars(5, Body.Word(2), Body.Byte(4) == 1, FCodePage);
  } else {
    uint32_t pos = 2;
    name = Body.ByteString(pos, FCodePage);
  }
  if (name.empty()) return;
  xfs.GetStyles().AddStyle(name, xf);
  xfs.IncReferredCount(xf);
}

void TXLSReader::ParseFormat(const TXLSRecordBody& Body) {
  uint32_t pos = 2;
  const WideString text = IsBiff8() ? Body.BiffString(pos, 2, true, FCodePage) : Body.ByteString(pos, FCodePage);
  FBook.GetXFList().GetFormats().SetItem(Body.Word(0), text);
}

void TXLSReader::ParsePalette(const TXLSRecordBody& Body) {
  const uint32_t count = Body.Word(0);
  // The body's size limits the loop as well, so too large a count ends at the last whole 4-byte
  // entry.
  for (uint32_t i = 0; i < count && Body.Has(2 + 4 * i, 4); ++i) {
    const uint32_t p = 2 + 4 * i;
    // Custom colors are numbered from 1, with the first byte lowest: the bytes FF 80 00 give
    // 0x0080FF. The fourth byte is not used.
    FBook.SetCustomColor(static_cast<int>(i) + 1,
                         Body.Byte(p) | static_cast<uint32_t>(Body.Byte(p + 1)) << 8 |
                             static_cast<uint32_t>(Body.Byte(p + 2)) << 16);
  }
}

void TXLSReader::ParseBoundSheet(const TXLSRecordBody& Body) {
  const uint8_t type = Body.Byte(5);
  // Worksheets (0) and charts (2) get a model sheet. ParseBOF counts the same two kinds, which
  // keeps its sheet numbers in step with this list.
  if (type != 0 && type != 2) return;
  IXLSWorksheet* sheet = FBook.GetWorkSheets().Add();
  if (!sheet) return;
  uint32_t pos = 6;
  const WideString name = Body.BiffString(pos, 1, IsBiff8(), FCodePage);
  if (!name.empty()) sheet->SetName(name);
  sheet->SetVisible(static_cast<int>(Body.Byte(4)));
}

void TXLSReader::ParseExternSheet(const TXLSRecordBody& Body) {
  if (!IsBiff8()) {
    TXLSExcel5Link link;
    if (Body.Byte(1) == 3) link.Sheet = Body.Text8(2, Body.Size() - 2, FCodePage);
    link.AddIn = Body.Size() == 2 && Body.Byte(0) == 1 && Body.Byte(1) == 0x3A;
    // Entries that name no sheet are added as well, because BIFF5 references are positions in this
    // table and a gap would shift the later ones.
    FExcel5LocalLinkTable.push_back(std::move(link));
    return;
  }
  const uint32_t count = Body.Word(0);
  TXLSExternSheet& ext = FBook.GetExtern();
  for (uint32_t i = 0; i < count && Body.Has(2 + 6 * i, 6); ++i) {
    const uint32_t p = 2 + 6 * i;
    // References are keyed from 1, so the file's entry 0 becomes 1.
    ext.AddExtern(static_cast<int32_t>(i) + 1, Body.Word(p), Body.Word(p + 2), Body.Word(p + 4));
  }
}

void TXLSReader::ParseExternName(const TXLSRecordBody& Body) {
  // BIFF5 names have no option byte: their characters follow the length.
  // They belong to the EXTERNSHEET entry before them, BIFF8 names to the last
  // SUPBOOK.
  uint32_t pos = 6;
  const WideString name = Body.BiffString(pos, 1, IsBiff8(), FCodePage);
  if (IsBiff8()) {
    FBook.GetExtern().FSupBook.ParseExternalName(name);
  } else if (!FExcel5LocalLinkTable.empty()) {
    FExcel5LocalLinkTable.back().Names.push_back(name);
  }
}

void TXLSReader::ParseSST(const TXLSRecordGroup& Group) {
  FStringTotalCount = Group.front().Long(4);
  FStringTable.clear();
  // Reserve no more than the group could hold: a count is no promise.
  uint64_t bytes = 0;
  for (const auto& b : Group) bytes += b.Size();
  // A string takes at least 3 bytes, a 2-byte count and an option byte, so 3000 bytes of group
  // reserve room for 1000 strings at most.
  FStringTable.reserve(static_cast<size_t>(std::min<uint64_t>(FStringTotalCount, bytes / 3)));
  DecodeSSTGroup(Group, FCodePage, FStringTotalCount, FStringTable);
  FStringCount = static_cast<uint32_t>(FStringTable.size());
  FStringSlots.assign(FStringTable.size(), 0);
}

// ---- NAME ----

void TXLSReader::ParseName(const TXLSRecordBody& Body) {
  // Built-in names use up a number too, so an id stays the record's position among the NAME
  // records.
  const int id = ++FNameIndex;
  if (Body.Word(0) & 0x20) {
    ParseBuiltinName(Body);
    return;
  }
  if (IsBiff8()) {
    ParseCustomName(id, *Body.Copy());
    return;
  }
  // Copied, because the body is a view into the stream's buffer and has to last until
  // CloseSubstream calls ParseCachedNames.
  FCachedNames.push_back({id, Body.Copy()});
}

void TXLSReader::ParseCachedNames() {
  for (const TXLSCachedNameEntry& e : FCachedNames) ParseCustomName(e.FNameID, *e.FData);
  FCachedNames.clear();
}

bool TXLSReader::ParseBuiltinName(const TXLSRecordBody& Body) {
  const bool biff8 = IsBiff8();
  const uint32_t size = Body.Size();
  // Recognizes the formula by the record size. In BIFF8, 14 fixed bytes, an option byte, the
  // one-character name and an 11-byte area token make 27; BIFF5 has no option byte and a 21-byte
  // token, so 36. Two areas add a second token, a 3-byte prefix and a union operator: 42 or 61.
  const bool oneArea = size == (biff8 ? 27u : 36u);
  const bool twoAreas = size == (biff8 ? 42u : 61u);
  if (!oneArea && !twoAreas) return false;
  // In BIFF8 byte 14 is normally the option byte 0 with the code behind it; a value other than 0
  // there is taken as the code itself.
  const int code = biff8 ? (Body.Byte(14) == 0 ? Body.Byte(15) : Body.Byte(14)) : Body.Byte(14);
  const int sheet = static_cast<int16_t>(Body.Word(biff8 ? 8 : 6));
  // Without a sheet number there is no page setup to apply the name to.
  if (sheet <= 0) return false;
  // An area: first row, last row, first column, last column.
  auto area = [&](uint32_t p, int& r1, int& r2, int& c1, int& c2) {
    r1 = Body.Word(p);
    r2 = Body.Word(p + 2);
    // BIFF8 stores columns as 16-bit words, BIFF5 as single bytes directly after the rows.
    c1 = biff8 ? Body.Word(p + 4) : Body.Byte(p + 4);
    c2 = biff8 ? Body.Word(p + 6) : Body.Byte(p + 5);
  };
  int r1, r2, c1, c2;
  if (oneArea) {
    area(biff8 ? 19 : 30, r1, r2, c1, c2);
    AddBuiltinArea(code, sheet, r1, r2, c1, c2);
    return true;
  }
  // Two areas are accepted for print titles alone, which may have a column band and a row band;
  // AddBuiltinArea tells which is which.
  if (code != 7) return false;
  area(biff8 ? 22 : 33, r1, r2, c1, c2);
  AddBuiltinArea(code, sheet, r1, r2, c1, c2);
  area(biff8 ? 33 : 54, r1, r2, c1, c2);
  AddBuiltinArea(code, sheet, r1, r2, c1, c2);
  return true;
}

void TXLSReader::AddBuiltinArea(int Code, int Sheet, int Row1, int Row2, int Col1, int Col2) {
  // An area across the full width is a band of rows, and any other title area a band of columns.
  // Rows 0 to 1 over columns 0 to 255 keep the rows and set the columns to -1, while columns 0 to
  // 2 keep the columns and set the rows to -1.
  const bool allColumns = Col1 == 0 && Col2 >= 255;
  if (Code == 7 && !allColumns) {
    FSysNames.push_back({Code, Sheet, -1, -1, Col1, Col2});
  } else if (Code == 7) {
    FSysNames.push_back({Code, Sheet, Row1, Row2, -1, -1});
  } else if (Code == 6 || Code == 13) {
    FSysNames.push_back({Code, Sheet, Row1, Row2, Col1, Col2});
  }
}

void TXLSReader::ParseCustomName(int NameID, const TXLSBlob& Blob) {
  const TXLSRecordBody body(&Blob);
  const bool biff8 = IsBiff8();
  const uint16_t options = body.Word(0);
  const uint32_t length = body.Byte(3);
  const uint32_t formulaLength = body.Word(4);
  if (length == 0 || (options & 0x20)) return;
  int sheetID = 0;
  IXLSWorkSheets& sheets = FBook.GetWorkSheets();
  if (biff8) {
    const int index = body.Word(8);
    // Index 0 leaves sheetID at 0, a name of the whole workbook. An index that finds no sheet
    // drops the name rather than widening its scope.
    if (index > 0) {
      IXLSWorksheet* sheet = sheets.Get(index);
      if (!sheet) return;
      sheetID = sheet->GetSheetID();
    }
  } else {
    const int link = static_cast<int16_t>(body.Word(6));
    // A positive BIFF5 link is a position in the EXTERNSHEET table and goes by way of the sheet's
    // name to its id. This is why the names wait until that table is complete.
    if (link > 0) sheetID = sheets.GetIDByName(Excel5ExternID2Name(link));
    if (link < 0) sheetID = -1;
  }
  uint32_t pos = 14;
  bool wide = false;
  if (biff8) wide = (body.Byte(pos++) & 1) != 0;
  const uint32_t nameBytes = length * (wide ? 2 : 1);
  // Name and formula must both lie within the body, as the formula is read right behind the name
  // with the length the record gives.
  if (!body.Has(pos, nameBytes + formulaLength)) return;
  const WideString name = body.Chars(pos, length, wide, FCodePage);
  pos += nameBytes;
  FBook.InitFormula();
  auto formula = FBook.InitFormula().GetTranslatedFormula(Blob, pos, FBiffVersion, formulaLength);
  // A formula that cannot be translated drops this one name, and the load goes on.
  if (!formula) return;
  FBook.GetCustomNames().Add(NameID, name, std::move(formula), options & 1, sheetID);
}

}  // namespace rz
