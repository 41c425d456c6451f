/*
 * Compares the binary token form of formulas with exact bytes, in both directions and for two file
 * formats. Written compiles text and stores its tokens, and Read turns tokens back into text, so
 * feeding one to the other checks a round trip. Both work on one workbook, whose calculator keeps
 * the file format and mode last set and whose Extern list numbers the sheets that references name.
 * The later tests cover offset references, array constants, array formulas and damaged input.
 */
#include <gtest/gtest.h>

#include <random>

#include "fakebook.h"

namespace rz::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const TXLSBlob& B) { return Bytes(B.GetBuff(), B.GetBuff() + B.GetDataSize()); }

std::unique_ptr<TXLSBlob> BlobOf(const Bytes& Data) {
  auto b = std::make_unique<TXLSBlob>();
  for (uint8_t byte : Data) b->AddByte(byte);
  return b;
}

class Tokens : public ::testing::Test {
 protected:
  void SetUp() override { Book.Extern.CreateReferredList(); }

  // Tokens of a formula text written for the cell Row, Col; empty when the
  // write fails.
  Bytes Written(const WideString& Text, int32_t Row = 0, int32_t Col = 0, bool Biff5 = false) {
    // The format stays set on Calc between calls, so each call chooses it anew: 1 for BIFF5, 2 for
    // BIFF8.
    Book.Calc.SetFileFormat(Biff5 ? 1 : 2);
    auto f = Book.Calc.GetCompiledFormula(Text, 0);
    EXPECT_NE(f, nullptr) << WideToUtf8(Text);
    // Runs after compiling, so that a sheet named in the formula is already entered when the list
    // is numbered, and before storing, which writes that number.
    Book.Extern.CreateReferredList();
    std::unique_ptr<TXLSBlob> blob;
    // The column comes before the row here, while GetUnCompiledFormula takes the row first.
    if (!f || Book.Calc.GetStoreData(*f, 0, Col, Row, blob) != 1) return {};
    EXPECT_NE(blob, nullptr);
    return BytesOf(*blob);
  }
  // The text of tokens (with their size word) read for the cell Row, Col.
  std::string Read(const Bytes& Data, int32_t Version = 0x600, int32_t Row = 0, int32_t Col = 0) {
    auto f = Book.Calc.GetTranslatedFormula(*BlobOf(Data), 0, Version);
    return f ? WideToUtf8(Book.Calc.GetUnCompiledFormula(*f, Row, Col)) : "<not read>";
  }

  TFakeBook Book{{u"Sheet1", u"Sheet2"}};
};

TEST_F(Tokens, SumOfAnAreaInBiff8) {
  // The leading word counts the bytes after it: 9 for the area and 4 for the call make 13. 0xC0 in
  // the high byte of a column marks row and column as relative; $B$3 below has 0 there.
  EXPECT_EQ(Written(u"SUM(A1:A3)"),
            (Bytes{13, 0, 0x25, 0, 0, 2, 0, 0, 0xC0, 0, 0xC0, 0x42, 1, 4, 0}));
  EXPECT_EQ(Written(u"PI()"), (Bytes{3, 0, 0x41, 0x13, 0}));
  // ROUND with one argument compiles, but its fixed count of two is checked on writing, so nothing
  // is stored.
  EXPECT_EQ(Written(u"ROUND(A1)"), Bytes{});
  EXPECT_EQ(Written(u"$B$3"), (Bytes{5, 0, 0x44, 2, 0, 1, 0}));
}

TEST_F(Tokens, GridLimitsOfTheFile) {
  // A:A holds its rows absolute and its columns relative.
  EXPECT_EQ(Written(u"SUM(A:A)"), (Bytes{13, 0, 0x25, 0, 0, 0xFF, 0xFF, 0, 0x40, 0, 0x40, 0x42, 1, 4, 0}));
  // A single cell outside the file's grid cannot be written: row 70000 exceeds 65536, IW is column
  // 257 of 256, and row 20000 exceeds the 16384 rows of BIFF5. An area that starts inside is still
  // written, as 2 size bytes and a 9-byte token.
  EXPECT_EQ(Written(u"A70000"), Bytes{});
  EXPECT_EQ(Written(u"IW1"), Bytes{});
  EXPECT_EQ(Written(u"A1:A70000").size(), 11u);
  EXPECT_EQ(Written(u"A20000", 0, 0, true), Bytes{});
  // A whole column read back from the file is a whole column of the model.
  EXPECT_EQ(Read(Written(u"SUM(A:A)")), "=SUM(A:A)");
  EXPECT_EQ(Read(Written(u"SUM(1:2)")), "=SUM(1:2)");
  EXPECT_EQ(Read(Written(u"SUM(C:D)", 0, 0, true), 0x500), "=SUM(C:D)");
}

TEST_F(Tokens, StringsOfBothForms) {
  EXPECT_EQ(Written(u"\"ab\""), (Bytes{7, 0, 0x17, 2, 1, 'a', 0, 'b', 0}));
  EXPECT_EQ(Written(u"\"ab\"", 0, 0, true), (Bytes{4, 0, 0x17, 2, 'a', 'b'}));
  // 255 characters are the most that the one-byte count can hold. The 300 below are therefore
  // split into 255 and 45, with the joining token 0x08 last because operands precede their
  // operator.
  EXPECT_EQ(Written(u"\"" + std::u16string(255, u'x') + u"\"").size(), 2u + 3u + 510u);
  // a longer constant becomes a concatenation of pieces with the same value
  const std::u16string long300 = std::u16string(255, u'x') + std::u16string(45, u'y');
  const Bytes pieces = Written(u"\"" + long300 + u"\"");
  EXPECT_EQ(pieces.size(), 2u + (3u + 510u) + (3u + 90u) + 1u);
  EXPECT_EQ(pieces.back(), 0x08);
  auto back = Book.Calc.GetTranslatedFormula(*BlobOf(pieces), 0, 0x600);
  ASSERT_NE(back, nullptr);
  Variant v;
  ASSERT_EQ(Book.Calc.GetValue(1, *back, 0, v, 0, 0), 1);
  EXPECT_EQ(VarToStr(v), long300);
  EXPECT_EQ(Read({6, 0, 0x17, 3, 0, 'a', 0, 'b'}), "=\"a\"");  // 8-bit, zero kept then cut by nothing
}

TEST_F(Tokens, DecodingOfTokensOtherWritersUse) {
  struct TCase {
    Bytes Data;
    const char* Text;
  };
  // Tokens are in postfix order, and a formula is accepted when exactly one operand remains. So
  // #DIV/0! followed by 2 is refused, while adding 0x0B joins them into a comparison. In the
  // CHOOSE case the count of 1 is followed by two offset words, so that token takes 8 bytes in
  // all: 3+8+3+4+4 = 22.
  const TCase cases[] = {
      // attribute sum after a single reference
      {{9, 0, 0x24, 0, 0, 0, 0xC0, 0x19, 0x10, 0, 0}, "=SUM(A1)"},
      // missing argument
      {{17, 0, 0x24, 0, 0, 0, 0xC0, 0x16, 0x1E, 1, 0, 0x42, 3, 1, 0, 0x19, 0x08, 0, 0}, "=IF(A1;;1)"},
      // error constant and integer
      {{5, 0, 0x1C, 7, 0x1E, 2, 0}, "<not read>"},
      {{6, 0, 0x1C, 7, 0x1E, 2, 0, 0x0B}, "=#DIV/0!=2"},
      // range and intersection operators
      {{11, 0, 0x24, 0, 0, 0, 0xC0, 0x24, 1, 0, 1, 0xC0, 0x11}, "=A1:B2"},
      {{11, 0, 0x24, 0, 0, 0, 0xC0, 0x24, 1, 0, 1, 0xC0, 0x0F}, "=A1 B2"},
      {{11, 0, 0x24, 0, 0, 0, 0xC0, 0x24, 1, 0, 1, 0xC0, 0x10}, "=(A1;B2)"},
      // memory tokens before the sub-expression
      {{16, 0, 0x26, 0, 0, 0, 0, 9, 0, 0x25, 0, 0, 2, 0, 0, 0xC0, 0, 0xC0}, "=A1:A3"},
      {{16, 0, 0x29, 9, 0, 0x25, 0, 0, 2, 0, 0, 0xC0, 0, 0xC0, 0x42, 1, 4, 0}, "=SUM(A1:A3)"},
      // the choose jump table is skipped
      {{22, 0, 0x1E, 1, 0, 0x19, 0x04, 1, 0, 4, 0, 8, 0, 0x1E, 5, 0, 0x19, 0x08, 3, 0, 0x42, 2, 100, 0},
       "=CHOOSE(1;5)"},
      // deleted references
      {{5, 0, 0x2A, 0, 0, 0, 0}, "=#REF!"},
      // a function number not in the table, fixed count
      {{3, 0, 0x21, 0xFE, 0}, "<not read>"},
      // too few operands, trailing operand, unknown token
      {{1, 0, 0x03}, "<not read>"},
      {{6, 0, 0x1E, 1, 0, 0x1E, 2, 0}, "<not read>"},
      {{1, 0, 0x18}, "<not read>"},
      {{4, 0, 0x01, 0, 0, 0}, "<not read>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.Data), c.Text);
}

TEST_F(Tokens, MissingArgumentsAndErrorsAreWrittenBack) {
  for (const char16_t* text : {u"IF(A1;;1)", u"#N/A+1", u"IF(ISNA(A1);#VALUE!;A1)"}) {
    const Bytes data = Written(text);
    ASSERT_FALSE(data.empty()) << WideToUtf8(text);
    EXPECT_EQ(Read(data), "=" + WideToUtf8(text));
  }
}

TEST_F(Tokens, ThreeDimensionalReferencesNeedNumberedEntries) {
  auto f = Book.Calc.GetCompiledFormula(u"Sheet2!B1+1", 0);
  Book.Extern.CreateReferredList();
  std::unique_ptr<TXLSBlob> blob;
  ASSERT_EQ(Book.Calc.GetStoreData(*f, 0, 0, 0, blob), 1);
  // 7 bytes for the reference, 9 for the number 1 as a double and 1 for the addition make 17. The
  // two zero bytes after 0x5A are the number of the sheet entry.
  EXPECT_EQ(BytesOf(*blob), (Bytes{17, 0, 0x5A, 0, 0, 0, 0, 1, 0xC0, 0x1F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x03}));
}

TEST_F(Tokens, Biff5ThreeDimensionalHeads) {
  Book.Extern.GetExternID(u"Sheet2", u"");
  // BIFF5 spells the sheets out in the token: after the eight zero bytes come first and last
  // sheet, both 1 for Sheet2 counted from 0. The relative flags sit in the row word here, which
  // leaves it 14 bits, and the column is one byte.
  EXPECT_EQ(Written(u"Sheet2!B1", 0, 0, true),
            (Bytes{18, 0, 0x5A, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0xC0, 1}));
  // another workbook (positive index) does not decode
  EXPECT_EQ(Read({18, 0, 0x5A, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0xC0, 1}, 0x500), "<not read>");
  EXPECT_EQ(Read(Written(u"Sheet2!B1:C4*2", 0, 0, true), 0x500), "=Sheet2!B1:C4*2");
}

TEST_F(Tokens, OffsetFormsInModeBAndA) {
  // B1 relative to the owning cell, as a conditional format holds it: offsets
  // (-1 row, +1 column).
  const Bytes offsetToken{5, 0, 0x4C, 0xFF, 0xFF, 0x01, 0xC0};
  auto f = Book.Calc.GetTranslatedFormula(*BlobOf(offsetToken), 0, 0x600);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->FTree->FRangeValue->FRelative);
  EXPECT_EQ(f->FTree->FRangeValue->FFirstRow, -1);
  std::unique_ptr<TXLSBlob> blob;
  // Mode B writes the stored offsets unchanged. Mode A resolves them for the owning cell: at row
  // 10, column 3 the offsets -1 and +1 give row 9, column 4, which prints as E10.
  Book.Calc.SetMode(u'B');
  ASSERT_EQ(Book.Calc.GetStoreData(*f, 0, 0, 0, blob), 1);
  EXPECT_EQ(BytesOf(*blob), offsetToken);
  Book.Calc.SetMode(u'A');
  ASSERT_EQ(Book.Calc.GetStoreData(*f, 0, 3, 10, blob), 1);
  EXPECT_EQ(BytesOf(*blob), (Bytes{5, 0, 0x44, 9, 0, 4, 0xC0}));
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(*f, 10, 3)), "=E10");
  // installed in its cell, the reference holds positions and moves with inserts
  auto installed = f->GetCopyForCell(10, 3, 2);
  EXPECT_FALSE(installed->FTree->FRangeValue->FRelative);
  // Two rows inserted from the top turn E10 into E12. Rendering for cell 0, 0 no longer matters,
  // since the copy holds positions.
  auto moved = installed->GetCopy(0, 0, XLSMaxRow, XLSMaxCol, 2, 0);
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(*moved, 0, 0)), "=E12");
}

// The size word of 8 covers just the token; the values follow outside it. The bytes 2, 1, 0 mean 3
// columns and 2 rows, then each value has a type byte and 8 more bytes, except the string, which
// has its own length.
TEST_F(Tokens, ArrayConstantsCarryTheirValues) {
  // {1,"a",TRUE;2,#N/A,<empty>} in BIFF8: token, then counts less 1 and values.
  Bytes data{8, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0};
  auto number = [&](double v) {
    data.push_back(1);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    data.insert(data.end(), p, p + 8);
  };
  number(1);
  data.insert(data.end(), {2, 1, 0, 1, 'a', 0});
  data.insert(data.end(), {4, 1, 0, 0, 0, 0, 0, 0, 0});
  number(2);
  data.insert(data.end(), {16, 42, 0, 0, 0, 0, 0, 0, 0});
  data.insert(data.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0});
  auto f = Book.Calc.GetTranslatedFormula(*BlobOf(data), 0, 0x600);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->FExtData, nullptr);
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(*f, 0, 0)), "={1,\"a\",TRUE;2,#N/A,}");
  std::unique_ptr<TXLSBlob> blob;
  Book.Calc.SetFileFormat(2);
  ASSERT_EQ(Book.Calc.GetStoreDataExt(*f, ocValue, 0, 0, 0, blob), 1);
  EXPECT_EQ(BytesOf(*blob), data);
  Book.Calc.SetFileFormat(1);
  ASSERT_EQ(Book.Calc.GetStoreDataExt(*f, ocValue, 0, 0, 0, blob), 1);
  const Bytes biff5 = BytesOf(*blob);
  // BIFF5 holds the counts themselves, 3 and 2, where BIFF8 holds them less 1.
  EXPECT_EQ(Bytes(biff5.begin() + 10, biff5.begin() + 13), (Bytes{3, 2, 0}));
  auto back = Book.Calc.GetTranslatedFormula(*blob, 0, 0x500);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(*back, 0, 0)), "={1,\"a\",TRUE;2,#N/A,}");
  // values that do not parse leave the formula without them, and such a
  // formula is not written
  Bytes cut(data.begin(), data.begin() + 16);
  auto partial = Book.Calc.GetTranslatedFormula(*BlobOf(cut), 0, 0x600);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->FExtData, nullptr);
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(*partial, 0, 0)), "={0}");
  EXPECT_EQ(Book.Calc.GetStoreDataExt(*partial, ocValue, 0, 0, 0, blob), -1);
}

TEST_F(Tokens, ArrayFormulaRecords) {
  auto root = Book.Calc.GetCompiledFormula(u"SUM(A1:A3*B1:B3)", 0);
  auto array = std::make_unique<TXLSArrayFormula>();
  array->FFirstRow = 4;
  array->FLastRow = 5;
  array->FFirstCol = array->FLastCol = 2;
  array->FRootRow = 4;
  array->FRootCol = 2;
  array->FIsRootFormula = true;
  // The root formula owns the array description, which points back with a plain pointer, so root
  // must outlive its use.
  array->FRootFormula = root.get();
  root->SetArrayFormula(std::move(array));
  std::unique_ptr<TXLSBlob> blob;
  ASSERT_EQ(Book.Calc.GetStoreData(*root, 0, 2, 4, blob), 1);
  // The cell itself stores only a 5-byte pointer to the root at row 4, column 2. The real tokens
  // are in the array record, after 12 fixed bytes and a size word, hence body[14] below.
  EXPECT_EQ(BytesOf(*blob), (Bytes{5, 0, 1, 4, 0, 2, 0}));
  ASSERT_EQ(Book.Calc.GetArrayFormulaData(*root, 0, blob), 1);
  const Bytes body = BytesOf(*blob);
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 12), (Bytes{4, 0, 5, 0, 2, 2, 2, 0, 0, 0, 0, 0}));
  // the areas inside the sum are written in the array class
  EXPECT_EQ(body[14], 0x65);
  EXPECT_EQ(WideToUtf8(Book.Calc.GetUnCompiledFormula(*root, 0, 0)), "{=SUM(A1:A3*B1:B3)}");
  Variant v;
  EXPECT_EQ(Book.Calc.GetValue(1, *root, 0, v, 4, 2), xlsCalcNotImplemented);
}

TEST_F(Tokens, MalformedTokensNeverCrash) {
  const Bytes valid = Written(u"IF(SUM(A1:B2;Sheet2!C3)>1;\"yes\";-B2%)");
  ASSERT_FALSE(valid.empty());
  // Each proper prefix must be refused, including those too short for the size word.
  for (size_t n = 0; n < valid.size(); ++n) {
    Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(Book.Calc.GetTranslatedFormula(*BlobOf(cut), 0, 0x600), nullptr) << n;
  }
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    Bytes noise(2 + random() % 40);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    // The size word claims up to two bytes less than the payload. With a payload of 0 or 1 bytes
    // the subtraction can wrap to 254 or 255, which covers sizes beyond the data. The fixed seed
    // makes a failure repeatable.
    noise[0] = static_cast<uint8_t>(noise.size() - 2 - random() % 3);
    noise[1] = 0;
    for (int32_t version : {0x500, 0x600}) {
      auto f = Book.Calc.GetTranslatedFormula(*BlobOf(noise), 0, version);
      if (f) Book.Calc.GetUnCompiledFormula(*f, 0, 0);
    }
  }
}

}  // namespace
}  // namespace rz::test
