/*
 * Checks a workbook's table of sheet references through a fake book: ids come from sheet names or
 * compiled formulas, and the table is stored as BIFF records and compared byte by byte. An id is a
 * key in memory; the position a record uses comes from CreateReferredList, so the BIFF8 tests call
 * it before storing. Add-in functions take the same path, with their names held in a book entry of
 * their own.
 */
#include <gtest/gtest.h>

#include "fakebook.h"

namespace rz::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts into one run, so the expected bytes don't depend on where the list splits its
// data.
Bytes BytesOf(const TXLSBlobList& List) {
  Bytes out;
  for (size_t i = 0; i < List.Count(); ++i) {
    const TXLSBlob* part = List.Get(i);
    out.insert(out.end(), part->GetBuff(), part->GetBuff() + part->GetDataSize());
  }
  return out;
}

TEST(ExternSheet, SheetRangesAreOneEntryInAscendingOrder) {
  TFakeBook book({u"Sheet1", u"Sheet2", u"Sheet3"});
  const int32_t id = book.Extern.GetExternID(u"Sheet3", u"Sheet1");
  EXPECT_GE(id, 1);
  EXPECT_EQ(book.Extern.GetExternID(u"Sheet3", u"Sheet1"), id);
  // Both orders give one id, and the indexes come back ascending and counted from 1: Sheet3 to
  // Sheet1 is 1 to 3.
  EXPECT_EQ(book.Extern.GetExternID(u"Sheet1", u"Sheet3"), id);
  int32_t sup = -1, first = 0, last = 0;
  ASSERT_EQ(book.Extern.GetSheetIndexes(id, sup, first, last), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(book.Extern.GetExternID(u"Nope", u""), -1);
  EXPECT_NE(book.Extern.GetExternID(u"Sheet2", u""), id);
  WideString names;
  ASSERT_EQ(book.Extern.GetSheetNames(id, names), 1);
  EXPECT_EQ(names, u"Sheet1:Sheet3");
}

TEST(ExternSheet, EntriesOfDeletedSheetsAreNotWritten) {
  TFakeBook book({u"Sheet1", u"Sheet2", u"Sheet3"});
  auto f = book.Calc.GetCompiledFormula(u"Sheet3!A1", 0);
  const int32_t kept = book.Extern.GetExternID(u"Sheet1", u"");
  const int32_t gone = f->FTree->FRangeValue->FExternID;
  book.RemoveSheet(3);
  // Numbers the entries whose sheets still exist, from 1. The entry for Sheet3 gets -1, so a
  // formula using it cannot be stored.
  book.Extern.CreateReferredList();
  EXPECT_EQ(book.Extern.GetExternIndex(gone), -1);
  EXPECT_EQ(book.Extern.GetExternIndex(kept), 1);
  EXPECT_EQ(book.Extern.ReferredCount(), 1);
  std::unique_ptr<TXLSBlob> blob;
  EXPECT_EQ(book.Calc.GetStoreData(*f, 0, 0, 0, blob), -1);
  EXPECT_EQ(blob, nullptr);
  EXPECT_EQ(WideToUtf8(book.Calc.GetUnCompiledFormula(*f, 0, 0)), "=#REF!");
  // an entry made after the numbering has no place in the record either
  auto late = book.Calc.GetCompiledFormula(u"Sheet2!A1", 0);
  EXPECT_EQ(book.Calc.GetStoreData(*late, 0, 0, 0, blob), -1);
}

TEST(ExternSheet, ExternSheetRecordOfBiff8) {
  TFakeBook book({u"Sheet1", u"Sheet2"});
  book.Extern.GetExternID(u"Sheet2", u"Sheet1");
  book.Extern.CreateReferredList();
  TXLSBlobList list;
  book.Extern.StoreBiff8(list, 2);
  // Record 0x01AE holds 2 sheets and the own-book mark 1, 4. Record 0x17 holds one entry: book 0,
  // sheets 0 to 1, since sheets counted 1 to 2 in memory are written from 0.
  EXPECT_EQ(BytesOf(list), (Bytes{0xAE, 0x01, 4, 0, 2, 0, 1, 4, 0x17, 0, 8, 0, 1, 0, 0, 0, 0, 0, 1, 0}));
}

TEST(ExternSheet, AddinBookAndItsExternNames) {
  TFakeBook book({u"Sheet1"});
  auto f = book.Calc.GetCompiledFormula(u"YIELD(1;2;3;4;5;6)+EDATE(1;2)", 0);
  ASSERT_NE(f, nullptr);
  const TXLSSyntaxItem& yield = *f->FTree->GetChild(1);
  EXPECT_EQ(yield.FIntValue, xlsAddinFuncPtg);
  EXPECT_EQ(yield.GetChild(1)->FItemType, stName);
  EXPECT_EQ(yield.GetChild(1)->FIntValue, 1);
  const int32_t externID = yield.GetChild(1)->FRangeValue->FExternID;
  EXPECT_TRUE(book.Extern.IsExternIDAddonFuncs(externID));
  EXPECT_FALSE(book.Extern.IsTheSameWorkbook(externID));
  // Names in the add-in book count from 1: YIELD is 1, EDATE is 2, and an index past the end gives
  // an empty name.
  EXPECT_EQ(book.Extern.GetExtraFuncName(externID, 2), u"EDATE");
  EXPECT_EQ(book.Extern.GetExtraFuncName(externID, 3), u"");

  book.Extern.CreateReferredList();
  TXLSBlobList list;
  book.Extern.StoreBiff8(list, 1);
  // Each 0x23 body is 22 bytes: 6 zeros, the length 5, the flag 1 for two-byte characters, 10
  // bytes of name and 4 closing bytes. The sheet entry points at book 1 and has 0xFFFE for both
  // sheets.
  const Bytes expected{
      0xAE, 0x01, 4, 0, 1, 0, 1, 4,                                                    // own book
      0xAE, 0x01, 4, 0, 1, 0, 1, 0x3A,                                                 // add-in book
      0x23, 0, 22, 0, 0, 0, 0, 0, 0, 0, 5, 1, 'Y', 0, 'I', 0, 'E', 0, 'L', 0, 'D', 0, 2, 0, 0x1C, 0x17,
      0x23, 0, 22, 0, 0, 0, 0, 0, 0, 0, 5, 1, 'E', 0, 'D', 0, 'A', 0, 'T', 0, 'E', 0, 2, 0, 0x1C, 0x17,
      0x17, 0, 8, 0, 1, 0, 1, 0, 0xFE, 0xFF, 0xFE, 0xFF};
  EXPECT_EQ(BytesOf(list), expected);

  // the call is written as a variable-count call of function 255 after the name
  std::unique_ptr<TXLSBlob> blob;
  ASSERT_EQ(book.Calc.GetStoreData(*f, 0, 0, 0, blob), 1);
  EXPECT_EQ(blob->GetByte(2), 0x39);
  auto back = book.Calc.GetTranslatedFormula(*blob, 0, 0x600);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(WideToUtf8(book.Calc.GetUnCompiledFormula(*back, 0, 0)), "=YIELD(1;2;3;4;5;6)+EDATE(1;2)");
  // EDATE takes two arguments. With one it still compiles; the wrong count shows up when the
  // formula is stored.
  auto wrongCount = book.Calc.GetCompiledFormula(u"EDATE(1)", 0);
  EXPECT_EQ(book.Calc.GetStoreData(*wrongCount, 0, 0, 0, blob), -1);
}

TEST(ExternSheet, SupBooksReadFromAFile) {
  TFakeBook book({u"Sheet1"});
  TXLSBlob self;
  for (uint8_t b : {1, 0, 1, 4}) self.AddByte(b);
  TXLSBlob addin;
  for (uint8_t b : {1, 0, 1, 0x3A}) addin.AddByte(b);
  EXPECT_EQ(book.Extern.ParseSupBook(self), 0);
  EXPECT_EQ(book.Extern.ParseSupBook(addin), 1);
  book.Extern.FSupBook.ParseExternalName(u"EDATE");
  EXPECT_EQ(book.Extern.FSupBook.FAddonFuncIndex, 1);
  const int32_t id = book.Extern.AddExtern(1, 1, 0xFFFE, 0xFFFE);
  EXPECT_TRUE(book.Extern.IsExternIDAddonFuncs(id));
  int32_t sup = 0, s1 = 0, s2 = 0;
  book.Extern.GetSheetIDs(id, sup, s1, s2);
  // The 0xFFFE of the record is -1 in memory and becomes 0xFFFE again when written.
  EXPECT_EQ(s1, -1);
  ASSERT_NE(book.Extern.GetExtraFuncEntry(id, 1), nullptr);
  EXPECT_EQ(book.Extern.GetExtraFuncEntry(id, 1)->FArgsCnt, 2);
  book.Extern.CreateReferredList();
  TXLSBlobList list;
  book.Extern.StoreBiff8(list, 1);
  const Bytes out = BytesOf(list);
  EXPECT_EQ(Bytes(out.end() - 6, out.end()), (Bytes{1, 0, 0xFE, 0xFF, 0xFE, 0xFF}));

  TXLSBlob truncated;
  for (uint8_t b : Bytes{1, 0, 9, 0, 1, 'a'}) truncated.AddByte(b);
  EXPECT_EQ(book.Extern.ParseSupBook(truncated), -1);
}

TEST(ExternSheet, Biff5Records) {
  TFakeBook book({u"Sheet1", u"Лист2"});
  TXLSBlobList list;
  book.Extern.StoreBiff5(list, 1251);
  // The count 3 covers the two sheet records and the closing 1, 4. Names take one byte per
  // character in the given code page, so the second body is 2 + 5 = 7 bytes.
  EXPECT_EQ(BytesOf(list), (Bytes{0x16, 0, 2, 0, 3, 0, 0x17, 0, 8, 0, 6, 3, 'S', 'h', 'e', 'e', 't', '1',
                                  0x17, 0, 7, 0, 5, 3, 0xCB, 0xE8, 0xF1, 0xF2, '2', 0x17, 0, 2, 0, 1, 4}));
}

TEST(SupBookUrl, EncodedAndDecoded) {
  struct TCase {
    const char16_t* Path;
    const char16_t* Encoded;
  };
  // Encoded, 1 opens a path, a second 1 precedes a drive letter, 3 is a separator and 4 stands for
  // a whole parent step. The literals are split where the next letter is a hex digit, which the \x
  // escape would swallow.
  const TCase cases[] = {
      {u"C:\\Data\\..\\Book.xls", u"\x01\x01" u"CData\x03\x04" u"Book.xls"},
      {u"Book.xls", u"Book.xls"},
      {u"\\\\server\\share\\b.xls", u"\x01\x03\x03server\x03share\x03" u"b.xls"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeSupBookUrl(c.Path), c.Encoded);
    EXPECT_EQ(DecodeSupBookUrl(c.Encoded), c.Path);
  }
  EXPECT_EQ(DecodeSupBookUrl(u"\x01\x02" u"a.xls"), u"C:\\a.xls");
}

TEST(ExternSheet, RegisteredBooksSupplyFunctions) {
  TFakeBook book({u"Sheet1"});
  TXLSExternalBook tools(u"C:\\Tools\\tools.xla");
  tools.AddFunc(u"MyFunc");
  book.Extern.RegisterExternalBook(&tools);
  book.Extern.RegisterExternalBook(&tools);
  EXPECT_EQ(book.Extern.FExtraBooks.Count(), 2);
  // Lookup ignores case, while the text built from the formula keeps the registered spelling.
  EXPECT_EQ(book.Extern.GetExtraBookIndex(u"MYFUNC"), 1);
  auto f = book.Calc.GetCompiledFormula(u"myfunc(1;2;3)", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WideToUtf8(book.Calc.GetUnCompiledFormula(*f, 0, 0)), "=MyFunc(1;2;3)");
}

}  // namespace
}  // namespace rz::test
