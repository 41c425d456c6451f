// Our documents read by independent tools, and theirs read by us.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>

#include "platform/compoundfile.h"
#include "tooltest.h"

namespace rz {
namespace {

using test::RunTool;
using test::TTempDir;

// Fixed paths to the outside tools. The tests assert that these exist, so a missing tool counts as
// a failure and not as a skipped test.
const char kPython[] = "/usr/bin/python3";
const char kGsf[] = "/usr/bin/gsf";

struct TStreamShape {
  std::string Path;  // storages separated by '/'
  size_t Size;
};

// The compound file format keeps streams shorter than 4096 bytes in a separate area of small
// sectors, so the sizes sit on both sides of that limit. With 512-byte sectors, the header can
// list allocation tables for about 7.1 million bytes (109 * 128 * 512), and the 8 MiB stream goes
// beyond that.
const TStreamShape kStreams[] = {
    {"Empty", 0},      {"One", 1},          {"S4095", 4095}, {"S4096", 4096},           {"S4097", 4097},
    {"Big", 8u << 20}, {"Sub/Inner", 4097}, {"Sub/Tiny", 1}, {"Sub/Deeper/Leaf", 4095}, {"Workbook", 600},
};

// Bytes depend on the offset and the length of the path, so both sides can rebuild them without
// stored samples. For "One" the first byte is (0 + 3 * 7) >> 3 = 2.
std::vector<uint8_t> Content(const TStreamShape& shape) {
  std::vector<uint8_t> bytes(shape.Size);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 131 + shape.Path.size() * 7) >> 3);
  return bytes;
}

unsigned long Crc(const std::vector<uint8_t>& bytes) { return crc32(0, bytes.data(), static_cast<uInt>(bytes.size())); }

void WriteSampleDocument(const std::string& path) {
  auto doc = TCompoundFile::CreateFile(Utf8ToWide(path));
  for (const auto& shape : kStreams) {
    TCFStorage storage = doc.Root();
    std::string rest = shape.Path;
    // Takes one storage name off the front per round. "Sub/Deeper/Leaf" opens the Sub made for an
    // earlier stream, creates Deeper and leaves "Leaf" as the stream's name.
    for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
      const WideString name = Utf8ToWide(rest.substr(0, slash));
      TCFStorage next = storage.OpenStorage(name);
      storage = next ? next : storage.CreateStorage(name);
    }
    const auto data = Content(shape);
    storage.CreateStream(Utf8ToWide(rest))->Write(data.data(), data.size());
  }
  // Comes last, once every stream has been written.
  doc.Commit();
}

// "f path size crc" per stream and "d path" per storage, sorted.
std::vector<std::string> ExpectedListing() {
  // Storages are listed by hand here and again in the gsf test, so a new folder in the stream
  // table has to be added in both places.
  std::vector<std::string> lines{"d Sub", "d Sub/Deeper"};
  for (const auto& shape : kStreams)
    lines.push_back("f " + shape.Path + " " + std::to_string(shape.Size) + " " + std::to_string(Crc(Content(shape))));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Sorting makes the comparison independent of the order in which a tool walks the tree.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(CompoundFileInterop, OlefileSeesOurTreeAndBytes) {
  ASSERT_TRUE(test::HaveProgram(kPython));
  TTempDir dir;
  const std::string file = dir / "ours.cfb";
  WriteSampleDocument(file);
  // Strict mode: olefile raises on any defect it finds in the structure.
  const char* script = R"(
import sys, zlib, olefile
assert olefile.isOleFile(sys.argv[1])
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for e in ole.listdir(streams=True, storages=True):
    p = '/'.join(e)
    if ole.get_type(e) == olefile.STGTY_STREAM:
        d = ole.openstream(e).read()
        print('f', p, len(d), zlib.crc32(d))
    else:
        print('d', p)
)";
  // The script prints the same line format as the expected listing, with sizes and checksums taken
  // from the bytes it actually read. The error file is shown if it fails.
  const auto r = RunTool({kPython, "-c", script, file}, dir / "err.txt");
  ASSERT_EQ(r.Status, 0) << test::ReadFileBytes(dir / "err.txt").data();
  EXPECT_EQ(SortedLines(r.Output), ExpectedListing());
}

TEST(CompoundFileInterop, GsfListsAndCatsOurStreams) {
  ASSERT_TRUE(test::HaveProgram(kGsf));
  TTempDir dir;
  const std::string file = dir / "ours.cfb";
  WriteSampleDocument(file);
  const auto list = RunTool({kGsf, "list", file});
  ASSERT_EQ(list.Status, 0);
  // Lines: "f  [date time]  size path" and "d  0 path"; the size and the path
  // are the last two fields.
  std::vector<std::string> seen;
  for (const auto& line : SortedLines(list.Output)) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    // Drops headings, other kinds of line and the root entry. A line ending in "600 Workbook"
    // becomes "f Workbook 600", which works only while paths contain no spaces.
    if (fields.size() < 3 || (fields[0] != "f" && fields[0] != "d") || fields.back() == "*root*") continue;
    seen.push_back(fields[0] + " " + fields.back() + (fields[0] == "f" ? " " + fields[fields.size() - 2] : ""));
  }
  std::vector<std::string> expected{"d Sub", "d Sub/Deeper"};
  for (const auto& shape : kStreams) expected.push_back("f " + shape.Path + " " + std::to_string(shape.Size));
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  // The listing shows only names and sizes, so each stream is also extracted and compared byte for
  // byte.
  for (const auto& shape : kStreams) {
    const auto cat = RunTool({kGsf, "cat", file, shape.Path});
    EXPECT_EQ(cat.Status, 0) << shape.Path;
    EXPECT_TRUE(std::vector<uint8_t>(cat.Output.begin(), cat.Output.end()) == Content(shape))
        << shape.Path << ": " << cat.Output.size() << " bytes";
  }
}

TEST(CompoundFileInterop, OpensDocumentsMadeByGsf) {
  ASSERT_TRUE(test::HaveProgram(kGsf));
  TTempDir dir;
  std::filesystem::create_directories(dir.Path() / "in" / "Folder");
  const TStreamShape specs[] = {{"Book", 3000}, {"Folder/Large", 70000}, {"Folder/Empty", 0}};
  for (const auto& shape : specs) test::WriteFileBytes(dir / ("in/" + shape.Path), Content(shape));
  const std::string file = dir / "gsf.cfb";
  // The first path is the document to create; the file and the folder after it become a stream and
  // a storage in its root.
  ASSERT_EQ(RunTool({kGsf, "createole", file, dir / "in/Book", dir / "in/Folder"}).Status, 0);

  auto doc = TCompoundFile::OpenFile(Utf8ToWide(file));
  // Names in a compound file are matched without regard to case, so all three spellings must reach
  // the same stream. The folder below is also opened in lower case.
  for (const char16_t* name : {u"Book", u"BOOK", u"book"}) {
    auto s = doc.Root().OpenStream(name);
    ASSERT_NE(s, nullptr) << WideToUtf8(name);
    std::vector<uint8_t> got(static_cast<size_t>(s->GetSize()));
    s->ReadBuffer(got.data(), s->GetSize());
    EXPECT_EQ(got, Content(specs[0]));
  }
  TCFStorage folder = doc.Root().OpenStorage(u"folder");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder.EnumElements().size(), 2u);
  auto large = folder.OpenStream(u"Large");
  ASSERT_NE(large, nullptr);
  std::vector<uint8_t> got(static_cast<size_t>(large->GetSize()));
  large->ReadBuffer(got.data(), large->GetSize());
  EXPECT_EQ(got, Content(specs[1]));
  // An empty stream must still open and report size 0, which is different from the null result for
  // a missing one.
  auto empty = folder.OpenStream(u"Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0);
}

}  // namespace
}  // namespace rz
