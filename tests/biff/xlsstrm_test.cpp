/*
 * Checks the record reader on compound documents and bare record streams, most of them built in
 * memory: how it opens them, splits them into records, decrypts the bodies and reports failures.
 * One list of plain records feeds most tests, which frame it, wrap it in a document or encrypt it
 * behind a FILEPASS, read it back and compare. A shared read loop calls the reader in a loader's
 * order: header, body, then the check of a FILEPASS seen one record earlier. A result of 1 means
 * success throughout.
 */
#include "biff/xlsstrm.h"

#include <gtest/gtest.h>

#include <functional>

#include "../platform/tooltest.h"
#include "biffcrypt.h"

namespace rz {
namespace {

using test::TRecord;

// Byte i is seed + 13 * i cut to 8 bits, so Bytes(3, 1) gives 1, 14, 27. The pattern repeats after
// 256 bytes.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

// The version word 0x0600 stands at offset 0 and the type at offset 2; the other bytes stay zero.
// The default type is that of the workbook's leading BOF, and 0x0010 is used for a sheet.
std::vector<uint8_t> BofBody(uint16_t type = 0x0005) {
  std::vector<uint8_t> b(16);
  test::Put16(b, 0, 0x0600);
  test::Put16(b, 2, type);
  return b;
}

// The small second stream gives a test something to open after the workbook stream has been
// closed. The document must be committed before its bytes are taken.
std::vector<uint8_t> Document(const std::u16string& streamName, const std::vector<uint8_t>& stream) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  root.CreateStream(streamName)->Write(stream.data(), static_cast<int64_t>(stream.size()));
  root.CreateStream(u"Ctls")->Write("x", 1);
  doc.Commit();
  return doc.Bytes();
}

TMemoryStream MemoryOf(const std::vector<uint8_t>& bytes) {
  return TMemoryStream(std::string(bytes.begin(), bytes.end()));
}

// Reads every record, checking FILEPASS as a loader does (after the next
// record has been read); stops at the first failure.
struct TReadResult {
  std::vector<TRecord> Records;
  // Stays 1 when the records run out, becomes -1 when a body can't be read, and otherwise holds
  // the code of a failed password check.
  int Result = 1;
};
TReadResult ReadAllRecords(TXLSReadStream& rs) {
  TReadResult out;
  uint16_t id, size;
  bool filePassPending = false;
  std::unique_ptr<TXLSBlob> pendingBody;
  while (rs.ReadHeader(id, size) == 1) {
    std::unique_ptr<TXLSBlob> body;
    if (rs.ReadBody(size, body) != 1) {
      out.Result = -1;
      return out;
    }
    // The check runs after the next body has been read but before that record is stored. If it
    // fails, the list therefore ends with the FILEPASS record itself.
    if (filePassPending) {
      out.Result = rs.ParseFilePass(*pendingBody);
      if (out.Result != 1) return out;
      filePassPending = false;
    }
    out.Records.push_back({id, body ? std::vector<uint8_t>(body->GetBuff(), body->GetBuff() + body->GetDataSize())
                                    : std::vector<uint8_t>{}});
    // The body is moved only after its bytes were copied into the list above.
    if (id == test::kFilePass && body) filePassPending = true, pendingBody = std::move(body);
  }
  // Covers a FILEPASS with no record behind it.
  if (filePassPending) out.Result = rs.ParseFilePass(*pendingBody);
  return out;
}

// The sizes are chosen to reach different paths: bodies longer than 1024 bytes, over which RC4
// changes its key, an odd-sized short body, and empty records, which have no body object. BOF
// comes first because a bare stream is accepted only if it starts with one.
const std::vector<TRecord> kPlainRecords = {
    {test::kBOF, BofBody()},
    {0x00E1, {0xB0, 0x04}},  // INTERFACEHDR
    {0x00C1, {0, 0}},        // MMS
    {test::kBoundSheet, {0x10, 0x20, 0x30, 0x00, 0, 0, 5, 'S', 'h', 'e', 'e', 't'}},
    {0x0042, {0xE4, 0x04}},    // CODEPAGE
    {0x00FC, Bytes(3000, 1)},  // spans 1024-byte blocks
    {0x0194, Bytes(20, 2)},    // USREXCL, in the clear wherever it stands
    {0x003C, Bytes(8224, 3)},
    {0x0000, {}},
    {test::kEOF, {}},
    {test::kBOF, BofBody(0x0010)},  // a sheet's BOF, in the clear
    {0x0203, Bytes(14, 4)},
    {test::kEOF, {}},
};

// Works on a copy, leaving the shared list as the expected result. The default position is right
// behind the first BOF; position 3 puts the record after MMS and before the sheet entry.
std::vector<TRecord> WithFilePass(std::vector<uint8_t> filePass, size_t at = 1) {
  std::vector<TRecord> records = kPlainRecords;
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), {test::kFilePass, std::move(filePass)});
  return records;
}

TEST(XLSReadStream, OpensTheWorkbookStreamByAnyCase) {
  const auto stream = test::Frame(kPlainRecords);
  for (const char16_t* name : {u"Workbook", u"Book", u"WORKBOOK", u"workbook", u"BOOK"}) {
    auto source = MemoryOf(Document(name, stream));
    TXLSReadStream rs;
    ASSERT_EQ(rs.Open(source), 1) << WideToUtf8(name);
    EXPECT_TRUE(rs.GetStorage());
    const auto got = ReadAllRecords(rs);
    EXPECT_EQ(got.Result, 1);
    ASSERT_EQ(got.Records.size(), kPlainRecords.size());
    for (size_t i = 0; i < got.Records.size(); ++i) EXPECT_EQ(got.Records[i].Body, kPlainRecords[i].Body) << i;
    // The position counts framed bytes, headers included, so at the end it equals the stream's
    // length.
    EXPECT_EQ(rs.GetStreamPos(), stream.size());
    // Closing the stream resets the position but leaves the storage usable, which the next checks
    // show; only CloseStorage gives it up.
    EXPECT_EQ(rs.CloseStream(), 1);
    EXPECT_EQ(rs.GetStreamPos(), 0u);
    EXPECT_NE(rs.GetStorage().OpenStream(u"Ctls"), nullptr) << "the storage stays open for the kept streams";
    EXPECT_EQ(rs.CloseStorage(), 1);
    EXPECT_FALSE(rs.GetStorage());
  }
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is made unsigned before the shift, since a byte promotes to a signed int and a
  // value of 0x80 or more would reach the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Stores the low byte first, the reverse of Get32: 0x11223344 becomes 44 33 22 11.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A workbook stream whose first two sectors trade places in the file, so
// that it no longer lies in one piece: a reader must follow its chain.
TEST(XLSReadStream, ReadsAWorkbookStreamInPieces) {
  // Two bodies alone take 3000 + 8224 = 11224 bytes. That is above the 4096-byte limit of the mini
  // stream, so the stream lies in ordinary sectors chained through the FAT.
  const auto stream = test::Frame(kPlainRecords);
  auto doc = Document(u"Workbook", stream);
  // 512-byte sectors, one FAT sector, the directory's entries in its first sector.
  auto sector = [](uint32_t s) { return 512 * (size_t{s} + 1); };
  // The header fills the first 512 bytes, so sector 0 starts at 512 and sector 1 at 1024. The
  // header's field at 76 gives the FAT's sector and the one at 48 the directory's.
  const size_t fat = sector(Get32(doc, 76));
  size_t entry = sector(Get32(doc, 48));
  while (doc[entry] != 'W' && entry % 512 < 384) entry += 128;
  ASSERT_EQ(doc[entry], 'W');
  // The field at 116 of a directory entry holds the first sector of its stream.
  const uint32_t first = Get32(doc, entry + 116), second = first + 1, third = first + 2;
  // The edit below assumes that the first three sectors follow each other, so the chain is checked
  // before anything is moved.
  ASSERT_EQ(Get32(doc, fat + 4 * first), second);
  ASSERT_EQ(Get32(doc, fat + 4 * second), third);
  std::swap_ranges(doc.begin() + static_cast<std::ptrdiff_t>(sector(first)),
                   doc.begin() + static_cast<std::ptrdiff_t>(sector(second)),
                   doc.begin() + static_cast<std::ptrdiff_t>(sector(second)));
  // After the contents are swapped, the chain has to run second, first, third to give the same
  // bytes. If the stream began at sector 4, it is now read as 5, 4, 6 and onwards as before.
  Put32(doc, entry + 116, second);
  Put32(doc, fat + 4 * second, first);
  Put32(doc, fat + 4 * first, third);
  auto source = MemoryOf(doc);
  TXLSReadStream rs;
  ASSERT_EQ(rs.Open(source), 1);
  const auto got = ReadAllRecords(rs);
  ASSERT_EQ(got.Records.size(), kPlainRecords.size());
  for (size_t i = 0; i < got.Records.size(); ++i) EXPECT_EQ(got.Records[i].Body, kPlainRecords[i].Body) << i;
  EXPECT_EQ(rs.GetStreamPos(), stream.size());
}

TEST(XLSReadStream, OpeningResults) {
  const auto records = test::Frame(kPlainRecords);
  // Makes a bare stream of a single BOF with a zeroed body of the given size.
  auto bareBof = [](uint16_t size) { return test::Frame({{test::kBOF, std::vector<uint8_t>(size)}}); };
  auto damaged = Document(u"Workbook", records);
  damaged[48] = 0x77;  // directory sector past the end
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
  };
  // The BOF sizes probe both edges of the accepted range: 4 and 30 bytes open as a bare stream, 3
  // and 31 don't. The two-byte input holds the BOF id but no size field.
  const Case cases[] = {
      {"compound document without a workbook stream", Document(u"Data", records), -3},
      {"bare record stream", records, 1},
      {"bare stream with a BOF of 4 bytes", bareBof(4), 1},
      {"bare stream with a BOF of 30 bytes", bareBof(30), 1},
      {"bare stream with a BOF of 31 bytes", bareBof(31), -3},
      {"bare stream with a BOF of 3 bytes", bareBof(3), -3},
      {"bare stream not starting with BOF", test::Frame({{0x0042, {1, 2}}}), -3},
      {"too short for a header", {0x09, 0x08}, -3},
      {"empty", {}, -3},
      {"damaged compound document", damaged, -3},
  };
  for (const auto& c : cases) {
    auto source = MemoryOf(c.bytes);
    // The source is moved off its start on purpose, so that opening succeeds only if the reader
    // goes back to the beginning itself.
    source.Seek(1, TSeekOrigin::soBeginning);
    TXLSReadStream rs;
    EXPECT_EQ(rs.Open(source), c.result) << c.what;
    if (c.result == 1) {
      // A bare stream has no compound document around it, hence no storage.
      EXPECT_FALSE(rs.GetStorage());
      uint16_t id = 0, size = 0;
      EXPECT_EQ(rs.ReadHeader(id, size), 1) << c.what;
      EXPECT_EQ(id, test::kBOF) << "read from the start: " << c.what;
    }
  }
}

TEST(XLSReadStream, OpensFilesAndLeavesTheCallersStreamAlone) {
  test::TTempDir dir;
  const auto stream = test::Frame(kPlainRecords);
  test::WriteFileBytes(dir / "doc.xls", Document(u"Workbook", stream));
  test::WriteFileBytes(dir / "bare.xls", stream);
  for (const char* name : {"doc.xls", "bare.xls"}) {
    TXLSReadStream rs;
    ASSERT_EQ(rs.Open(Utf8ToWide(dir / name)), 1) << name;
    EXPECT_EQ(ReadAllRecords(rs).Records.size(), kPlainRecords.size()) << name;
  }
  TXLSReadStream missing;
  EXPECT_EQ(missing.Open(Utf8ToWide(dir / "none.xls")), -3);
  TXLSReadStream nothing;
  EXPECT_EQ(nothing.Open(WideString()), -3);

  auto source = MemoryOf(Document(u"Workbook", stream));
  // An offset other than 0 makes the reset seen below the reader's doing.
  source.Seek(77, TSeekOrigin::soBeginning);
  {
    TXLSReadStream rs;
    ASSERT_EQ(rs.Open(source), 1);
    EXPECT_EQ(source.GetPosition(), 0) << "set back to its start";
  }
  // The reader has gone out of scope by now, so this shows that it didn't take the caller's stream
  // with it.
  EXPECT_EQ(source.GetSize(), static_cast<int64_t>(Document(u"Workbook", stream).size())) << "still usable";
}

TEST(XLSReadStream, HeadersBodiesAndTheEnd) {
  auto bytes = test::Frame({{0x0042, {1, 2}}, {0x0000, {}}, {0x0203, Bytes(10, 1)}});
  // The cut follows the framing, so the last header still announces 10 bytes while only 7 are
  // left.
  bytes.resize(bytes.size() - 3);  // the last body is cut short
  // Puts a BOF with a 4-byte body in front, because a bare stream without one would not open.
  bytes.insert(bytes.begin(), {0x09, 0x08, 4, 0, 0, 6, 5, 0});
  auto source = MemoryOf(bytes);
  TXLSReadStream rs;
  ASSERT_EQ(rs.Open(source), 1);
  uint16_t id, size;
  std::unique_ptr<TXLSBlob> body;
  ASSERT_EQ(rs.ReadHeader(id, size), 1);
  EXPECT_EQ(rs.ReadBody(size, body), 1);
  ASSERT_EQ(rs.ReadHeader(id, size), 1);
  EXPECT_EQ(id, 0x0042);
  ASSERT_EQ(rs.ReadBody(size, body), 1);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetDataSize(), 2u);
  // Words are read low byte first, so the bytes 1, 2 give 0x0201.
  EXPECT_EQ(body->GetWord(0), 0x0201);
  ASSERT_EQ(rs.ReadHeader(id, size), 1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(rs.ReadBody(size, body), 1);
  EXPECT_EQ(body, nullptr) << "no body for size 0";
  ASSERT_EQ(rs.ReadHeader(id, size), 1);
  // A body that is cut short fails as a whole and hands out no partial data.
  EXPECT_EQ(rs.ReadBody(size, body), -1);
  EXPECT_EQ(body, nullptr);
  // The end of the data has its own code, 100, and the short body has been consumed by then: the
  // position equals the full length.
  EXPECT_EQ(rs.ReadHeader(id, size), 100);
  EXPECT_EQ(rs.GetStreamPos(), bytes.size());
}

TEST(XLSReadStream, OpenStorageFromBlob) {
  const auto doc = Document(u"Workbook", test::Frame(kPlainRecords));
  TXLSBlob blob(static_cast<uint32_t>(doc.size()));
  blob.CopyMem(doc.data(), 0, 0, static_cast<uint32_t>(doc.size()));
  TXLSReadStream rs;
  ASSERT_EQ(rs.OpenStorageFromBlob(blob), 1);
  EXPECT_NE(rs.GetStorage().OpenStream(u"workbook"), nullptr);
  TXLSBlob junk(10);
  junk.FillByte(0, 10, 7);
  junk.SetDataSize(10);
  TXLSReadStream bad;
  // Bytes that are no compound document give -2 here, and no storage is left behind.
  EXPECT_EQ(bad.OpenStorageFromBlob(junk), -2);
  EXPECT_FALSE(bad.GetStorage());
}

// The key is an output of RC4FilePass, so the order of the calls matters: the cipher must not be
// made from an unfilled key.
std::vector<uint8_t> RC4Stream(const std::u16string& password, size_t filePassAt = 1) {
  TMD5Digest key;
  auto filePass = test::RC4FilePass(password, key);
  test::TRC4Cipher cipher(key);
  return test::EncryptRecords(WithFilePass(filePass, filePassAt), cipher);
}

std::vector<uint8_t> XorStream(const std::u16string& password, bool biff8) {
  uint8_t xorKey[16];
  auto filePass = test::XorFilePass(password, 0x9A4E, biff8, xorKey);
  test::TXorCipher cipher(xorKey);
  return test::EncryptRecords(WithFilePass(filePass), cipher);
}

// Decrypted records equal the plain ones, FILEPASS aside.
void ExpectPlainRecords(const TReadResult& got, const char* what) {
  ASSERT_EQ(got.Result, 1) << what;
  std::vector<TRecord> records;
  for (const auto& r : got.Records)
    if (r.Id != test::kFilePass) records.push_back(r);
  // FILEPASS was filtered out above, so the counts must now match before the lists are compared by
  // index.
  ASSERT_EQ(records.size(), kPlainRecords.size()) << what;
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Id, kPlainRecords[i].Id) << what << " record " << i;
    EXPECT_EQ(records[i].Body, kPlainRecords[i].Body) << what << " record " << i;
  }
}

TEST(XLSReadStream, DecryptsWithTheRightPassword) {
  // 26 letters and 5 digits make 31 characters, the longest password that is accepted; the next
  // test shows 32 being refused.
  const std::u16string long31 = u"abcdefghijklmnopqrstuvwxyz01234";
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    std::u16string password;
  };
  // A workbook encrypted with the default password opens even when the caller gives none or a
  // different one.
  const Case cases[] = {
      {"RC4", RC4Stream(u"secret"), u"secret"},
      {"RC4, default password, none given", RC4Stream(kXLSDefaultPassword), u""},
      {"RC4, default password, another given", RC4Stream(kXLSDefaultPassword), u"other"},
      {"RC4, 16 characters", RC4Stream(u"0123456789abcdef"), u"0123456789abcdef"},
      {"RC4, 31 characters", RC4Stream(long31), long31},
      {"RC4, Cyrillic", RC4Stream(u"\u043f\u0430\u0440\u043e\u043b\u044c"), u"\u043f\u0430\u0440\u043e\u043b\u044c"},
      {"RC4, FILEPASS after other records", RC4Stream(u"pw", 3), u"pw"},
      {"XOR BIFF8", XorStream(u"secret", true), u"secret"},
      {"XOR BIFF5", XorStream(u"secret", false), u"secret"},
      {"XOR default password", XorStream(kXLSDefaultPassword, true), u""},
  };
  for (const auto& c : cases) {
    // Each stream is read bare and inside a compound document, as decryption must not depend on
    // the container.
    for (bool inDocument : {false, true}) {
      auto source = MemoryOf(inDocument ? Document(u"Workbook", c.stream) : c.stream);
      TXLSReadStream rs(c.password);
      ASSERT_EQ(rs.Open(source), 1) << c.what;
      ExpectPlainRecords(ReadAllRecords(rs), c.what);
      EXPECT_TRUE(rs.IsEncrypted()) << c.what;
    }
  }
}

TEST(XLSReadStream, PasswordCheckResults) {
  TMD5Digest key;
  auto rc4 = [&](uint16_t major, uint16_t minor) { return test::RC4FilePass(u"secret", key, major, minor); };
  // Takes the body by value, so shortening it leaves the caller's copy as it was.
  auto cut = [](std::vector<uint8_t> b, size_t n) { return b.resize(n), b; };
  uint8_t xorKey[16];
  const auto xor8 = test::XorFilePass(u"secret", 0x1234, true, xorKey);
  struct Case {
    const char* what;
    std::vector<uint8_t> filePass;
    std::u16string password;
    int result;
  };
  // Of the RC4 versions tried, only 1.1 is supported. A wrong password, a missing one and one that
  // is too long each have their own code, and a body too short for its type is reported as such
  // even when the password is right.
  const Case cases[] = {
      {"RC4 right", rc4(1, 1), u"secret", 1},
      {"RC4 wrong", rc4(1, 1), u"Secret", xlsErrWrongPassword},
      {"RC4 none given", rc4(1, 1), u"", xlsErrPasswordRequired},
      {"RC4 32 characters", rc4(1, 1), std::u16string(32, u'x'), xlsErrPasswordTooLong},
      {"RC4 CryptoAPI 2.2", rc4(2, 2), u"secret", xlsErrUnknownEncryption},
      {"RC4 CryptoAPI 4.2", rc4(4, 2), u"secret", xlsErrUnknownEncryption},
      {"RC4 cut short", cut(rc4(1, 1), 40), u"secret", xlsErrFilePassTooShort},
      {"unknown type", {2, 0, 1, 0, 1, 0, 0}, u"secret", xlsErrUnknownEncryption},
      {"one byte", {1}, u"secret", xlsErrFilePassTooShort},
      {"empty", {}, u"secret", xlsErrFilePassTooShort},
      {"XOR right", xor8, u"secret", 1},
      {"XOR wrong", xor8, u"secreT", xlsErrWrongPassword},
      {"XOR none given", xor8, u"", xlsErrPasswordRequired},
      {"XOR of 5 bytes", cut(xor8, 5), u"secret", xlsErrFilePassTooShort},
  };
  for (const auto& c : cases) {
    // The record body is handed over directly, without opening a stream, so these results come
    // from the check alone.
    TXLSReadStream rs(c.password);
    TXLSBlob body(static_cast<uint32_t>(c.filePass.size()));
    if (!c.filePass.empty()) body.CopyMem(c.filePass.data(), 0, 0, static_cast<uint32_t>(c.filePass.size()));
    EXPECT_EQ(rs.ParseFilePass(body), c.result) << c.what;
    // Encryption is switched on only by a check that succeeds; after a failure the reader still
    // counts as unencrypted.
    EXPECT_EQ(rs.IsEncrypted(), c.result == 1) << c.what;
  }
}

// A FILEPASS that fails stops the load with its code before any body is
// decrypted; one read and checked by the stream answers ParseFilePass.
TEST(XLSReadStream, FailedFilePassStopsTheLoad) {
  for (const auto& [password, result] :
       std::vector<std::pair<std::u16string, int>>{{u"wrong", xlsErrWrongPassword}, {u"", xlsErrPasswordRequired}}) {
    auto source = MemoryOf(RC4Stream(u"secret"));
    TXLSReadStream rs(password);
    ASSERT_EQ(rs.Open(source), 1);
    // FILEPASS is the second record, so the load stops with the password code once the third has
    // been read.
    EXPECT_EQ(ReadAllRecords(rs).Result, result);
    EXPECT_FALSE(rs.IsEncrypted());
  }
}

}  // namespace
}  // namespace rz
