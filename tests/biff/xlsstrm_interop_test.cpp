// The record stream against workbooks made by other programs: LibreOffice
// (plain, BIFF5 and password-protected), gsf, msoffcrypto-tool and gnumeric.
#include <gtest/gtest.h>

#include "../platform/tooltest.h"
#include "biff/xlsstrm.h"
#include "biffcrypt.h"

namespace rz {
namespace {

using test::RunTool;
using test::TRecord;

// This interpreter must be able to import uno, olefile and msoffcrypto, which the scripts and
// commands below use.
const char kPython[] = "/usr/bin/python3";

// Makes a two-sheet workbook in LibreOffice through its Python bridge and
// stores it as BIFF8, encrypted when a password is given.
const char kMakeWorkbook[] = R"(
import os, subprocess, sys, tempfile, time
import uno
from com.sun.star.beans import PropertyValue

def pv(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p

out, password = sys.argv[1], sys.argv[2]
profile = tempfile.mkdtemp()
pipe = "rz%d" % os.getpid()
proc = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--invisible",
                         "--norestore", "--nologo", "--nodefault", "--accept=pipe,name=%s;urp;" % pipe],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for attempt in range(600):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            time.sleep(0.1)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (pv("Hidden", True),))
    sheet = doc.Sheets.getByIndex(0)
    for r in range(400):
        sheet.getCellByPosition(0, r).setString("row %d text" % r)
        sheet.getCellByPosition(1, r).setValue(r * 1.5)
    doc.Sheets.insertNewByName("Second", 1)
    doc.Sheets.getByIndex(1).getCellByPosition(0, 0).setString("second sheet")
    args = [pv("FilterName", "MS Excel 97"), pv("Overwrite", True)]
    if password:
        args.append(pv("Password", password))
    doc.storeToURL(uno.systemPathToFileUrl(out), tuple(args))
    doc.close(True)
    try:
        desktop.terminate()
    except Exception:
        pass
    proc.wait(timeout=60)
finally:
    if proc.poll() is None:
        proc.kill()
    subprocess.run(["rm", "-rf", profile])
)";

// Reads until a header can't be read or a step fails. The result is 1 when the records simply ran
// out, otherwise the code of the failing body read or password check; the records collected up to
// then are returned either way.
std::vector<TRecord> ReadRecords(TXLSReadStream& rs, int& result) {
  std::vector<TRecord> records;
  uint16_t id, size;
  std::unique_ptr<TXLSBlob> filePass;
  result = 1;
  while (result == 1 && rs.ReadHeader(id, size) == 1) {
    std::unique_ptr<TXLSBlob> body;
    result = rs.ReadBody(size, body);
    if (result != 1) break;
    // As a loader does: FILEPASS is handled after the next record is read.
    if (filePass) result = rs.ParseFilePass(*filePass), filePass.reset();
    // A record of size 0 has no body object and is kept as an empty vector.
    std::vector<uint8_t> bytes;
    if (body) bytes.assign(body->GetBuff(), body->GetBuff() + body->GetDataSize());
    // The bytes are copied out above before the body is moved away here, so FILEPASS itself still
    // appears among the records.
    if (id == test::kFilePass && body) filePass = std::move(body);
    records.push_back({id, std::move(bytes)});
  }
  // A FILEPASS that is the last record has no successor to trigger its check in the loop, so it is
  // checked here.
  if (result == 1 && filePass) result = rs.ParseFilePass(*filePass);
  return records;
}

// The result carries the code from Open if that fails, and otherwise the one from reading the
// records.
std::vector<TRecord> ReadFileRecords(const std::string& path, const std::u16string& password, int& result) {
  TXLSReadStream rs(password);
  result = rs.Open(Utf8ToWide(path));
  if (result != 1) return {};
  return ReadRecords(rs, result);
}

// Takes the raw stream straight from the compound document, without the record reader, so an
// encrypted stream comes back still encrypted. A missing stream gives an empty vector.
std::vector<uint8_t> WorkbookStream(const std::string& path, const char16_t* name) {
  auto doc = TCompoundFile::OpenFile(Utf8ToWide(path));
  auto s = doc.Root().OpenStream(name);
  if (!s) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(s->GetSize()));
  s->ReadBuffer(bytes.data(), s->GetSize());
  return bytes;
}

void WriteDocument(const std::string& path, const char16_t* name, const std::vector<uint8_t>& stream) {
  auto doc = TCompoundFile::CreateFile(Utf8ToWide(path));
  TCFStorage root = doc.Root();
  root.CreateStream(name)->Write(stream.data(), static_cast<int64_t>(stream.size()));
  doc.Commit();
}

// Workbooks made by other programs, once per test program and on first use:
// plain.xls and secret.xls (password "secret") by LibreOffice, biff5.xls
// (BIFF5, which LibreOffice no longer writes) by gnumeric from plain.xls.
class XLSReadStreamInterop : public ::testing::Test {
 protected:
  // The directory is shared by all tests of the suite, which lets a workbook made for one test
  // serve the later ones. It is removed only after the last test.
  static void SetUpTestSuite() { Dir = new test::TTempDir; }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  // The file on disk is the cache: an existing path is returned at once. Asking for biff5.xls
  // first makes plain.xls through the nested call and then converts it. If a tool fails, the
  // expectation is recorded and the path is still returned, so the caller goes on to fail at
  // opening it.
  static std::string Fixture(const std::string& file) {
    const std::string path = *Dir / file;
    if (std::filesystem::exists(path)) return path;
    test::TToolResult made;
    if (file == "biff5.xls")
      made = RunTool({"/usr/bin/ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", Fixture("plain.xls"), path});
    else
      made = RunTool({kPython, "-c", kMakeWorkbook, path, file == "secret.xls" ? "secret" : ""}, *Dir / "lo-err.txt");
    EXPECT_EQ(made.Status, 0) << "could not make " << file;
    return path;
  }
  static test::TTempDir* Dir;
};
test::TTempDir* XLSReadStreamInterop::Dir = nullptr;

TEST_F(XLSReadStreamInterop, ReadsLibreOfficeWorkbooksAsOlefileSeesThem) {
  // The BIFF5 workbook keeps its records in a stream named Book, the BIFF8 one in Workbook.
  for (const auto& [file, name] : {std::pair{"plain.xls", "Workbook"}, std::pair{"biff5.xls", "Book"}}) {
    int result = 0;
    const auto records = ReadFileRecords(Fixture(file), u"", result);
    ASSERT_EQ(result, 1) << file;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().Id, test::kBOF);
    EXPECT_EQ(records.back().Id, test::kEOF);
    // The script writes the stream as olefile extracts it, and Unframe splits it into records, so
    // neither our compound file code nor our record reader takes part in the expected side.
    const std::string extracted = *Dir / (std::string(file) + ".stream");
    const auto dump =
        RunTool({kPython, "-c",
                 "import sys, olefile\n"
                 "open(sys.argv[2], 'wb').write(olefile.OleFileIO(sys.argv[1]).openstream(sys.argv[3]).read())",
                 Fixture(file), extracted, name});
    ASSERT_EQ(dump.Status, 0);
    const auto theirs = test::Unframe(test::ReadFileBytes(extracted));
    // The counts must agree before the loop, which indexes both lists by the same position.
    ASSERT_EQ(records.size(), theirs.size()) << file;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].Id, theirs[i].Id) << file << " " << i;
      EXPECT_EQ(records[i].Body, theirs[i].Body) << file << " " << i;
    }
  }
}

TEST_F(XLSReadStreamInterop, OpensStreamsNamedBookOrWorkbookInAnyCaseMadeByGsf) {
  const auto stream = WorkbookStream(Fixture("plain.xls"), u"Workbook");
  ASSERT_FALSE(stream.empty());
  int expected = 0;
  const auto plain = ReadFileRecords(Fixture("plain.xls"), u"", expected);
  for (const char* name : {"Book", "WORKBOOK", "workbook"}) {
    // The packed file carries the name that its stream should get, so each spelling has a folder
    // of its own, for example gsf-Book/Book packed into gsf-Book/made.xls.
    const std::string folder = *Dir / (std::string("gsf-") + name);
    std::filesystem::create_directories(folder);
    test::WriteFileBytes(folder + "/" + name, stream);
    const std::string file = folder + "/made.xls";
    ASSERT_EQ(RunTool({"/usr/bin/gsf", "createole", file, folder + "/" + name}).Status, 0) << name;
    int result = 0;
    const auto records = ReadFileRecords(file, u"", result);
    EXPECT_EQ(result, 1) << name;
    // The stream bytes are the same for each name, so the record count must match that of the
    // LibreOffice file.
    EXPECT_EQ(records.size(), plain.size()) << name;
  }
}

TEST_F(XLSReadStreamInterop, DecryptsLibreOfficeRC4AsMsoffcryptoDoes) {
  const std::string decrypted = *Dir / "decrypted.xls";
  ASSERT_EQ(RunTool({kPython, "-m", "msoffcrypto", "-p", "secret", Fixture("secret.xls"), decrypted}).Status, 0);
  int result = 0;
  const auto ours = ReadFileRecords(Fixture("secret.xls"), u"secret", result);
  ASSERT_EQ(result, 1);
  // The other tool's output is a compound document with a plain stream, so splitting it into
  // records is enough to compare bodies with ours.
  const auto theirs = test::Unframe(WorkbookStream(decrypted, u"Workbook"));
  ASSERT_EQ(ours.size(), theirs.size());
  size_t compared = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i].Id == test::kFilePass) continue;  // blanked by the other tool
    EXPECT_EQ(ours[i].Id, theirs[i].Id) << i;
    EXPECT_EQ(ours[i].Body, theirs[i].Body) << "record " << i << " id " << ours[i].Id;
    ++compared;
  }
  // Guards against a comparison that passes because hardly any records were left to compare.
  EXPECT_GT(compared, 50u);

  // The first password differs from the right one only in the case of a letter and must count as
  // wrong. An empty one means none was given, which has its own code.
  for (const auto& [password, code] :
       {std::pair{u"Secret", xlsErrWrongPassword}, std::pair{u"", xlsErrPasswordRequired}}) {
    ReadFileRecords(Fixture("secret.xls"), password, result);
    EXPECT_EQ(result, code);
  }
}

// LibreOffice reads its own workbook stream back out of a compound
// document that we wrote, to the same text as from its own file.
TEST_F(XLSReadStreamInterop, LibreOfficeReadsTheWorkbookStreamFromOurDocument) {
  const std::string ours = *Dir / "ours.xls";
  // Only the container is ours; the stream bytes are copied unchanged from LibreOffice's file, so
  // a difference in the text points to the compound document.
  WriteDocument(ours, u"Workbook", WorkbookStream(Fixture("plain.xls"), u"Workbook"));
  std::string csv[2];
  int index = 0;
  for (const std::string& file : {Fixture("plain.xls"), ours}) {
    // Each conversion has its own output folder, which also holds its user profile, so a run
    // neither shares settings with another LibreOffice instance nor hands its work to one.
    const std::string out = *Dir / ("lo-csv-" + std::to_string(index));
    const std::string profile = "-env:UserInstallation=file://" + out + "/profile";
    ASSERT_EQ(
        RunTool({"soffice", profile, "--headless", "--norestore", "--convert-to", "csv", "--outdir", out, file}).Status,
        0);
    // The converter names its output after the input's stem, giving plain.csv in the first folder
    // and ours.csv in the second.
    const auto bytes = test::ReadFileBytes(out + "/" + std::filesystem::path(file).stem().string() + ".csv");
    csv[index++].assign(bytes.begin(), bytes.end());
  }
  // Two empty outputs would be equal too. The first sheet has 400 rows of at least 12 characters,
  // such as "row 0 text,0", so a real export is well above this bound.
  EXPECT_GT(csv[0].size(), 1000u);
  EXPECT_EQ(csv[1], csv[0]);
}

// XOR obfuscation: our test-side encrypter over LibreOffice's plain BIFF8 and
// BIFF5 workbooks; gnumeric must read the encrypted file to the same CSV as
// the plain one, and our reader must give back the plain records.
TEST_F(XLSReadStreamInterop, XorObfuscatedWorkbooksReadByGnumericAndByUs) {
  for (const auto& [file, name, biff8] :
       {std::tuple{"plain.xls", u"Workbook", true}, std::tuple{"biff5.xls", u"Book", false}}) {
    const auto plainRecords = test::Unframe(WorkbookStream(Fixture(file), name));
    ASSERT_FALSE(plainRecords.empty()) << file;
    // XorFilePass fills this key, so the cipher must be made after that call.
    uint8_t xorKey[16];
    // With the default password neither reader has to be given one: gnumeric is run without any,
    // and ours gets an empty string below.
    const std::u16string password = kXLSDefaultPassword;
    // The flag selects the BIFF8 or the BIFF5 form of the FILEPASS body.
    auto records = test::InsertFilePass(plainRecords, test::XorFilePass(password, 0x7C2B, biff8, xorKey));
    test::TXorCipher cipher(xorKey);
    const std::string encrypted = *Dir / (std::string("xor-") + file);
    WriteDocument(encrypted, name, test::EncryptRecords(records, cipher));

    const std::string plainCsv = *Dir / (std::string(file) + ".csv"), xorCsv = encrypted + ".csv";
    ASSERT_EQ(RunTool({"/usr/bin/ssconvert", Fixture(file), plainCsv}).Status, 0);
    ASSERT_EQ(RunTool({"/usr/bin/ssconvert", encrypted, xorCsv}, *Dir / "ssconvert-err.txt").Status, 0)
        << test::ReadFileBytes(*Dir / "ssconvert-err.txt").data();
    const auto plainText = test::ReadFileBytes(plainCsv);
    // The size is checked first so that two empty exports can't pass as equal.
    EXPECT_GT(plainText.size(), 1000u);
    EXPECT_EQ(test::ReadFileBytes(xorCsv), plainText) << file;

    int result = 0;
    auto ours = ReadFileRecords(encrypted, u"", result);
    ASSERT_EQ(result, 1) << file;
    ASSERT_EQ(ours.size(), records.size());
    // The expected list already contains the inserted FILEPASS, so both sides have the same length
    // and line up by index.
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i].Body, records[i].Body) << file << " " << i;
  }
}

}  // namespace
}  // namespace rz
