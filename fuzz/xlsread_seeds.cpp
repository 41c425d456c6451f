// Writes the seed corpus of xlsread_fuzz into a folder: BIFF8 and BIFF5
// record streams holding the globals and worksheet records the reader
// handles, bare and inside a compound document, the latter also with a kept
// VBA storage and "Ctls" stream next to it.
#include <cstdio>
#include <string>

#include "biff/biffcrypt.h"  // tests/biff
#include "biff/vbatree.h"    // tests/biff
#include "platform/compoundfile.h"

namespace {

using rz::test::Cat;
using rz::test::TRecord;
using rz::test::Words;
using Bytes = std::vector<uint8_t>;

// Builds the globals, a worksheet and a chart substream nested before the worksheet's closing EOF.
// The version decides the BOF words and the string layouts; most other bodies are shared by both
// versions.
std::vector<TRecord> Book(uint16_t version) {
  const bool biff8 = version == 0x0600;
  // BIFF8 strings carry an option byte after the length, 0 meaning one byte per character; BIFF5
  // strings have none. The cell text further down has a 16-bit length instead of this 8-bit one.
  const Bytes name = biff8 ? Bytes{5, 0, 'S', 'h', 'e', 'e', 't'} : Bytes{5, 'S', 'h', 'e', 'e', 't'};
  const Bytes fontName = biff8 ? Bytes{5, 0, 'A', 'r', 'i', 'a', 'l'} : Bytes{5, 'A', 'r', 'i', 'a', 'l'};
  const Bytes text = biff8 ? Bytes{3, 0, 0, 'a', 'b', 'c'} : Bytes{3, 0, 'a', 'b', 'c'};
  // Record order matters in two places. The second shared string announces 4 wide characters but
  // has only 'x' in 0x00FC; the 0x003C record repeats the option byte 1 and supplies 'y', 'z',
  // 'w'. The formula in row 7 holds only a reference to the shared formula in 0x04BC, and its
  // 0xFFFF result word marks a text result, which the 0x0207 record delivers as "ok". Among the
  // plain values, the double with top word 0x4059 is 100, and RK value 0x0A is the integer 2 (10
  // >> 2, with bit 1 marking an integer).
  std::vector<TRecord> r{
      {0x0809, Words({version, 5, 0, 0, 0, 0, 0, 0})},
      {0x0042, Words({1252})},
      {0x0022, Words({1})},
      {0x003D, Words({0, 0, 0, 0, 0, 0, 0, 1})},
      {0x0031, Cat(Words({200, 2, 0x7FFF, 700, 0, 0, 0}), fontName)},
      {0x041E, Cat(Words({164}), biff8 ? Bytes{3, 0, 0, '0', '.', '0'} : Bytes{3, '0', '.', '0'})},
      {0x00E0, Words({0, 164, 0xFFF5, 0x20, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x40})},
      {0x00E0, Words({0, 14, 0x0001, 0x20, 0, 0, 0, 0, 0, 0})},
      {0x0293, Words({0x8000, 0xFF00})},
      {0x0092, Words({2, 0x00FF, 0, 0xFF00, 0})},
      {0x0085, Cat(Words({0, 0, 0}), name)},
      {0x0017, biff8 ? Words({1, 0, 0, 0}) : Bytes{1, 3, 'S'}},
      {0x00FC, Cat(Words({2, 0, 2, 0}), Bytes{3, 0, 0, 'o', 'n', 'e', 4, 0, 1, 'x', 0})},
      {0x003C, Bytes{1, 'y', 0, 'z', 0, 'w', 0}},
      {0x0018, Cat(Words({0x20, 0x0B00, 0, 1, 0, 0, 0}), Bytes{0, 6, 0x3B, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0})},
      {0x000A, {}},
      {0x0809, Words({version, 0x10, 0, 0, 0, 0, 0, 0})},
      {0x0208, Words({0, 0, 4, 0x8190, 0, 0, 0xC0, 0x0F})},
      {0x007D, Words({0, 3, 4096, 15, 1, 0})},
      {0x0203, Words({0, 0, 16, 0, 0, 0, 0x4059})},
      {0x027E, Words({0, 1, 15, 0x0A, 0})},
      {0x00BD, Words({1, 0, 15, 6, 0, 15, 10, 0, 2})},
      {0x00BE, Words({2, 0, 15, 15, 15, 2})},
      {0x00FD, Words({3, 0, 15, 1, 0})},
      {0x0204, Cat(Words({4, 0, 15}), text)},
      {0x0205, Words({5, 0, 15, 1})},
      {0x0006, Cat(Words({6, 0, 15, 0, 0, 0, 0, 0, 0, 0}), Bytes{3, 0, 0x1E, 5, 0})},
      {0x0006, Cat(Words({7, 0, 15, 0, 0, 0, 0xFFFF, 0, 0, 0}), Bytes{5, 0, 1, 7, 0, 0, 0})},
      {0x04BC, Cat(Words({7, 9, 0}), Bytes{0, 0, 3, 0, 0x1E, 1, 0})},
      {0x0207, biff8 ? Bytes{2, 0, 0, 'o', 'k'} : Bytes{2, 0, 'o', 'k'}},
      {0x023E, Words({0x2B6, 0, 0, 0, 0})},
      {0x0041, Words({1, 2, 2, 1, 0})},
      {0x001D, Cat(Bytes{3}, Cat(Words({0, 0, 0, 1, 0, 16383}), Bytes{0, 0}))},
      {0x00A1, Words({9, 100, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {0x0014, biff8 ? Cat(Words({6}), Bytes{0, '&', 'L', 'a', '&', 'C', 'b'}) : Bytes{6, '&', 'L', 'a', '&', 'C', 'b'}},
      {0x00E5, Words({1, 8, 9, 0, 1})},
      {0x001B, Words({1, 5, 0, 255})},
      {0x0081, Words({0x1C1})},
      {0x0809, Words({version, 0x20, 0, 0, 0, 0, 0, 0})},
      {0x000A, {}},
      {0x000A, {}},
  };
  return r;
}

// A path that cannot be opened is passed over without a message, and main goes on to the next
// file.
void Save(const std::string& path, const Bytes& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  // Each version yields three files: the bare stream, the same stream in a compound document, and
  // that document with the kept items added.
  for (uint16_t version : {uint16_t{0x0600}, uint16_t{0x0500}}) {
    const Bytes stream = rz::test::Frame(Book(version));
    // The high byte names the file: 0x0600 >> 8 gives "reader6", 0x0500 gives "reader5".
    const std::string stem = dir + "/reader" + std::to_string(version >> 8);
    Save(stem + ".bin", stream);
    auto doc = rz::TCompoundFile::CreateInMemory();
    doc.Root()
        .CreateStream(version == 0x0600 ? u"Workbook" : u"Book")
        ->Write(stream.data(), static_cast<int64_t>(stream.size()));
    doc.Commit();
    Save(stem + ".xls", doc.Bytes());
    // The same document is extended and committed again, so the first .xls must be saved before
    // this step to stay without the VBA items.
    rz::test::AddTree(doc.Root(), rz::test::SampleKeptItems(version == 0x0600 ? 2 : 1));
    doc.Commit();
    Save(stem + "vba.xls", doc.Bytes());
  }
  return 0;
}
