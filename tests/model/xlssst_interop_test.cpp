// The SST records read back by an independent reader (xlrd): a minimal BIFF8
// workbook whose one sheet has a LABELSST cell per shared string.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "model/xlsblob.h"
#include "model/xlssst.h"
#include "platform/compoundfile.h"
#include "platform/streams.h"

namespace rz {
namespace {

// Puts the four-byte header, id and body length, in front of the body. The length field has 16
// bits, so a body must stay below 65536 bytes.
void Record(TXLSBlobList& out, uint16_t id, const TXLSBlob& body) {
  TXLSBlob rec(body.GetDataSize() + 4);
  rec.AddWord(id);
  rec.AddWord(static_cast<uint16_t>(body.GetDataSize()));
  rec.Add(&body);
  out.Append(rec);
}

// Starts a BIFF8 substream; kind is 0x0005 for the workbook globals and 0x0010 for a worksheet.
void Bof(TXLSBlobList& out, uint16_t kind) {
  TXLSBlob b(16);
  b.AddWord(0x0600);
  b.AddWord(kind);
  b.AddWord(0x0DBB);
  b.AddWord(0x07CC);
  b.AddLong(0);
  b.AddLong(0x06);
  Record(out, 0x0809, b);
}

void Eof(TXLSBlobList& out) { Record(out, 0x000A, TXLSBlob(0)); }

// The workbook stream; BOUNDSHEET's sheet offset is filled in once known.
std::string WorkbookStream(const TXLSStringTable& sst, uint32_t cells) {
  TXLSBlobList globals;
  Bof(globals, 0x0005);
  TXLSBlob sheetName(0);
  sheetName.AddLong(0);  // placeholder
  sheetName.AddByte(0);
  sheetName.AddByte(0);
  sheetName.AddByte(1);
  sheetName.AddByte(0);
  sheetName.AddString("S");
  // Taken before the record is appended: the current size plus the 4-byte header is where the
  // sheet offset will lie.
  const auto boundsheetAt = static_cast<uint32_t>(globals.DataSize()) + 4;
  Record(globals, 0x0085, sheetName);
  // The string index holds absolute stream positions, so the writer is told where its first record
  // will start.
  sst.AddSSTData(globals, static_cast<uint32_t>(globals.DataSize()));
  Eof(globals);
  const auto sheetAt = static_cast<uint32_t>(globals.DataSize());

  TXLSBlobList sheet;
  Bof(sheet, 0x0010);
  // The used area is given as first row and one past the last row, then the same for columns, here
  // just column 0.
  TXLSBlob dims(14);
  dims.AddLong(0);
  dims.AddLong(cells);
  dims.AddWord(0);
  dims.AddWord(1);
  dims.AddWord(0);
  Record(sheet, 0x0200, dims);
  for (uint32_t i = 0; i < cells; ++i) {
    TXLSBlob cell(10);
    cell.AddWord(static_cast<uint16_t>(i));
    cell.AddWord(0);
    cell.AddWord(0);
    // Row i refers to shared string i, so the rows read back in the order the strings were added.
    cell.AddLong(i);
    Record(sheet, 0x00FD, cell);
  }
  Eof(sheet);
  globals.AppendList(sheet);

  TMemoryStream bytes;
  globals.Write(bytes);
  std::string stream = bytes.TakeBytes();
  // Writes the offset low byte first: 0x0400 becomes 00 04 00 00.
  for (int k = 0; k < 4; ++k) stream[boundsheetAt + k] = static_cast<char>(sheetAt >> (8 * k));
  return stream;
}

// Returns one UTF-8 line per cell, or a marked text if Python exits with an error. The script
// stands inside double quotes on the shell's command line, so it must itself use only single
// quotes.
std::string RunXlrd(const std::string& path) {
  const std::string script =
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "for r in range(s.nrows): sys.stdout.buffer.write(s.cell_value(r, 0).encode('utf-8') + b'\\n')\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + path;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::string();
  std::string out;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  return pclose(pipe) == 0 ? out : "xlrd failed:\n" + out;
}

TEST(SSTInterop, XlrdReadsStringsSplitAcrossContinueRecords) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "Debian's python3 with xlrd is not installed";
  TXLSStringTable sst;
  std::mt19937 rng(11);
  std::vector<WideString> strings;
  for (int i = 0; i < 1500; ++i) {
    WideString s = Utf8ToWide("s" + std::to_string(i) + " ");
    // Every 97th string has at least 9000 extra characters, or 18000 bytes, and so cannot fit in
    // one record. Cyrillic letters among the Latin ones need 16-bit characters.
    const size_t extra = i % 97 == 0 ? 9000 + rng() % 3000 : rng() % 60;
    for (size_t k = 0; k < extra; ++k) s += static_cast<char16_t>(k % 3 ? u'a' + k % 26 : 0x0410 + k % 32);
    strings.push_back(s);
    // The number in front makes each text distinct, so slots come out as 1, 2, 3 without gaps.
    EXPECT_EQ(sst.Add(s), i + 1);
  }
  sst.InitExtIndex();
  TCompoundFile doc = TCompoundFile::CreateInMemory();
  const std::string stream = WorkbookStream(sst, static_cast<uint32_t>(strings.size()));
  doc.Root().CreateStream(u"Workbook")->Write(stream.data(), static_cast<int64_t>(stream.size()));
  doc.Commit();
  char path[] = "/tmp/rz-sst-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const auto& image = doc.Bytes();
  ASSERT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(fd);
  const std::string got = RunXlrd(path);
  // Removed before the comparison, because a failing ASSERT_EQ leaves the test at once.
  unlink(path);
  std::string want;
  for (const WideString& s : strings) want += WideToUtf8(s) + "\n";
  ASSERT_EQ(got.size(), want.size()) << got.substr(0, 400);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long texts.
  EXPECT_TRUE(got == want);
}

}  // namespace
}  // namespace rz
