// The must-show formulas written as tokens into a small BIFF8 workbook, which
// LibreOffice opens, recalculates and saves again; the values it computed are
// read back with an independent reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "mustshow.h"
#include "platform/codepages.h"
#include "platform/compoundfile.h"

namespace rz::test {
namespace {

namespace fs = std::filesystem;

// Puts each must-show formula that is not tied to a cell of its own into column K of the fake
// book, writes the book as a BIFF stream and stores that in a compound file. Recalculated passes
// the file to LibreOffice and returns the computed values by row, and the test compares them with
// the expected ones. The writer builds the sheets first and the globals around them, because the
// globals hold the sheets' offsets. The suite runs once for BIFF8 and once for BIFF5, each in its
// own folder.
constexpr int32_t kFirstRow = 10;  // formulas go to column K from row 11 on
constexpr int32_t kColumn = 10;

void Record(TXLSBlobList& List, uint16_t ID, const TXLSBlob& Body) { AppendRecord(List, ID, Body); }

void Bof(TXLSBlobList& List, uint16_t Kind, bool Biff5) {
  TXLSBlob b;
  b.AddWord(Biff5 ? 0x0500 : 0x0600);
  b.AddWord(Kind);
  b.AddWord(0x0DBB);
  b.AddWord(0x07CC);
  // BIFF8 has two more long fields, so its body is 16 bytes against 8 in BIFF5.
  if (!Biff5) {
    b.AddLong(0);
    b.AddLong(0x0006);
  }
  Record(List, 0x0809, b);
}

// A name or sheet name: BIFF8 with an option byte and UTF-16, BIFF5 8-bit.
void AddName(TXLSBlob& B, const WideString& Text, bool Biff5) {
  if (Biff5) {
    B.AddString(WideToCodePage(Text, 1252));
  } else {
    // The option byte 1 marks 16-bit characters. The length is not written here: callers put it
    // into an earlier byte, and in a name record other fields lie between the two.
    B.AddByte(1);
    B.AddWideString(Text);
  }
}

void Word(TXLSBlobList& List, uint16_t ID, uint16_t Value) {
  TXLSBlob b;
  b.AddWord(Value);
  Record(List, ID, b);
}

std::vector<uint8_t> BytesOf(const TXLSBlobList& List) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < List.Count(); ++i)
    out.insert(out.end(), List.Get(i)->GetBuff(), List.Get(i)->GetBuff() + List.Get(i)->GetDataSize());
  return out;
}

// A BIFF8 or BIFF5 workbook stream of the book's sheets, cells and names.
class TBiffWriter {
 public:
  TBiffWriter(TFakeBook& Book, bool Biff5) : B(Book), FBiff5(Biff5) {}

  std::vector<uint8_t> Stream() {
    // The format must be set before any tokens are written, since it decides their layout, and the
    // list of referred sheets is started anew before formulas are stored against it.
    B.Calc.SetFileFormat(FBiff5 ? 1 : 2);
    B.Extern.CreateReferredList();
    std::vector<std::vector<uint8_t>> sheets;
    for (int32_t s = 1; s <= static_cast<int32_t>(B.FSheets.size()); ++s) sheets.push_back(Sheet(s));
    // A first pass with zero offsets measures the globals, the second writes the real ones. This
    // works because an offset takes 4 bytes whatever its value, and both passes must come out
    // equally long. With globals of 500 bytes and sheets of 300 and 200, the offsets are 500 and
    // 800.
    std::vector<uint8_t> globals = Globals(std::vector<uint32_t>(sheets.size(), 0));
    std::vector<uint32_t> offsets;
    uint32_t at = static_cast<uint32_t>(globals.size());
    for (const auto& sheet : sheets) {
      offsets.push_back(at);
      at += static_cast<uint32_t>(sheet.size());
    }
    globals = Globals(offsets);
    for (const auto& sheet : sheets) globals.insert(globals.end(), sheet.begin(), sheet.end());
    return globals;
  }

 private:
  std::vector<uint8_t> Globals(const std::vector<uint32_t>& Offsets) {
    TXLSBlobList list;
    Bof(list, 0x0005, FBiff5);
    Word(list, 0x0042, FBiff5 ? 1252 : 1200);
    if (FBiff5) B.Extern.StoreBiff5(list, 1252);
    else B.Extern.StoreBiff8(list, static_cast<int32_t>(B.FSheets.size()));
    for (const auto& name : B.Names()) Name(list, name);
    for (size_t i = 0; i < Offsets.size(); ++i) {
      TXLSBlob sheet;
      sheet.AddLong(Offsets[i]);
      sheet.AddByte(0);
      sheet.AddByte(0);
      // One byte holds the length, so a sheet name can have at most 255 characters.
      sheet.AddByte(static_cast<uint8_t>(B.FSheets[i].size()));
      AddName(sheet, B.FSheets[i], FBiff5);
      Record(list, 0x0085, sheet);
    }
    Record(list, 0x000A, TXLSBlob());
    return BytesOf(list);
  }

  void Name(TXLSBlobList& List, const TFakeBook::TName& N) {
    std::unique_ptr<TXLSBlob> tokens;
    // ASSERT_EQ returns from the function it stands in, which must therefore return void. On a
    // failure this name is left out and the stream is still finished.
    ASSERT_EQ(B.Calc.GetStoreDataExt(*N.Formula, ocReference, 0, 0, 0, tokens), 1);
    TXLSBlob body;
    body.AddWord(0);
    body.AddByte(0);
    body.AddByte(static_cast<uint8_t>(N.Text.size()));
    // The token blob starts with its own 2-byte length. A name record wants that length here,
    // ahead of the text, so the blob's first two bytes are skipped below: a blob of 9 bytes gives
    // 7.
    body.AddWord(static_cast<uint16_t>(tokens->GetDataSize() - 2));
    body.AddWord(0);
    body.AddWord(0);
    body.AddLong(0);
    AddName(body, N.Text, FBiff5);
    body.CopyData(*tokens, 2, tokens->GetDataSize() - 2);
    Record(List, 0x0018, body);
  }

  std::vector<uint8_t> Sheet(int32_t Index) {
    TXLSBlobList list;
    Bof(list, 0x0010, FBiff5);
    TXLSBlob dimensions;
    // Row bounds are 2 bytes wide in BIFF5 and 4 in BIFF8. The upper bounds are one past the last
    // row and column.
    if (FBiff5) {
      dimensions.AddWord(0);
      dimensions.AddWord(16384);
    } else {
      dimensions.AddLong(0);
      dimensions.AddLong(65536);
    }
    dimensions.AddWord(0);
    dimensions.AddWord(256);
    dimensions.AddWord(0);
    Record(list, 0x0200, dimensions);
    B.ForEachCell([&](int32_t s, int32_t r, int32_t c, const Variant& v, const TXLSCompiledFormula* f) {
      // The visit covers the cells of the whole book, so those of other sheets are passed over.
      if (s != Index) return;
      TXLSBlob cell;
      cell.AddWord(static_cast<uint16_t>(r));
      cell.AddWord(static_cast<uint16_t>(c));
      cell.AddWord(15);
      if (!f) {
        // A constant that is not numeric gets no record, so LibreOffice finds that cell empty.
        if (!v.IsNumeric()) return;
        cell.AddDouble(v.AsDouble());
        Record(list, 0x0203, cell);
        return;
      }
      std::unique_ptr<TXLSBlob> tokens;
      // The column comes before the row in this call, unlike in the book's own methods.
      ASSERT_EQ(B.Calc.GetStoreData(*f, TFakeBook::SheetIDOfIndex(s), c, r, tokens), 1) << r;
      cell.AddDouble(-12345);  // a stale result: only a recalculation replaces it
      cell.AddWord(0x0003);    // recalculate always and on load
      cell.AddLong(0);
      // Here the blob goes in whole, because a formula record has the length directly before the
      // tokens.
      cell.Add(tokens.get());
      Record(list, 0x0006, cell);
    });
    Record(list, 0x000A, TXLSBlob());
    return BytesOf(list);
  }

  TFakeBook& B;
  bool FBiff5;
};

struct TComputed {
  std::string Kind;  // "n" number, "b" Boolean, "s" text, "e" error
  std::string Text;
};

// Runs LibreOffice on the .xls and reads column K of the first sheet of its
// .xlsx with openpyxl; empty when either tool is missing or fails.
std::map<int32_t, TComputed> Recalculated(const fs::path& Xls) {
  const std::string xlsx = Xls.stem().string() + ".xlsx";
  const fs::path dir = Xls.parent_path();
  // HOME and the profile point into the test's folder, so the run neither touches the user's
  // settings nor meets an office that is already open. After 120 seconds timeout ends it with a
  // nonzero status, which gives an empty result.
  const std::string convert = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                              "' timeout 120 soffice --headless --norestore -env:UserInstallation=file://" +
                              dir.string() + "/profile --convert-to xlsx '" + Xls.filename().string() +
                              "' >/dev/null 2>&1";
  if (std::system(convert.c_str()) != 0) return {};
  const fs::path script = dir / "read.py";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts. In the script bool is tested before int, because a Python bool is also
  // an int, and repr prints a float with enough digits to read back the same value.
  std::ofstream(script) << "import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]\n"
                           "for row in ws.iter_rows(min_col=11, max_col=11):\n"
                           "    c = row[0]\n"
                           "    v = c.value\n"
                           "    if v is None: continue\n"
                           "    k = 'b' if isinstance(v, bool) else 'n' if isinstance(v, (int, float)) else "
                           "('e' if str(v).startswith('#') else 's')\n"
                           "    print(c.row, k, repr(float(v)) if k == 'n' else v, sep='\\t')\n";
  const fs::path out = dir / "values.txt";
  const std::string read = "/usr/bin/python3 '" + script.string() + "' '" + (dir / xlsx).string() + "' > '" +
                           out.string() + "' 2>/dev/null";
  if (std::system(read.c_str()) != 0) return {};
  std::map<int32_t, TComputed> values;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int32_t row = 0;
    TComputed v;
    fields >> row >> v.Kind;
    // Drops just the tab after the kind, so spaces at the start of a text survive. The line "11,
    // n, 3.0", with tabs between, is stored under row 10 with kind n and text 3.0.
    fields.get();
    std::getline(fields, v.Text);
    values[row - 1] = v;
  }
  return values;
}

class FormulaInterop : public ::testing::TestWithParam<bool> {};

TEST_P(FormulaInterop, LibreOfficeRecalculatesTheMustShowFormulas) {
  const bool biff5 = GetParam();
  if (std::system("command -v soffice >/dev/null 2>&1") != 0 || !fs::exists("/usr/bin/python3"))
    GTEST_SKIP() << "LibreOffice or Debian's Python is not installed";
  TFakeBook book(Sheets());
  Fill(book);
  const auto& rows = MustShowRows();
  std::map<int32_t, const TRow*> placed;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TRow& row = rows[i];
    if (row.InCell) continue;
    // The row follows the index in the table, not the count of placed formulas, so skipped rows
    // leave gaps. Index 3 goes to row 13, which LibreOffice shows as K14.
    const int32_t r = kFirstRow + static_cast<int32_t>(i);
    auto f = book.Calc.GetCompiledFormula(row.Text, TFakeBook::SheetIDOfIndex(1));
    ASSERT_NE(f, nullptr);
    // Rows with a copy offset test how references move when a formula is copied, which the text
    // alone cannot express.
    if (row.CopyRows || row.CopyCols) f = f->GetCopy(row.CopyRows, row.CopyCols);
    // The formula 0 is a placeholder that creates the cell and widens the used range. The compiled
    // formula then replaces it, because SetFormula takes text and a shifted copy exists just as an
    // object.
    ASSERT_TRUE(book.SetFormula(1, r, kColumn, u"0"));
    *book.FormulaAt(1, r, kColumn) = std::move(*f);
    placed[r] = &row;
  }
  const fs::path dir = fs::temp_directory_path() /
                      ("rz-formula-interop-" + std::to_string(::getpid()) + (biff5 ? "-biff5" : "-biff8"));
  fs::create_directories(dir);
  {
    // The inner block ends the document's life after Commit, before LibreOffice opens the file.
    TCompoundFile doc = TCompoundFile::CreateFile(Utf8ToWide((dir / "book.xls").string()));
    const std::vector<uint8_t> stream = TBiffWriter(book, biff5).Stream();
    // Readers find the workbook by stream name: Book in BIFF5, Workbook in BIFF8.
    doc.Root().CreateStream(biff5 ? u"Book" : u"Workbook")->Write(stream.data(), static_cast<int64_t>(stream.size()));
    doc.Commit();
  }
  const std::map<int32_t, TComputed> values = Recalculated(dir / "book.xls");
  // Both programs were found above, so an empty map here is a failure and not a reason to skip.
  ASSERT_FALSE(values.empty()) << "LibreOffice produced nothing";
  for (const auto& [r, row] : placed) {
    // LibreOffice compares TRUE with a number as 1; the spreadsheet
    // application, which the engine follows, orders Booleans above numbers.
    if (std::u16string_view(row->Text) == u"1<2<3") continue;
    SCOPED_TRACE(WideToUtf8(row->Text));
    auto it = values.find(r);
    ASSERT_NE(it, values.end());
    const TComputed& got = it->second;
    const Variant& want = row->Expected.Value;
    // Any code but 1 expects an error cell; which error it is, is not compared.
    if (row->Expected.Code != 1) {
      EXPECT_EQ(got.Kind, "e") << got.Text;
    } else if (want.IsString()) {
      EXPECT_EQ(got.Text, WideToUtf8(VarToStr(want)));
    } else if (want.IsBoolean()) {
      // written as a Boolean, or as 1 or 0 in a Boolean format
      const std::string text = got.Kind == "n" ? (std::stod(got.Text) != 0 ? "True" : "False") : got.Text;
      // The script prints Booleans the Python way, hence the capital letters.
      EXPECT_EQ(text, want.AsBoolean() ? "True" : "False");
    } else {
      ASSERT_EQ(got.Kind, "n") << got.Text;
      const double v = std::stod(got.Text);
      // The tolerance is relative: an expected 100 allows a difference of 1e-12. For an expected 0
      // the tiny constant is all that is left.
      EXPECT_NEAR(v, want.AsDouble(), std::fabs(want.AsDouble()) * 1e-14 + 1e-300);
    }
  }
  // After a failure the folder stays, with the .xls, the converted file and the values for
  // inspection.
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Biff, FormulaInterop, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Biff5" : "Biff8"; });

}  // namespace
}  // namespace rz::test
