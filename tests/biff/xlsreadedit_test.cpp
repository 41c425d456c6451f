// A loaded workbook edited alongside the workbook it was saved from.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "biffcrypt.h"
#include "biffwalk.h"
#include "model/xlsrange.h"
#include "model/xlsrangeedit.h"
#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"
#include "platform/compoundfile.h"
#include "platform/streams.h"
#include "xlsreadtest.h"

namespace rz {
namespace {

// A book built through ranges, saved, and loaded back (plain and
// RC4-encrypted) must behave as the built one under the same edits: the
// reader's direct cell setters, shared-string slots and pooled cell blocks
// leave the cells, the string counts and the next save as the value rules
// leave them.
class XLSReadEditTest : public testing::TestWithParam<int> {
 protected:
  // The corners are inclusive and count from 1: the edits below pass 16384 as the last column and
  // 1048576 as the last row to cover whole rows and columns.
  static IXLSRange Area(IXLSWorksheet& s, int r1, int c1, int r2, int c2) { return FGetRowColRange(s, r1, c1, r2, c2); }

  // The content depends on nothing but the loop counters, so each call fills an equal book. The
  // test relies on this: one filled book is saved to bytes and others are compared with what those
  // bytes load as.
  static void Fill(TXLSWorkbook& book) {
    IXLSWorksheet& first = *book.GetWorkSheets().Add();
    IXLSWorksheet& second = *book.GetWorkSheets().Add();
    // Rows filled left to right, texts from a small pool so that most cells share one.
    for (int r = 1; r <= 300; ++r) {
      for (int c = 1; c <= 12; ++c) {
        // One number picks the kind of value. Cell (1, 1) has k = 10 and gets the number 5, (1, 2)
        // has k = 13 and gets "text 13", (2, 3) has k = 23 and gets a two-line text, and (2, 5)
        // has k = 29 and gets the text with a leading apostrophe.
        const int k = r * 7 + c * 3;
        Variant v;
        if (k % 5 == 0) v = Variant(k * 0.5);
        else if (k % 23 == 0) v = Variant(u"two\nlines " + Utf8ToWide(std::to_string(k % 4)));
        else if (k % 29 == 0) v = Variant(u"'=kept as text");
        else v = Variant(u"text " + Utf8ToWide(std::to_string(k % 37)));
        Area(first, r, c, r, c)->SetValue(v);
      }
    }
    // Widths of their own, so that copies and moves carry widths that a save keeps.
    for (int c = 0; c < 16; ++c) first.GetColumnInfoList().SetWidth(c, 10.0f + static_cast<float>(c));
    // These texts also occur on the first sheet, so deleting that sheet must drop its uses of the
    // shared strings and keep the ones held here.
    for (int r = 1; r <= 40; ++r) Area(second, r, 2, r, 2)->SetValue(Variant(u"text " + Utf8ToWide(std::to_string(r % 37))));
  }

  // RC4FilePass fills the key as well as returning the record body, so the cipher can only be made
  // after it. The stream name follows the format under test.
  static std::vector<uint8_t> Encrypted(const std::vector<uint8_t>& plain) {
    TMD5Digest key;
    auto records = test::InsertFilePass(test::Unframe(plain), test::RC4FilePass(u"pw", key));
    test::TRC4Cipher cipher(key);
    const std::vector<uint8_t> stream = test::EncryptRecords(records, cipher);
    auto doc = TCompoundFile::CreateInMemory();
    doc.Root().CreateStream(GetParam() == xlBiff5Format ? u"Book" : u"Workbook")
        ->Write(stream.data(), static_cast<int64_t>(stream.size()));
    doc.Commit();
    return doc.Bytes();
  }

  static void Load(TXLSWorkbook& book, const std::string& file, const WideString& password = {}) {
    TMemoryStream in(file);
    ASSERT_EQ(book.Open(in, password), 1);
  }

  // Taking the difference both ways makes a failure print just the lines that differ. The string
  // table counts are compared separately because the dump doesn't contain them: a use that was not
  // released would leave every line equal.
  static void ExpectSame(TXLSWorkbook& built, TXLSWorkbook& loaded, const std::string& what) {
    const std::set<std::string> a = test::DumpBook(built), b = test::DumpBook(loaded);
    std::vector<std::string> onlyBuilt, onlyLoaded;
    std::ranges::set_difference(a, b, std::back_inserter(onlyBuilt));
    std::ranges::set_difference(b, a, std::back_inserter(onlyLoaded));
    EXPECT_EQ(onlyBuilt, std::vector<std::string>()) << what;
    EXPECT_EQ(onlyLoaded, std::vector<std::string>()) << what;
    EXPECT_EQ(built.GetStringTable().TotalCount(), loaded.GetStringTable().TotalCount()) << what;
    EXPECT_EQ(built.GetStringTable().UniqueCount(), loaded.GetStringTable().UniqueCount()) << what;
  }
};

TEST_P(XLSReadEditTest, LoadedBookEditsAsTheBookItWasSavedFrom) {
  const int format = GetParam();
  const auto sheet = [](TXLSWorkbook& b) -> IXLSWorksheet& { return *b.GetWorkSheets().Get(1); };
  // The edits add up: each works on the cells that the ones before it left. The move overlaps its
  // own source, going from row 150, column 1 to row 151, column 3. Deleting the first sheet has to
  // stay last, since the other edits look up sheet 1 anew each time.
  const std::pair<const char*, std::function<void(TXLSWorkbook&)>> edits[] = {
      {"rows inserted", [&](TXLSWorkbook& b) { Area(sheet(b), 4, 1, 6, 16384)->Insert(); }},
      {"a column deleted", [&](TXLSWorkbook& b) { Area(sheet(b), 1, 3, 1048576, 3)->Delete(); }},
      {"texts overwritten", [&](TXLSWorkbook& b) { Area(sheet(b), 2, 2, 40, 5)->SetValue(Variant(u"text 3")); }},
      {"numbers over texts", [&](TXLSWorkbook& b) { Area(sheet(b), 50, 1, 60, 11)->SetValue(Variant(2.5)); }},
      {"contents cleared", [&](TXLSWorkbook& b) { Area(sheet(b), 70, 1, 90, 8)->ClearContents(); }},
      {"cells deleted up", [&](TXLSWorkbook& b) { Area(sheet(b), 100, 2, 120, 4)->Delete(Variant(xlShiftUp)); }},
      {"cells inserted right", [&](TXLSWorkbook& b) { Area(sheet(b), 130, 1, 140, 2)->Insert(Variant(xlShiftToRight)); }},
      {"a copy", [&](TXLSWorkbook& b) { Area(sheet(b), 1, 1, 30, 12)->Copy(Area(sheet(b), 200, 5, 200, 5)); }},
      {"a move", [&](TXLSWorkbook& b) { Area(sheet(b), 150, 1, 190, 12)->Move(Area(sheet(b), 151, 3, 151, 3)); }},
      {"rows deleted", [&](TXLSWorkbook& b) { Area(sheet(b), 10, 1, 200, 16384)->Delete(); }},
      {"the first sheet deleted", [&](TXLSWorkbook& b) { b.GetWorkSheets().Delete(1); }},
  };
  // The pointer returned by the lambda lives until the full expression ends, so the book still
  // exists while it is being saved.
  const std::string plain = test::SaveToBytes(*[&] {
    IXLSWorkBook b = MakeXLS<TXLSWorkbook>();
    Fill(*b);
    return b;
  }(), format);
  const std::vector<uint8_t> crypt = Encrypted(test::BookStream(plain, format));
  for (const bool encrypted : {false, true}) {
    // Each round needs a new pair, because the edits change both books.
    IXLSWorkBook built = MakeXLS<TXLSWorkbook>(), loaded = MakeXLS<TXLSWorkbook>();
    Fill(*built);
    if (encrypted) {
      Load(*loaded, std::string(crypt.begin(), crypt.end()), u"pw");
    } else {
      Load(*loaded, plain);
    }
    const std::string tag = encrypted ? "encrypted: " : "plain: ";
    ExpectSame(*built, *loaded, tag + "as loaded");
    for (const auto& [what, edit] : edits) {
      edit(*built);
      edit(*loaded);
      ExpectSame(*built, *loaded, tag + what);
    }
    // A second save and load shows differences in what the writer makes of the two edited books,
    // even where their dumps in memory agree.
    IXLSWorkBook builtAgain = MakeXLS<TXLSWorkbook>(), loadedAgain = MakeXLS<TXLSWorkbook>();
    Load(*builtAgain, test::SaveToBytes(*built, format));
    Load(*loadedAgain, test::SaveToBytes(*loaded, format));
    ExpectSame(*builtAgain, *loadedAgain, tag + "saved again");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, XLSReadEditTest, testing::Values(xlBiff5Format, xlBiff8Format));

}  // namespace
}  // namespace rz
