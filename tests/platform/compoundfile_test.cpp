/*
 * Builds compound documents in memory or on disk, commits them, reopens the result and compares
 * what comes back with what went in. The usual path is to create streams through a storage, let
 * the handles go, Commit, then open Bytes() as a read-only document and read by name. Expected
 * content is generated again from a size and a seed instead of being kept. Other cases patch or
 * hand-build an image at fixed byte offsets, so they depend on the sector and directory layout of
 * small documents.
 */
#include "platform/compoundfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

namespace rz {
namespace {

// Linear congruential generator that takes bits 16 to 23 of each state as a byte. Equal arguments
// give equal bytes on every run, so a test can call it again to get the expected content; another
// seed gives another start state.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

// The stream handle goes out of scope here, before the caller commits. ASSERT_NE leaves only this
// helper, so after a failed creation the calling test keeps running.
void WriteStream(TCFStorage& storage, std::u16string_view name, const std::vector<uint8_t>& data) {
  auto s = storage.CreateStream(name);
  ASSERT_NE(s, nullptr);
  s->Write(data.data(), data.size());
}

// Reads from the current position, so the stream must be at its start, as after OpenStream. From
// elsewhere the count returned would fall short of GetSize and fail the check.
std::vector<uint8_t> ReadAll(TCFStream& s) {
  std::vector<uint8_t> data(static_cast<size_t>(s.GetSize()));
  EXPECT_EQ(s.Read(data.data(), static_cast<int64_t>(data.size())), s.GetSize());
  return data;
}

// A missing stream records a failure and gives no bytes. The explicit failure matters for
// zero-length streams, where the empty result would otherwise equal the expected content.
std::vector<uint8_t> ReadStream(const TCFStorage& storage, std::u16string_view name) {
  auto s = storage.OpenStream(name);
  if (!s) ADD_FAILURE() << "no stream " << WideToUtf8(name);
  return s ? ReadAll(*s) : std::vector<uint8_t>{};
}

// Only the top byte is cast before its shift: the others stay within int, while a byte of 0x80 or
// more moved up 24 bits would reach the sign bit. The bytes FE FF FF FF give 0xFFFFFFFE.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(CompoundFile, StreamsOfEverySizeClassRoundTrip) {
  // The sizes sit on both sides of three limits: the 64-byte mini sector, the 512-byte sector and
  // the 4096-byte cutoff. A stream of 4095 bytes goes into the mini stream, one of 4096 into
  // regular sectors.
  const size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 100000};
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  TCFStorage sub = root.CreateStorage(u"Nested");
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const WideString name = u"S" + Utf8ToWide(std::to_string(sizes[i]));
    WriteStream(root, name, Pattern(sizes[i], static_cast<uint32_t>(i)));
    // Same name and size as in the root but another seed, which lets the comparison below notice a
    // lookup in the wrong storage.
    WriteStream(sub, name, Pattern(sizes[i], static_cast<uint32_t>(i + 100)));
  }
  doc.Commit();
  ASSERT_TRUE(TCompoundFile::HasSignature(doc.Bytes()));

  auto back = TCompoundFile::OpenBytes(std::span<const uint8_t>(doc.Bytes()));
  EXPECT_TRUE(back.IsReadOnly());
  TCFStorage backSub = back.Root().OpenStorage(u"Nested");
  ASSERT_TRUE(backSub);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const WideString name = u"S" + Utf8ToWide(std::to_string(sizes[i]));
    EXPECT_EQ(ReadStream(back.Root(), name), Pattern(sizes[i], static_cast<uint32_t>(i))) << sizes[i];
    EXPECT_EQ(ReadStream(backSub, name), Pattern(sizes[i], static_cast<uint32_t>(i + 100))) << sizes[i];
  }
  const auto list = back.Root().EnumElements();
  // Eleven streams and "Nested" make 12. The streams inside "Nested" are not counted, as the
  // listing does not descend.
  ASSERT_EQ(list.size(), std::size(sizes) + 1);
  std::map<WideString, TCFElementInfo> byName;
  for (const auto& e : list) byName[e.Name] = e;
  EXPECT_EQ(byName[u"Nested"].Type, TCFElementType::Storage);
  EXPECT_EQ(byName[u"S4097"].Type, TCFElementType::Stream);
  EXPECT_EQ(byName[u"S4097"].Size, 4097u);
}

TEST(CompoundFile, OpensFromAStreamReadWholeFromItsStart) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  WriteStream(root, u"Book", Pattern(700, 9));
  doc.Commit();
  TMemoryStream source(std::string(doc.Bytes().begin(), doc.Bytes().end()));
  // Moves off the start, so that reading from the current position would lose the header.
  // OpenStream has to rewind by itself, and it leaves the source at 0 afterwards.
  source.Seek(100, TSeekOrigin::soBeginning);
  auto back = TCompoundFile::OpenStream(source);
  EXPECT_EQ(source.GetPosition(), 0);
  EXPECT_EQ(ReadStream(back.Root(), u"Book"), Pattern(700, 9));
  // Longer than a 512-byte header, so the content and not the length has to be the ground for
  // refusal.
  TMemoryStream junk(std::string(600, 'x'));
  EXPECT_THROW(TCompoundFile::OpenStream(junk), ECompoundFileError);
}

TEST(CompoundFile, LargeStreamNeedsDifatAndRoundTrips) {
  // 8 MiB is 16384 sectors of 512 bytes. A FAT sector maps 128 sectors, so the data alone takes
  // 128 FAT sectors, more than the 109 whose numbers fit in the header; the rest must be listed in
  // DIFAT sectors.
  const auto data = Pattern(8u << 20, 7);
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  WriteStream(root, u"Big", data);
  WriteStream(root, u"Small", Pattern(10, 1));
  doc.Commit();
  const auto& image = doc.Bytes();
  EXPECT_GT(Le32(image, 44), 109u) << "FAT sectors";
  EXPECT_GE(Le32(image, 72), 1u) << "DIFAT sectors";
  auto back = TCompoundFile::OpenBytes(std::span<const uint8_t>(image));
  EXPECT_EQ(ReadStream(back.Root(), u"Big"), data);
  EXPECT_EQ(ReadStream(back.Root(), u"Small"), Pattern(10, 1));
}

TEST(CompoundFile, NamesMatchRegardlessOfCase) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  WriteStream(root, u"Workbook", {1, 2, 3});
  root.CreateStorage(u"_VBA_PROJECT_CUR");
  WriteStream(root, u"\u0436\u0443\u043A", {4});  // Cyrillic
  doc.Commit();
  auto back = TCompoundFile::OpenBytes(std::span<const uint8_t>(doc.Bytes()));
  for (const char16_t* name : {u"workbook", u"WORKBOOK", u"WorkBook"}) {
    auto s = back.Root().OpenStream(name);
    ASSERT_NE(s, nullptr) << WideToUtf8(name);
    EXPECT_EQ(s->GetName(), u"Workbook");
  }
  EXPECT_TRUE(back.Root().OpenStorage(u"_vba_project_cur"));
  // The upper-case form of the Cyrillic name above, so case folding has to reach beyond ASCII.
  EXPECT_NE(back.Root().OpenStream(u"\u0416\u0423\u041A"), nullptr);
  // Matching covers the whole name: the tail of "Workbook" finds nothing.
  EXPECT_EQ(back.Root().OpenStream(u"Book"), nullptr);
  EXPECT_EQ(back.Root().OpenStream(u"_VBA_PROJECT_CUR"), nullptr) << "a storage is not a stream";
  EXPECT_FALSE(back.Root().OpenStorage(u"Workbook")) << "a stream is not a storage";
}

TEST(CompoundFile, CreateStreamReplacesAnElementOfTheSameName) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  WriteStream(root, u"Data", Pattern(5000, 1));
  // Puts a single byte in place of 5000 that lay in regular sectors, so neither the old length nor
  // the old content may survive.
  WriteStream(root, u"DATA", {9});
  TCFStorage sub = root.CreateStorage(u"Sub");
  WriteStream(sub, u"Inner", {1});
  // A stream can take the place of a storage too. "Inner" goes with the storage, and the root ends
  // up with two elements.
  WriteStream(root, u"sub", {2, 3});
  doc.Commit();
  auto back = TCompoundFile::OpenBytes(std::span<const uint8_t>(doc.Bytes()));
  const auto list = back.Root().EnumElements();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(ReadStream(back.Root(), u"data"), std::vector<uint8_t>{9});
  EXPECT_EQ(ReadStream(back.Root(), u"Sub"), (std::vector<uint8_t>{2, 3}));
}

TEST(CompoundFile, SeekFromEachOriginAndWriteAfterTheEnd) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  auto s = root.CreateStream(u"S");
  const uint8_t abc[] = {'a', 'b', 'c'};
  s->Write(abc, 3);
  // Seeking past the end is allowed. The write at 8 then extends the stream to 9 bytes, and the
  // gap from 3 to 7 reads back as zeros.
  EXPECT_EQ(s->Seek(5, TSeekOrigin::soEnd), 8);
  s->Write(abc, 1);
  EXPECT_EQ(s->GetSize(), 9);
  EXPECT_EQ(s->Seek(1, TSeekOrigin::soBeginning), 1);
  EXPECT_EQ(s->Seek(1, TSeekOrigin::soCurrent), 2);
  EXPECT_EQ(s->Seek(-1, TSeekOrigin::soEnd), 8);
  // From position 8 this would land on -2.
  EXPECT_THROW(s->Seek(-10, TSeekOrigin::soCurrent), EStreamError);
  // Size 9 plus the largest int64_t overflows, which has to be refused and not wrap to a negative
  // position.
  EXPECT_THROW(s->Seek(std::numeric_limits<int64_t>::max(), TSeekOrigin::soEnd), EStreamError);
  doc.Commit();

  auto back = TCompoundFile::OpenBytes(std::span<const uint8_t>(doc.Bytes()));
  auto r = back.Root().OpenStream(u"S");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReadAll(*r), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 0, 'a'}));
  uint8_t buf[4] = {};
  EXPECT_EQ(r->Seek(-2, TSeekOrigin::soEnd), 7);
  // Only bytes 7 and 8 are left, so the read is cut to 2 and buf begins with 0 and 'a'. At or past
  // the end a read returns 0 and raises nothing.
  EXPECT_EQ(r->Read(buf, 4), 2);
  EXPECT_EQ(buf[1], 'a');
  EXPECT_EQ(r->Read(buf, 4), 0);
  r->Seek(100, TSeekOrigin::soBeginning);
  EXPECT_EQ(r->Read(buf, 4), 0);
  EXPECT_THROW(r->Write(buf, 1), EWriteError);
}

TEST(CompoundFile, ReadsAcrossSectorBoundariesInPieces) {
  const auto data = Pattern(20000, 3);
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  WriteStream(root, u"A", Pattern(3000, 1));  // interleave so the chains are not one run
  WriteStream(root, u"B", data);
  doc.Commit();
  auto back = TCompoundFile::OpenBytes(std::span<const uint8_t>(doc.Bytes()));
  auto s = back.Root().OpenStream(u"B");
  std::vector<uint8_t> got;
  // Longer than a 512-byte sector and not a multiple of it, so each full read crosses a sector
  // boundary at a shifting offset. The last piece has 575 bytes (20000 - 25 * 777), and the 0
  // after it ends the loop.
  uint8_t piece[777];
  for (int64_t n; (n = s->Read(piece, sizeof piece)) > 0;) got.insert(got.end(), piece, piece + n);
  EXPECT_EQ(got, data);
  // Starts inside a sector: 12345 is 24 * 512 + 57.
  s->Seek(12345, TSeekOrigin::soBeginning);
  ASSERT_EQ(s->Read(piece, 10), 10);
  EXPECT_EQ(0, std::memcmp(piece, data.data() + 12345, 10));
}

// A stream lying in one piece of a document opened for reading is handed
// out where it lies; a stream being written has no such bytes.
TEST(CompoundFile, InPlaceBytesAreTheStreamsOwn) {
  const auto data = Pattern(20000, 5);
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  WriteStream(root, u"B", data);
  // At 100 bytes this one lies in the mini stream while "B" lies in regular sectors, so both kinds
  // of location are covered.
  WriteStream(root, u"Small", Pattern(100, 6));
  EXPECT_TRUE(root.OpenStream(u"B")->InPlaceBytes().empty());
  doc.Commit();
  auto back = TCompoundFile::OpenBytes(std::span<const uint8_t>(doc.Bytes()));
  // The result of OpenStream is not kept, so the bytes are compared after that handle is let go;
  // `back` stays alive meanwhile.
  const auto bytes = back.Root().OpenStream(u"B")->InPlaceBytes();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), data);
  const auto small = back.Root().OpenStream(u"Small")->InPlaceBytes();
  EXPECT_EQ(std::vector<uint8_t>(small.begin(), small.end()), Pattern(100, 6));
}

TEST(CompoundFile, NoStorageListsAndOpensNothing) {
  // A default-constructed storage tests false, like the result of a failed OpenStorage. Lookups
  // through it come back empty, so calls can be chained without a check in between, while creating
  // through it raises.
  TCFStorage none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.EnumElements().empty());
  EXPECT_EQ(none.OpenStream(u"Workbook"), nullptr);
  EXPECT_FALSE(none.OpenStorage(u"Sub"));
  EXPECT_THROW(none.CreateStream(u"X"), ECompoundFileError);
  EXPECT_THROW(none.CreateStorage(u"X"), ECompoundFileError);
}

// A document from elsewhere may hold a stream and a storage whose names
// differ only in case: each opens as its own kind.
TEST(CompoundFile, SameNameForAStreamAndAStorage) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  WriteStream(root, u"Ab", {1, 2});
  TCFStorage sub = root.CreateStorage(u"Bb");
  WriteStream(sub, u"Inner", {3});
  doc.Commit();
  std::vector<uint8_t> bytes = doc.Bytes();
  // The header and the FAT sector take 512 bytes each and a directory entry 128, so entry 2 begins
  // at byte 1280.
  const size_t storageEntry = 512 + 512 + 128 * 2;  // directory ids: root, "Ab", "Bb"
  ASSERT_EQ(bytes[storageEntry], 'B');
  // Names are UTF-16 with the low byte first, so the second letter lies two bytes on. The name
  // keeps its two letters, which leaves the entry's length field valid.
  bytes[storageEntry] = 'A';
  bytes[storageEntry + 2] = 'B';  // "AB"
  auto back = TCompoundFile::OpenBytes(std::move(bytes));
  EXPECT_EQ(ReadStream(back.Root(), u"ab"), (std::vector<uint8_t>{1, 2}));
  TCFStorage backSub = back.Root().OpenStorage(u"ab");
  ASSERT_TRUE(backSub);
  EXPECT_EQ(ReadStream(backSub, u"Inner"), std::vector<uint8_t>{3});
}

// A producer's tree out of name order: every child still opens by name.
TEST(CompoundFile, OpensChildrenOfATreeOutOfOrder) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  for (const char16_t* name : {u"A", u"B", u"C"}) WriteStream(root, name, {static_cast<uint8_t>(name[0])});
  doc.Commit();
  std::vector<uint8_t> bytes = doc.Bytes();
  const size_t first = 512 + 512 + 128;  // directory id 1, "A", the left child of "B"
  ASSERT_EQ(bytes[first], 'A');
  // "D" now sits to the left of "B", where a search by name order would not look: it would turn
  // right to "C" and stop there. The lookup has to find it all the same.
  bytes[first] = 'D';
  auto back = TCompoundFile::OpenBytes(std::move(bytes));
  for (const char16_t* name : {u"B", u"C", u"D"}) EXPECT_NE(back.Root().OpenStream(name), nullptr) << WideToUtf8(name);
  // The content is still the byte written under the old name.
  EXPECT_EQ(ReadStream(back.Root(), u"d"), std::vector<uint8_t>{'A'});
}

TEST(CompoundFile, MisuseIsRefused) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  for (const char16_t* bad : {u"", u"a/b", u"a\\b", u"a:b", u"a!b", u"12345678901234567890123456789012"})
    EXPECT_THROW(root.CreateStream(bad), ECompoundFileError) << WideToUtf8(bad);
  EXPECT_NO_THROW(root.CreateStream(u"1234567890123456789012345678901"));
  root.CreateStorage(u"Sub");
  // Unlike CreateStream, which replaces, CreateStorage refuses the name of an existing storage,
  // again without regard to case.
  EXPECT_THROW(root.CreateStorage(u"SUB"), ECompoundFileError);
  doc.Commit();
  auto back = TCompoundFile::OpenBytes(std::span<const uint8_t>(doc.Bytes()));
  TCFStorage backRoot = back.Root();
  // A document opened from bytes is read-only, so its storages refuse new elements just as the
  // document refuses Commit.
  EXPECT_THROW(backRoot.CreateStream(u"X"), ECompoundFileError);
  EXPECT_THROW(back.Commit(), ECompoundFileError);
}

// Checks the red-black and ordering rules of every storage's tree, reading
// the directory of a small version 3 document straight from its bytes.
struct TRawDir {
  struct Entry {
    WideString Name;
    // Type 5 is the root entry. Color is 0 for red and 1 for black, and a link of 0xFFFFFFFF means
    // no entry.
    uint8_t Type, Color;
    uint32_t Left, Right, Child;
  };
  // Indexed by directory id. Unused slots are kept as well, since skipping one would shift the ids
  // that the links refer to.
  std::vector<Entry> Entries;

  explicit TRawDir(const std::vector<uint8_t>& image) {
    auto sector = [&](uint32_t s) { return 512 + size_t{s} * 512; };
    std::vector<uint32_t> fat;
    // Takes FAT sector numbers only from the 109 slots in the header and follows no DIFAT chain,
    // which is why the document must be small.
    for (uint32_t i = 0; i < Le32(image, 44) && i < 109; ++i)
      for (uint32_t k = 0; k < 128; ++k) fat.push_back(Le32(image, sector(Le32(image, 76 + 4 * i)) + 4 * k));
    // Follows the directory's chain through the FAT. The end mark 0xFFFFFFFE lies far beyond the
    // table, so the bounds test also ends the walk.
    for (uint32_t s = Le32(image, 48); s < fat.size(); s = fat[s])
      for (uint32_t k = 0; k < 4; ++k) {
        const size_t p = sector(s) + 128 * k;
        Entry e;
        // The length field counts bytes and includes the terminating zero: for "A0" it is 6, so c
        // takes 0 and 1. A length of 0 gives an empty name.
        for (size_t c = 0; c + 1 < image[p + 64] / 2u; ++c)
          e.Name += static_cast<char16_t>(image[p + 2 * c] | image[p + 2 * c + 1] << 8);
        e.Type = image[p + 66];
        e.Color = image[p + 67];
        e.Left = Le32(image, p + 68);
        e.Right = Le32(image, p + 72);
        e.Child = Le32(image, p + 76);
        Entries.push_back(e);
      }
  }
  // Shorter names come first, and only equal lengths are compared by upper-cased code units: "b"
  // precedes "AA", while "a1" and "A1" are equal. Only a to z are folded, so it suits ASCII names.
  static bool Less(const WideString& a, const WideString& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
      const auto x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
      const auto y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
      if (x != y) return x < y;
    }
    return false;
  }
  // Black height of the subtree at id; fails on a red-red pair or order fault.
  int Check(uint32_t id, const WideString* lo, const WideString* hi, std::vector<WideString>& order) {
    // An absent child counts 1, so a single black node has height 2.
    if (id == 0xFFFFFFFF) return 1;
    const Entry& e = Entries.at(id);
    EXPECT_TRUE(!lo || Less(*lo, e.Name)) << WideToUtf8(e.Name);
    EXPECT_TRUE(!hi || Less(e.Name, *hi)) << WideToUtf8(e.Name);
    for (uint32_t c : {e.Left, e.Right})
      EXPECT_FALSE(e.Color == 0 && c != 0xFFFFFFFF && Entries.at(c).Color == 0) << "red child of a red node";
    const int l = Check(e.Left, lo, &e.Name, order);
    order.push_back(e.Name);
    const int r = Check(e.Right, &e.Name, hi, order);
    EXPECT_EQ(l, r) << "black heights differ under " << WideToUtf8(e.Name);
    // Only a black node adds to the height; a red one passes on the height of its children.
    return l + (e.Color == 1);
  }
};

TEST(CompoundFile, DirectoryIsAValidRedBlackTreeInNameOrder) {
  // 3, 7 and 15 nodes fill a binary tree exactly. Counts at and just past these test the colours
  // where the last level is full or just begun.
  for (size_t n : {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 40}) {
    auto doc = TCompoundFile::CreateInMemory();
    TCFStorage root = doc.Root();
    std::vector<WideString> names;
    for (size_t i = 0; i < n; ++i) {
      // Mixed lengths and cases, so length-first order differs from text order.
      names.push_back(Utf8ToWide(std::string(1 + (i * 7) % 5, static_cast<char>((i % 2 ? 'a' : 'A') + i % 26))) +
                      Utf8ToWide(std::to_string(i)));
      // Each name ends in its own i after a run of letters ("A0", "dd3"), so no write replaces an
      // earlier stream.
      WriteStream(root, names.back(), {static_cast<uint8_t>(i)});
    }
    doc.Commit();
    TRawDir dir(doc.Bytes());
    ASSERT_EQ(dir.Entries[0].Type, 5);
    const uint32_t top = dir.Entries[0].Child;
    EXPECT_EQ(dir.Entries.at(top).Color, 1) << "the tree's root is black";
    std::vector<WideString> order;
    dir.Check(top, nullptr, nullptr, order);
    std::sort(names.begin(), names.end(), TRawDir::Less);
    // Comparing the whole list also catches a lost entry, which the checks inside the walk would
    // not notice.
    EXPECT_EQ(order, names) << n;
  }
}

TEST(CompoundFile, CommitsToDiskAtomically) {
  // The process id keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("rz_cf_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const WideString path = Utf8ToWide((dir / "doc.bin").string());
  auto doc = TCompoundFile::CreateFile(path);
  TCFStorage root = doc.Root();
  WriteStream(root, u"Workbook", Pattern(6000, 2));
  EXPECT_FALSE(std::filesystem::exists(dir / "doc.bin")) << "nothing is written before Commit";
  doc.Commit();
  auto back = TCompoundFile::OpenFile(path);
  EXPECT_EQ(ReadStream(back.Root(), u"Workbook"), Pattern(6000, 2));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file is left";

  // CreateFile accepts a path in a directory that does not exist; the error is expected from
  // Commit.
  auto bad = TCompoundFile::CreateFile(Utf8ToWide((dir / "missing" / "doc.bin").string()));
  EXPECT_THROW(bad.Commit(), ECompoundFileError);
  EXPECT_THROW(TCompoundFile::OpenFile(Utf8ToWide((dir / "none.bin").string())), ECompoundFileError);
  std::filesystem::remove_all(dir);
}

// A version 4 document (4096-byte sectors) built by hand: sector 0 FAT,
// 1 directory, 2 mini FAT, 3 mini stream, 4-6 a large stream.
std::vector<uint8_t> BuildVersion4(const std::vector<uint8_t>& small, const std::vector<uint8_t>& large) {
  constexpr size_t kSector = 4096;
  std::vector<uint8_t> image(kSector * 8);
  // The header fills a whole sector here, so sector 0 begins at 4096 and not at 512.
  auto at = [&](uint32_t s) { return kSector * (s + 1); };
  std::memcpy(image.data(), TCompoundFile::kSignature, 8);
  // Byte 26 holds the major version, 28 and 29 the byte-order mark, and 30 and 32 the sector sizes
  // as powers of two: 2^12 = 4096 and 2^6 = 64.
  image[24] = 0x3E, image[26] = 4, image[28] = 0xFE, image[29] = 0xFF, image[30] = 12, image[32] = 6;
  SetLe32(image, 40, 1);  // directory sectors
  SetLe32(image, 44, 1);  // FAT sectors
  SetLe32(image, 48, 1);
  // The cutoff size, then the first sector and the count of the mini FAT. 0xFFFFFFFE at 68 means
  // no DIFAT chain, so the header slot at 76 names the only FAT sector.
  SetLe32(image, 56, 4096);
  SetLe32(image, 60, 2);
  SetLe32(image, 64, 1);
  SetLe32(image, 68, 0xFFFFFFFE);
  SetLe32(image, 76, 0);
  for (uint32_t i = 1; i < 109; ++i) SetLe32(image, 76 + 4 * i, 0xFFFFFFFF);
  // Sectors 1 to 3 are chains of one sector each, and 4, 5, 6 form the large stream. As this table
  // is fixed, large must need exactly three sectors (8193 to 12288 bytes) and small must stay
  // under 4096 bytes.
  const uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 5, 6, 0xFFFFFFFE};
  for (uint32_t i = 0; i < 1024; ++i) SetLe32(image, at(0) + 4 * i, i < std::size(fat) ? fat[i] : 0xFFFFFFFF);
  // Rounds up: 1000 bytes need 16 mini sectors, chained from 0 to 15 with an end mark at 15. The
  // remaining mini FAT entries are marked free.
  const uint32_t miniSectors = static_cast<uint32_t>((small.size() + 63) / 64);
  for (uint32_t i = 0; i < 1024; ++i)
    SetLe32(image, at(2) + 4 * i, i + 1 < miniSectors ? i + 1 : i < miniSectors ? 0xFFFFFFFE : 0xFFFFFFFF);
  std::memcpy(image.data() + at(3), small.data(), small.size());
  std::memcpy(image.data() + at(4), large.data(), large.size());
  // Writes one 128-byte entry with no left link, so siblings hang together through right alone.
  // Only the low byte of each letter and the low half of the size are set; the zeroed image
  // supplies the rest, which holds for ASCII names and sizes below 4 GiB.
  auto entry = [&](uint32_t id, const char16_t* name, uint8_t type, uint32_t right, uint32_t child, uint32_t start,
                   uint64_t size) {
    const size_t p = at(1) + 128 * id;
    size_t n = 0;
    for (; name[n]; ++n) image[p + 2 * n] = static_cast<uint8_t>(name[n]);
    image[p + 64] = static_cast<uint8_t>(2 * (n + 1));
    image[p + 66] = type;
    image[p + 67] = 1;
    SetLe32(image, p + 68, 0xFFFFFFFF);
    SetLe32(image, p + 72, right);
    SetLe32(image, p + 76, child);
    SetLe32(image, p + 116, start);
    SetLe32(image, p + 120, static_cast<uint32_t>(size));
  };
  // The root entry's start and size describe the mini stream: sector 3, and 16 * 64 = 1024 bytes
  // for a small stream of 1000.
  entry(0, u"Root Entry", 5, 0xFFFFFFFF, 1, 3, uint64_t{miniSectors} * 64);
  entry(1, u"Book", 2, 2, 0xFFFFFFFF, 0, small.size());
  entry(2, u"Large", 2, 0xFFFFFFFF, 0xFFFFFFFF, 4, large.size());
  // A 4096-byte sector holds 32 entries. The unused ones get empty links, since a zero left there
  // would name entry 0.
  for (uint32_t id = 3; id < 32; ++id)
    for (uint32_t off : {68u, 72u, 76u}) SetLe32(image, at(1) + 128 * id + off, 0xFFFFFFFF);
  return image;
}

TEST(CompoundFile, ReadsVersion4Documents) {
  // 1000 bytes is below the cutoff and is read through the mini FAT; 10000 bytes is above it and
  // crosses two sector boundaries.
  const auto small = Pattern(1000, 5), large = Pattern(10000, 6);
  auto doc = TCompoundFile::OpenBytes(BuildVersion4(small, large));
  EXPECT_EQ(ReadStream(doc.Root(), u"book"), small);
  EXPECT_EQ(ReadStream(doc.Root(), u"LARGE"), large);
}

// Damaged documents: each edit of a valid image must give ECompoundFileError
// at opening or when the stream is opened, never a crash or a hang.
TEST(CompoundFile, DamagedDocumentsRaise) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  WriteStream(root, u"Big", Pattern(5000, 1));  // 10 sectors
  WriteStream(root, u"Small", Pattern(100, 2));
  doc.Commit();
  const std::vector<uint8_t> good = doc.Bytes();
  // Layout of this image: sector 0 FAT, 1 directory, 2 mini FAT, 3 mini stream, 4.. "Big".
  auto fatEntry = [](uint32_t s) { return 512 + 4 * size_t{s}; };
  auto dirEntry = [](uint32_t id) { return 512 + 512 + 128 * size_t{id}; };
  // The offsets above hold only while the directory starts in sector 1, so the test stops here if
  // the layout differs.
  ASSERT_EQ(Le32(good, 48), 1u);
  {
    // The unedited image must read back whole, so that an exception below can be put down to the
    // edit.
    auto intact = TCompoundFile::OpenBytes(std::span<const uint8_t>(good));
    ASSERT_EQ(ReadStream(intact.Root(), u"Big"), Pattern(5000, 1));
    ASSERT_EQ(ReadStream(intact.Root(), u"Small"), Pattern(100, 2));
  }

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
  };
  // "Big" is entry 1 in sectors 4 to 13: its chain holds 5120 bytes, so a size of 5200 overruns
  // it, and pointing sector 6 back to 4 makes a loop. "Small" needs two mini sectors, 128 bytes,
  // so a mini stream of 64 is too short. Growing the file to 301 * 512 bytes gives it more sectors
  // than the 237 claimed for the FAT, which leaves the DIFAT chain as the fault.
  const Case cases[] = {
      {"empty file", [](auto& b) { b.clear(); }},
      {"truncated header", [](auto& b) { b.resize(300); }},
      {"bad signature", [](auto& b) { b[0] = 0; }},
      {"bad byte order", [](auto& b) { b[28] = 0; }},
      {"unknown sector size", [](auto& b) { b[30] = 10; }},
      {"truncated in the big stream", [](auto& b) { b.resize(512 * 8); }},
      {"FAT cycle in the big stream", [&](auto& b) { SetLe32(b, fatEntry(6), 4); }},
      {"FAT sector number past the end", [](auto& b) { SetLe32(b, 76, 5000); }},
      {"too many FAT sectors", [](auto& b) { SetLe32(b, 44, 1000000); }},
      // 237 FAT sectors need two DIFAT sectors; sector 14 (past the data) points to itself.
      {"DIFAT loop",
       [](auto& b) { b.resize(512 * 301), SetLe32(b, 44, 237), SetLe32(b, 68, 14), SetLe32(b, 512 * 15 + 508, 14); }},
      {"DIFAT ends early", [](auto& b) { b.resize(512 * 301), SetLe32(b, 44, 237); }},
      {"stream sector past the end", [&](auto& b) { SetLe32(b, dirEntry(1) + 116, 9999); }},
      {"directory chain loops", [&](auto& b) { SetLe32(b, fatEntry(1), 1); }},
      {"directory entry loops to itself", [&](auto& b) { SetLe32(b, dirEntry(1) + 68, 1); }},
      {"directory entry loops to the root", [&](auto& b) { SetLe32(b, dirEntry(1) + 72, 0); }},
      {"child id past the directory", [&](auto& b) { SetLe32(b, dirEntry(0) + 76, 77); }},
      {"unused entry in the tree", [&](auto& b) { SetLe32(b, dirEntry(1) + 72, 3); }},
      {"no root entry", [&](auto& b) { b[dirEntry(0) + 66] = 1; }},
      {"stream size past the file", [&](auto& b) { SetLe32(b, dirEntry(1) + 120, 0x7FFFFFFF); }},
      {"stream longer than its chain", [&](auto& b) { SetLe32(b, dirEntry(1) + 120, 5200); }},
      {"mini FAT cycle", [&](auto& b) { SetLe32(b, 512 * 3, 0); }},
      {"mini stream shorter than the stream", [&](auto& b) { SetLe32(b, dirEntry(0) + 120, 64); }},
  };
  for (const auto& c : cases) {
    // A fresh copy for each edit, so that faults do not add up.
    std::vector<uint8_t> bytes = good;
    c.edit(bytes);
    // No content is read here: a damaged chain must be noticed at the latest when its stream is
    // opened.
    EXPECT_THROW(
        {
          auto broken = TCompoundFile::OpenBytes(std::move(bytes));
          for (const auto& e : broken.Root().EnumElements())
            if (e.Type == TCFElementType::Stream) broken.Root().OpenStream(e.Name);
        },
        ECompoundFileError)
        << c.what;
  }
}

TEST(CompoundFile, ToleratesAPartialLastSector) {
  auto doc = TCompoundFile::CreateInMemory();
  TCFStorage root = doc.Root();
  std::vector<uint8_t> data = Pattern(5000, 4);
  // 5000 bytes leave 120 of the tenth sector unused. Filling them with zeros that belong to the
  // stream means the 100 bytes cut off below have to be supplied by the reader.
  data.resize(5120, 0);  // the stream fills its last sector with zeros
  WriteStream(root, u"Big", data);
  doc.Commit();
  std::vector<uint8_t> bytes = doc.Bytes();
  bytes.resize(bytes.size() - 100);  // cut into zeros only
  auto back = TCompoundFile::OpenBytes(std::move(bytes));
  EXPECT_EQ(ReadStream(back.Root(), u"Big"), data);
}

}  // namespace
}  // namespace rz
