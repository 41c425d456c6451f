// The kept VBA storage and "Ctls" stream: copied at load, written back by a
// save in the same format, dropped otherwise; the VBA project read from the
// storage and the decompression of its containers.
#include "biff/xlsvba.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "../platform/tooltest.h"
#include "biffwalk.h"
#include "xlsvbatest.h"

namespace rz {
namespace {

using test::Long32;
using test::Word16;

std::unique_ptr<TXLSBlob> BlobOf(const std::string& Bytes) {
  auto blob = std::make_unique<TXLSBlob>(static_cast<uint32_t>(Bytes.size()));
  blob->AddString(Bytes);
  return blob;
}

// An empty optional means that the decompressor refused the input, while an empty string means
// that it accepted a container without chunks; the "signature only" case needs the two kept apart.
// The result is read by its data size because decompressed text may hold zero bytes.
std::optional<std::string> Decompress(const std::string& Container, int64_t Offset = 0) {
  const auto src = BlobOf(Container);
  const auto out = TXLSVBADecompressor(*src, Offset).Process();
  if (!out) return std::nullopt;
  return out->GetStringWithZero(0, out->GetDataSize());
}

// A compressed chunk of Body (flag bytes and tokens) in a container.
std::string CompressedChunk(const std::string& Body) { return Word16(static_cast<uint16_t>(0xB000 | (Body.size() - 1))) + Body; }

// Sixteen different characters, so the characters a copy token yields show which offset it was
// read with.
std::string Sixteen() { return "0123456789abcdef"; }

// Each case joins a signature byte 0x01 with zero or more chunks, or damages one part of that
// form. A chunk header holds the body size minus one in its low 12 bits, the signature bits 011
// above them and the compressed flag on top: 0x3FFF is a raw chunk of 4096 bytes, 0xB000 is set
// for a compressed one, and 0xA005 has 010 where 011 belongs.
TEST(VBADecompressor, Containers) {
  // The pattern repeats every 251 bytes, which does not line up with powers of two, and it
  // includes zero bytes, so a shifted copy or one stopped at a zero would differ.
  std::string raw(4096, '\0');
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i % 251);
  struct TCase {
    const char* What;
    std::string Container;
    std::optional<std::string> Expected;
  };
  // Bits of a flag byte are taken lowest first, a set bit meaning a copy token: 0x08 is three
  // literals and then a copy. With a bit count of 4, a token holds offset minus one in its top 4
  // bits and length minus three in the other 12, so 0x2003 is offset 3, length 6, and 0x0FFC is
  // offset 1, length 4095. With a bit count of 5, 0x8000 gives 16 + 1 = 17; read with 4 bits it
  // would be offset 9 and yield "89a". String literals are split after a hex escape where the next
  // character is itself a hex digit, as "\x02a" would be one escape.
  const std::vector<TCase> cases = {
      {"signature only", "\x01", ""},
      {"raw chunk: 4096 bytes as they stand", "\x01" + Word16(0x3FFF) + raw, raw},
      {"raw chunk cut short", "\x01" + Word16(0x3FFF) + raw.substr(1), std::nullopt},
      {"bad signature byte", "\x02" + Word16(0x3FFF) + raw, std::nullopt},
      {"bad chunk signature bits", "\x01" + Word16(0xA005) + std::string("\0abcde", 6), std::nullopt},
      {"chunk header cut short", std::string("\x01\x05", 2), std::nullopt},
      {"literals", "\x01" + CompressedChunk(std::string("\0abcdefgh", 9) + std::string("\0ij", 3)), "abcdefghij"},
      // Three literals, then a token of offset 3, length 6 that overlaps
      // the bytes it produces.
      {"overlapping copy", "\x01" + CompressedChunk("\x08" "abc" + Word16(0x2003)), "abcabcabc"},
      // Bit count 4: lengths reach 4098 with mask 0x0FFF; one byte then
      // 4095 copies of it fill the chunk.
      {"longest copy that fits", "\x01" + CompressedChunk("\x02x" + Word16(0x0FFC)), std::string(4096, 'x')},
      {"copy past 4096 bytes", "\x01" + CompressedChunk("\x02x" + Word16(0x0FFD)), std::nullopt},
      // After 16 bytes the bit count is still 4: offset 16 in the top bits.
      {"offset 16 after 16 bytes",
       "\x01" + CompressedChunk('\0' + Sixteen().substr(0, 8) + '\0' + Sixteen().substr(8) + "\x01" + Word16(0xF000)),
       Sixteen() + "012"},
      // After 17 bytes the bit count is 5: 0x8000 is offset 17, length 3.
      {"bit count 5 after 17 bytes",
       "\x01" + CompressedChunk('\0' + Sixteen().substr(0, 8) + '\0' + Sixteen().substr(8) + "\x02g" + Word16(0x8000)),
       Sixteen() + "g012"},
      {"offset before the chunk's start", "\x01" + CompressedChunk("\x02" "a" + Word16(0x1000)), std::nullopt},
      // Copies reach back only within their own chunk.
      {"offset into the previous chunk",
       "\x01" + CompressedChunk(std::string("\0ab", 3)) + CompressedChunk("\x02" "c" + Word16(0x1000)), std::nullopt},
      {"second chunk copies its own bytes",
       "\x01" + CompressedChunk(std::string("\0ab", 3)) + CompressedChunk("\x02" "c" + Word16(0x0000)), "abcccc"},
      {"copy token cut short", "\x01" + CompressedChunk("\x02" "a\x01"), std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(Decompress(c.Container), c.Expected) << c.What;
}

TEST(VBADecompressor, StartsAtTheOffsetAndSpansChunks) {
  std::string text;
  // More than 8192 bytes of text need at least three chunks, since one chunk yields at most 4096.
  for (int i = 0; text.size() < 9000; ++i) text += "line " + std::to_string(i) + "\r\n";
  // The five bytes of "cache" stand before the container, so it starts at offset 5; offset 0 meets
  // a 'c' where the signature byte belongs.
  const std::string stream = "cache" + test::CompressLiterals(text);
  EXPECT_EQ(Decompress(stream, 5), text);
  EXPECT_EQ(Decompress(stream, 0), std::nullopt) << "no signature at the stream's start";
  // A negative offset and one just past the last byte are refused like bad data, with no result
  // instead of an exception.
  EXPECT_EQ(Decompress(stream, -1), std::nullopt);
  EXPECT_EQ(Decompress(stream, static_cast<int64_t>(stream.size())), std::nullopt);
}

// The kept storage of a document holding Items, loaded as the reader does.
std::unique_ptr<TXLSFileStorage> LoadKept(const std::vector<test::TTreeItem>& Items, const std::string& Name) {
  // The tree is committed and opened again from its bytes, so Load works on a finished document
  // and not on the one being built.
  auto doc = TCompoundFile::CreateInMemory();
  test::AddTree(doc.Root(), Items);
  doc.Commit();
  auto storage = std::make_unique<TXLSFileStorage>(Utf8ToWide(Name));
  // The ASSERT macros need a function returning void, so a failed load is only reported here and
  // the caller goes on with the storage as it is.
  EXPECT_EQ(storage->Load(TCompoundFile::OpenBytes(doc.Bytes()).Root()), 1) << Name;
  return storage;
}

TEST(VBAFileStorage, LoadsTreeAndWritesItBack) {
  const auto items = test::SampleProjectTree("P");
  const auto kept = LoadKept(items, "P");
  ASSERT_EQ(kept->GetCount(), 4);  // PROJECT, PROJECTwm, UserForm1, VBA
  // Children are numbered from 0, and an index outside the range gives null. Modules of a project
  // differ: they are numbered from 1 and a bad index throws.
  EXPECT_EQ(kept->GetChild(-1), nullptr);
  EXPECT_EQ(kept->GetChild(kept->GetCount()), nullptr);
  // Looking up a child's own name has to give back the same object, which also shows that no two
  // children answer to one name.
  for (int i = 0; i < kept->GetCount(); ++i) EXPECT_EQ(kept->GetChildByName(kept->GetChild(i)->GetName()), kept->GetChild(i));
  EXPECT_NE(kept->GetChildByName(u"vba"), nullptr) << "ASCII letters match in any case";
  EXPECT_NE(kept->GetChildByName(u"userFORM1"), nullptr);
  EXPECT_EQ(kept->GetChildByName(u"VBA2"), nullptr);

  auto out = TCompoundFile::CreateInMemory();
  TCFStorage root = out.Root();
  ASSERT_EQ(kept->Write(root), 1);
  out.Commit();
  // The listing is taken before the second Write, so it shows the result of the first one alone.
  EXPECT_EQ(test::KeptListing(std::string(out.Bytes().begin(), out.Bytes().end())), test::ItemsListing(items));
  // Write does not merge into or replace an existing storage; a caller needs a root that has none
  // of that name.
  EXPECT_EQ(kept->Write(root), -1) << "a storage of that name exists";
}

// The two spellings differ only in the case of a Cyrillic first letter. Folding stops at ASCII, so
// they count as different names here, whereas "vba" finds "VBA".
TEST(VBAFileStorage, NonAsciiLettersAreComparedAsTheyStand) {
  const auto kept = LoadKept({{"P/Лист", "x"}}, "P");
  EXPECT_NE(kept->GetChildByName(u"Лист"), nullptr);
  EXPECT_EQ(kept->GetChildByName(u"лист"), nullptr);
}

TEST(VBAFileStorage, MissingItemsDoNotLoad) {
  auto doc = TCompoundFile::CreateInMemory();
  test::AddTree(doc.Root(), {{"Ctls", "1234"}, {"_VBA_PROJECT_CUR/VBA/dir", "x"}});
  doc.Commit();
  const TCompoundFile back = TCompoundFile::OpenBytes(doc.Bytes());
  // The wanted name is the beginning of one that exists, so this fails only if whole names are
  // compared.
  EXPECT_EQ(TXLSFileStorage(u"_VBA_PROJECT").Load(back.Root()), -1);
  EXPECT_EQ(TXLSFileStorage(u"Ctls").Load(back.Root()), -1) << "a stream is no storage";
  EXPECT_EQ(TXLSFileStream(u"_VBA_PROJECT_CUR").Load(back.Root()), -1) << "a storage is no stream";
  // A default-constructed storage stands for no document at all; Load reports it as a failure like
  // a missing name.
  EXPECT_EQ(TXLSFileStorage(u"x").Load(TCFStorage()), -1);
  // The document holds "Ctls": the ASCII case of the name does not matter when loading from a
  // document either.
  TXLSFileStream ctls(u"ctls");
  ASSERT_EQ(ctls.Load(back.Root()), 1);
  EXPECT_EQ(ctls.GetData()->GetStringWithZero(0, ctls.GetData()->GetDataSize()), "1234");
}

TEST(VBAFileStorage, DeepNestingIsNotKept) {
  // Depth counts the storages between P and the leaf stream: depth 2 gives "P/s0/s1/leaf".
  const auto nested = [](int Depth) {
    std::string path = "P/";
    for (int i = 0; i < Depth; ++i) path += "s" + std::to_string(i) + "/";
    return std::vector<test::TTreeItem>{{path + "leaf", "x"}};
  };
  // Both sides of the limit: 32 levels below P load, and one more makes the whole load fail
  // instead of cutting the tree off at the limit.
  for (const int depth : {32, 33}) {
    auto doc = TCompoundFile::CreateInMemory();
    test::AddTree(doc.Root(), nested(depth));
    doc.Commit();
    EXPECT_EQ(TXLSFileStorage(u"P").Load(TCompoundFile::OpenBytes(doc.Bytes()).Root()), depth <= 32 ? 1 : -1)
        << depth << " storages below the kept one";
  }
}

// Directory entries of a hostile document can all point at one long chain:
// such a tree would hold more than the document, and is not kept.
TEST(VBAFileStorage, StreamsSharingSectorsAreNotKept) {
  // The small streams are 4096 bytes because shorter ones would go to the mini stream, where a
  // start sector counts in other units. At this size they use ordinary sectors like "big", so its
  // start sector can be put into their entries unchanged.
  std::vector<test::TTreeItem> items{{"P/big", std::string(64 * 1024, 'b')}};
  for (int i = 0; i < 8; ++i) items.push_back({"P/s" + std::to_string(i), std::string(4096, 's')});
  auto doc = TCompoundFile::CreateInMemory();
  test::AddTree(doc.Root(), items);
  doc.Commit();
  std::vector<uint8_t> bytes = doc.Bytes();
  // A directory entry: the UTF-16 name first, the start sector at 116, the size at 120.
  const auto entryOf = [&bytes](std::u16string_view Name) {
    // The key is the name in little-endian UTF-16 with its terminating zero, so a longer name with
    // the same beginning does not match. The stream contents are plain runs of 'b' and 's' without
    // zero bytes and cannot match either.
    std::vector<uint8_t> key;
    for (char16_t c : Name) key.insert(key.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    key.insert(key.end(), {0, 0});
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    EXPECT_NE(at, bytes.end());
    return static_cast<size_t>(at - bytes.begin());
  };
  // The untouched document has to load first; otherwise the failure below could have some other
  // cause than the shared sectors.
  ASSERT_EQ(TXLSFileStorage(u"P").Load(TCompoundFile::OpenBytes(bytes).Root()), 1);
  const size_t big = entryOf(u"big");
  for (int i = 0; i < 8; ++i) {
    const size_t entry = entryOf(Utf8ToWide("s" + std::to_string(i)));
    // Eight bytes take in the four of the start sector and the low four of the size, enough for
    // 65536. Both must be changed together, as the old size of 4096 would read only the beginning
    // of the long chain.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(big + 116), 8, bytes.begin() + static_cast<std::ptrdiff_t>(entry + 116));
  }
  // Nine streams of 64 KB now claim 576 KB, while the document was built from 96 KB of stream
  // data.
  EXPECT_EQ(TXLSFileStorage(u"P").Load(TCompoundFile::OpenBytes(bytes).Root()), -1);
}

TEST(VBAProject, ReadsCodePageNameAndModules) {
  // The storage is declared before the project, which gets a plain pointer to it, so it is
  // destroyed after the project.
  const auto kept = LoadKept(test::SampleProjectTree("P"), "P");
  TXLSVBAProject project;
  project.Init(kept.get());
  EXPECT_EQ(project.GetCodePage(), 1251);
  EXPECT_EQ(project.GetProjectName(), u"Проект");
  ASSERT_EQ(project.GetCount(), 2) << "a module beyond the announced count is not stored";
  EXPECT_EQ(project.GetModule(1)->GetName(), u"Module1");
  EXPECT_EQ(project.GetModule(1)->GetSourceCode(), Utf8ToWide(test::kModuleSource));
  EXPECT_EQ(project.GetModule(2)->GetName(), u"Лист1");
  EXPECT_EQ(project.GetModule(2)->GetSourceCode(), u"") << "its stream is missing";
  // With two modules the valid indexes are 1 and 2, so these are the neighbours on both sides and
  // a negative one. ADD_FAILURE is reached only if GetModule returns without throwing.
  for (const int index : {0, 3, -1}) {
    try {
      project.GetModule(index);
      ADD_FAILURE() << "index " << index;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Invalid index");
    }
  }
}

// GetCount follows the announced number, 3, and not the one module described. The remaining places
// hold null, so code walking the modules must check each pointer even when the index is in range.
TEST(VBAProject, AnnouncedModulesTheDirDoesNotDescribeAreEmpty) {
  const std::string dir = test::SampleDir("P", 3, {{"Only", "Only", 0}});
  const auto kept = LoadKept({{"P/VBA/_VBA_PROJECT", "\xCC\x61"},
                              {"P/VBA/dir", test::CompressLiterals(dir)},
                              {"P/VBA/Only", test::CompressLiterals("x = 1")}},
                             "P");
  TXLSVBAProject project;
  project.Init(kept.get());
  ASSERT_EQ(project.GetCount(), 3);
  EXPECT_EQ(project.GetModule(1)->GetSourceCode(), u"x = 1");
  EXPECT_EQ(project.GetModule(2), nullptr);
  EXPECT_EQ(project.GetModule(3), nullptr);
}

TEST(VBAProject, UnreadableProjectsHaveNoModules) {
  const auto sample = test::SampleProjectTree("P");
  // Drops every item whose path begins with Path: "P/VBA/" removes the whole storage, a full path
  // removes one stream.
  const auto without = [&](const std::string& Path) {
    std::vector<test::TTreeItem> items;
    for (const auto& item : sample)
      if (item.Path.rfind(Path, 0) != 0) items.push_back(item);
    return items;
  };
  // The old items go first, so the new stream does not meet an item of the same name. For "P/VBA"
  // this clears the storage and lets a stream take its place.
  const auto replaced = [&](const std::string& Path, const std::string& Bytes) {
    auto items = without(Path);
    items.push_back({Path, Bytes});
    return items;
  };
  struct TCase {
    const char* What;
    std::vector<test::TTreeItem> Items;
  };
  // Each case breaks one thing the project needs: the VBA storage, the _VBA_PROJECT stream with
  // its two leading bytes CC 61, or a dir stream that decompresses. The kept storage itself still
  // loads in each of them; only the project comes out empty.
  const std::vector<TCase> cases = {
      {"no VBA storage", without("P/VBA/")},
      {"VBA is a stream", replaced("P/VBA", "stream")},
      {"no _VBA_PROJECT stream", without("P/VBA/_VBA_PROJECT")},
      {"wrong signature", replaced("P/VBA/_VBA_PROJECT", "\xCD\x61\xFF\xFF")},
      {"signature cut short", replaced("P/VBA/_VBA_PROJECT", "\xCC")},
      {"no dir stream", without("P/VBA/dir")},
      {"dir not compressed", replaced("P/VBA/dir", test::SampleDir("P", 1, {{"Module1", "Module1", 0}}))},
  };
  for (const TCase& c : cases) {
    const auto kept = LoadKept(c.Items, "P");
    TXLSVBAProject project;
    project.Init(kept.get());
    EXPECT_EQ(project.GetCount(), 0) << c.What;
  }
  // A project may also be initialised without a storage, as happens for a workbook that has none;
  // it then has no modules and does not fail.
  TXLSVBAProject none;
  none.Init(nullptr);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST(VBAProject, DirRecordsRunningPastTheDataEndTheWalk) {
  // A module name whose size runs past the data, and a doc string whose
  // Unicode size does.
  const std::string modules = test::DirRecord(0x000F, Word16(1)) + test::DirRecord(0x0013, Word16(0));
  // The sizes lie just below 2^32, where a 32-bit sum of position and size would wrap: adding
  // 0xFFFFFFF0 moves back by 16 and 0xFFFFFFFF by one. A bounds check made on such a sum would
  // pass, so the size has to be compared with what is left.
  for (const std::string& tail : {Word16(0x0019) + Long32(0xFFFFFFF0) + "Mod",
                                  test::DirRecord(0x0005, "d") + Word16(0x0040) + Long32(0xFFFFFFFF)}) {
    const auto kept = LoadKept({{"P/VBA/_VBA_PROJECT", "\xCC\x61"}, {"P/VBA/dir", test::CompressLiterals(modules + tail)}},
                               "P");
    TXLSVBAProject project;
    project.Init(kept.get());
    // The announced count stays, but the module is null because the walk ended before it was fully
    // described.
    ASSERT_EQ(project.GetCount(), 1);
    EXPECT_EQ(project.GetModule(1), nullptr);
  }
}

// ---- The workbook's kept items through load and save

uint16_t Limit(int FileFormat) { return FileFormat == 1 ? 2080 : 8224; }

std::vector<test::TBiffRec> Records(const std::string& File, int FileFormat) {
  return test::WalkRecords(test::BookStream(File, FileFormat), Limit(FileFormat));
}

size_t CountOf(const std::vector<test::TBiffRec>& Recs, uint16_t Id) {
  return static_cast<size_t>(std::count_if(Recs.begin(), Recs.end(), [Id](const auto& r) { return r.Id == Id; }));
}

// BIFF8: character count, option byte 1, UTF-16; BIFF5: the count and the
// text in the workbook's code page, the form the reader takes.
std::string CodeNameBody(std::u16string_view Name, int FileFormat, int CodePage) {
  // For "Лист1" in code page 1251 this gives a count of 5 and 5 bytes, 7 in all; the BIFF8 form
  // below has the same count, the option byte and 10 bytes of text, 13 in all.
  if (FileFormat == 1) {
    const std::string text = WideToCodePage(Name, CodePage);
    return Word16(static_cast<uint16_t>(text.size())) + text;
  }
  std::string body = Word16(static_cast<uint16_t>(Name.size())) + '\x01';
  for (char16_t c : Name) body += Word16(c);
  return body;
}

IXLSWorkBook Opened(const std::string& File) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  // The stream ends with this function while the book is used afterwards, so what the tests ask of
  // the book later is read without it.
  TMemoryStream in(File);
  EXPECT_EQ(book->Open(in), 1);
  return book;
}

std::string Saved(TXLSWorkbook& Book, int FileFormat) {
  TMemoryStream out;
  EXPECT_EQ(Book.SaveAs(out, FileFormat), 1);
  return out.TakeBytes();
}

TEST(VBAWorkbook, KeptItemsLoadWithTheWorkbook) {
  for (const int format : {1, 2}) {
    IXLSWorkBook book = Opened(test::VBAWorkbookFile(format));
    ASSERT_TRUE(book->VBADefined()) << format;
    EXPECT_EQ(book->GetVBA()->GetName(), Utf8ToWide(test::VBAStorageName(format)));
    ASSERT_NE(book->GetCtls(), nullptr);
    EXPECT_EQ(book->GetCtls()->GetData()->GetDataSize(), sizeof test::kCtlsBytes);
    EXPECT_EQ(book->GetOriginalFileFormat(), format);
    TXLSVBAProject* project = book->GetVBAProject();
    // Equal pointers show that a second call does not build the project again, so a pointer taken
    // earlier is still good while the kept items do not change.
    EXPECT_EQ(book->GetVBAProject(), project) << "made once and kept";
    ASSERT_EQ(project->GetCount(), 2);
    EXPECT_EQ(project->GetModule(1)->GetSourceCode(), Utf8ToWide(test::kModuleSource));
  }
}

// All four pairs of loaded and saved format are run. Where they differ, the storages and streams
// are gone from the file and so are the records that refer to them, although the code names were
// set on the book.
TEST(VBAWorkbook, SavedBackOnlyInTheFormatLoadedFrom) {
  for (const int loaded : {1, 2})
    for (const int saved : {1, 2}) {
      SCOPED_TRACE("loaded " + std::to_string(loaded) + ", saved " + std::to_string(saved));
      IXLSWorkBook book = Opened(test::VBAWorkbookFile(loaded));
      // The BIFF5 form of a code name is written in the workbook's code page, so that page must
      // have the Cyrillic letters of the sheet's name.
      book->SetCodePage(1251);
      book->SetVBAObjectName(u"ThisWorkbook");
      book->GetWorkSheets().Get(1)->SetVBAObjectName(u"Лист1");
      const std::string file = Saved(*book, saved);
      const bool kept = loaded == saved;
      const auto expected = kept ? test::ItemsListing(test::SampleKeptItems(saved)) : test::TListing{};
      EXPECT_EQ(test::KeptListing(file), expected);
      const auto recs = Records(file, saved);
      EXPECT_EQ(CountOf(recs, 0x00D3), kept ? 1u : 0u) << "OBPROJ";
      EXPECT_EQ(CountOf(recs, 0x01BA), kept ? 2u : 0u) << "CODENAME of the workbook and the first sheet";
      if (!kept) continue;
      // OBPROJ and CODENAME follow REFMODE in the globals; the sheet's
      // CODENAME comes late in its substream, before EOF.
      const auto refmode = std::find_if(recs.begin(), recs.end(), [](const auto& r) { return r.Id == 0x000F; });
      // Two records must follow REFMODE before they are read by index below.
      ASSERT_LT(refmode + 2, recs.end());
      EXPECT_EQ(refmode[1].Id, 0x00D3);
      EXPECT_TRUE(refmode[1].Body.empty());
      EXPECT_EQ(refmode[2].Id, 0x01BA);
      EXPECT_EQ(std::string(refmode[2].Body.begin(), refmode[2].Body.end()), CodeNameBody(u"ThisWorkbook", saved, 1251));
      // The search starts behind the workbook's own CODENAME at refmode[2], so the next one found
      // is the sheet's.
      const auto sheetCode = std::find_if(refmode + 3, recs.end(), [](const auto& r) { return r.Id == 0x01BA; });
      ASSERT_NE(sheetCode, recs.end());
      EXPECT_EQ(std::string(sheetCode->Body.begin(), sheetCode->Body.end()), CodeNameBody(u"Лист1", saved, 1251));
      EXPECT_GT(std::count_if(recs.begin(), sheetCode, [](const auto& r) { return r.Id == 0x023E; }), 0)
          << "after the sheet's WINDOW2";

      IXLSWorkBook again = Opened(file);
      EXPECT_EQ(again->GetVBAObjectName(), u"ThisWorkbook");
      EXPECT_EQ(again->GetWorkSheets().Get(1)->GetVBAObjectName(), u"Лист1");
      EXPECT_EQ(again->GetVBAProject()->GetCount(), 2);
      // The file is loaded and saved once more to show that kept items survive when they come from
      // a file written here and not from the sample.
      EXPECT_EQ(test::KeptListing(Saved(*again, saved)), test::KeptListing(file)) << "a second round trip";
    }
}

// Setting code names is not enough to have them written: a workbook loaded without a VBA storage
// gets neither OBPROJ nor CODENAME, even though the format is unchanged.
TEST(VBAWorkbook, CodeNamesNeedAKeptStorage) {
  IXLSWorkBook book = Opened(test::PlainWorkbookFile(2));
  book->SetVBAObjectName(u"ThisWorkbook");
  book->GetWorkSheets().Get(1)->SetVBAObjectName(u"Sheet1");
  const auto recs = Records(Saved(*book, 2), 2);
  EXPECT_EQ(CountOf(recs, 0x00D3), 0u);
  EXPECT_EQ(CountOf(recs, 0x01BA), 0u);
}

TEST(VBAWorkbook, ClearVBAAndLoadsForgetTheKeptItems) {
  IXLSWorkBook book = Opened(test::VBAWorkbookFile(2));
  // Asking for the project first makes the book build and hold it; only then does the check after
  // ClearVBA show that the held project is dropped together with its storage.
  ASSERT_EQ(book->GetVBAProject()->GetCount(), 2);
  book->ClearVBA();
  EXPECT_FALSE(book->VBADefined());
  EXPECT_EQ(book->GetCtls(), nullptr);
  EXPECT_EQ(book->GetVBAProject()->GetCount(), 0) << "made again from no storage";
  const std::string file = Saved(*book, 2);
  EXPECT_TRUE(test::KeptListing(file).empty());
  EXPECT_EQ(CountOf(Records(file, 2), 0x00D3), 0u);

  IXLSWorkBook reloaded = Opened(test::VBAWorkbookFile(2));
  // The same holds for a second Open on one book: the project built from the first file must not
  // outlive it when the next file has no VBA.
  ASSERT_EQ(reloaded->GetVBAProject()->GetCount(), 2);
  TMemoryStream plain(test::PlainWorkbookFile(2));
  ASSERT_EQ(reloaded->Open(plain), 1);
  EXPECT_FALSE(reloaded->VBADefined());
  EXPECT_EQ(reloaded->GetCtls(), nullptr);
  EXPECT_EQ(reloaded->GetVBAProject()->GetCount(), 0);
}

TEST(VBAWorkbook, BareRecordStreamKeepsNone) {
  // BookStream takes the workbook's records out of the compound document. They still open as a
  // workbook, but without a document around them there is no storage or "Ctls" stream to keep.
  const std::vector<uint8_t> records = test::BookStream(test::VBAWorkbookFile(2), 2);
  IXLSWorkBook book = Opened(std::string(records.begin(), records.end()));
  EXPECT_FALSE(book->VBADefined());
  EXPECT_EQ(book->GetCtls(), nullptr);
}

// A kept storage holding a stream whose name no compound document may hold
// (written by a careless program): it loads, but cannot be written back.
std::string FileWithUnwritableName() {
  auto items = test::SampleKeptItems(2);
  // The item is added under a permitted name and renamed in the finished bytes, since the writer
  // would not accept the final name.
  items.push_back({"_VBA_PROJECT_CUR/Xbad", "x"});
  std::string file = test::WorkbookWith(test::PlainWorkbookFile(2), 2, items);
  // The name as UTF-16 bytes, given with its length because it contains zeros.
  const std::string name("X\0b\0a\0d\0", 8);
  const size_t at = file.find(name);
  EXPECT_NE(at, std::string::npos);
  // Only the low byte of the first letter changes, so "Xbad" becomes "!bad" with the same length
  // and the rest of the directory entry still fits. The check is needed because EXPECT_NE does not
  // stop the function when the name is not found.
  if (at != std::string::npos) file[at] = '!';
  return file;
}

TEST(VBAWorkbook, KeptItemsThatCannotBeWrittenFailTheSave) {
  IXLSWorkBook book = Opened(FileWithUnwritableName());
  ASSERT_TRUE(book->VBADefined());
  // The odd name is accepted on loading, which makes sure that the failures below come from
  // writing.
  ASSERT_NE(book->GetVBA()->GetChildByName(u"!bad"), nullptr);

  TMemoryStream out;
  EXPECT_EQ(book->SaveAs(out, 2), -1);
  // An empty stream means that the kept items are tried before any output reaches the caller, so a
  // failed save leaves no partial workbook.
  EXPECT_EQ(out.GetSize(), 0) << "nothing written to the stream";

  test::TTempDir dir;
  const std::string target = dir / "book.xls";
  // The target starts out as a BIFF5 workbook, so even a complete BIFF8 save over it would show as
  // a difference.
  const std::string before = test::PlainWorkbookFile(1);
  test::WriteFileBytes(target, std::vector<uint8_t>(before.begin(), before.end()));
  EXPECT_EQ(book->SaveAs(Utf8ToWide(target), 2), -1);
  const auto after = test::ReadFileBytes(target);
  EXPECT_EQ(std::string(after.begin(), after.end()), before) << "the previous file stays";
  // The single entry is the target itself; a leftover from the failed save would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1)
      << "no temporary file is left";
  // The same book saves well over the same target once the kept items are not part of the output,
  // so the failed attempts have not made it unusable.
  EXPECT_EQ(book->SaveAs(Utf8ToWide(target), 1), 1) << "BIFF5 does not write the kept items";
}

}  // namespace
}  // namespace rz
