// Writes the seed corpus of compounddoc_fuzz into a folder: compound
// documents with plain, RC4-encrypted and XOR-obfuscated record streams,
// bare record streams, and a tree of storages with streams of every size
// class, as the tests build them.
#include <cstdio>
#include <string>

#include "biff/biffcrypt.h"  // tests/biff
#include "platform/compoundfile.h"

namespace {

using rz::test::TRecord;

// Two substreams, each from a BOF to its EOF: the workbook globals, then a worksheet. The first
// BOF body starts with the little-endian words 0x0600 (version) and 0x0005 (globals).
std::vector<TRecord> Records() {
  std::vector<uint8_t> bof(16, 0);
  bof[1] = 0x06, bof[2] = 0x05;
  std::vector<uint8_t> big(1500);
  // The factor 7 is odd, so the pattern runs through all 256 byte values before repeating; i = 37
  // gives 259, stored as 3. The two 1500-byte bodies also carry the stream past several 1024-byte
  // boundaries, where BIFF8 RC4 changes its block key.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  return {{rz::test::kBOF, bof},
          {0x00E1, {0xB0, 0x04}},
          {rz::test::kBoundSheet, {0x40, 0, 0, 0, 0, 0, 2, 'S', '1'}},
          {0x00FC, big},
          {0x003C, big},
          {rz::test::kEOF, {}},
          {rz::test::kBOF, {0, 6, 0x10, 0, 0, 0, 0, 0}},
          {0x0203, std::vector<uint8_t>(14, 1)},
          {rz::test::kEOF, {}}};
}

std::vector<uint8_t> WithFilePass(std::vector<uint8_t> filePass, rz::test::TStreamCipher& cipher) {
  auto records = Records();
  // Index 1 puts FilePass right behind the first BOF, so a reader has the key data before it meets
  // the encrypted bodies.
  records.insert(records.begin() + 1, {rz::test::kFilePass, std::move(filePass)});
  return rz::test::EncryptRecords(records, cipher);
}

std::vector<uint8_t> RC4(const std::u16string& password) {
  rz::TMD5Digest key;
  // RC4FilePass fills key as well as returning the record body, so the cipher must be built after
  // it.
  auto filePass = rz::test::RC4FilePass(password, key);
  rz::test::TRC4Cipher cipher(key);
  return WithFilePass(filePass, cipher);
}

// biff8 reaches only XorFilePass; the records are the same for both values. As with RC4, xorKey is
// filled before the cipher is built from it.
std::vector<uint8_t> Xor(const std::u16string& password, bool biff8) {
  uint8_t xorKey[16];
  auto filePass = rz::test::XorFilePass(password, 0x4A1D, biff8, xorKey);
  rz::test::TXorCipher cipher(xorKey);
  return WithFilePass(filePass, cipher);
}

std::vector<uint8_t> Document(const char16_t* name, const std::vector<uint8_t>& stream) {
  auto doc = rz::TCompoundFile::CreateInMemory();
  rz::TCFStorage root = doc.Root();
  // The stream handle is a temporary, gone before Commit; the image is taken only after the
  // commit.
  root.CreateStream(name)->Write(stream.data(), static_cast<int64_t>(stream.size()));
  doc.Commit();
  return doc.Bytes();
}

std::vector<uint8_t> Tree() {
  auto doc = rz::TCompoundFile::CreateInMemory();
  rz::TCFStorage root = doc.Root();
  rz::TCFStorage sub = root.CreateStorage(u"_VBA_PROJECT_CUR");
  rz::TCFStorage vba = sub.CreateStorage(u"VBA");
  // The sizes lie around the compound file's limits: streams below 4096 bytes live in 64-byte mini
  // sectors, larger ones in regular sectors. 64 fills one mini sector exactly, 700 needs 11, and
  // 4096 is the first size stored in regular sectors.
  for (size_t size : {0, 1, 64, 700, 4096, 5000}) {
    std::vector<uint8_t> data(size, static_cast<uint8_t>(size));
    const std::u16string name = u"S" + rz::Utf8ToWide(std::to_string(size));
    // The same names go into the root and the storage two levels down, which gives twelve streams;
    // equal names are allowed because the storages differ.
    for (rz::TCFStorage* s : {&root, &vba})
      s->CreateStream(name)->Write(data.data(), static_cast<int64_t>(data.size()));
  }
  doc.Commit();
  return doc.Bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // "secret" is one of the passwords compounddoc_fuzz opens its input with; change both together,
  // or its reading ends at the record after FilePass.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"plain.xls", Document(u"Workbook", rz::test::Frame(Records()))},
      {"book.xls", Document(u"Book", rz::test::Frame(Records()))},
      {"bare.xls", rz::test::Frame(Records())},
      {"rc4.xls", Document(u"Workbook", RC4(u"secret"))},
      {"rc4-default.xls", Document(u"Workbook", RC4(rz::kXLSDefaultPassword))},
      {"rc4-bare.xls", RC4(u"secret")},
      {"xor8.xls", Document(u"Workbook", Xor(u"secret", true))},
      {"xor5.xls", Document(u"Book", Xor(rz::kXLSDefaultPassword, false))},
      {"tree.cfb", Tree()},
  };
  for (const auto& [name, bytes] : seeds) {
    const std::string path = std::string(argv[1]) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
