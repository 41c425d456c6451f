/*
 * Reads and writes compound documents, which keep a tree of storages and streams in fixed-size
 * sectors linked by allocation tables. Opening holds the whole input in memory; Parse checks the
 * header, loads the tables and turns the directory into entries, and stream handles then read from
 * that image through runs of offsets. A created document keeps each stream's bytes in its entry
 * until Commit has TCFWriter lay out a complete new image. Handles share one TCFDocument and name
 * their element by entry index, so after parsing entries are appended but never removed or
 * reordered.
 */
#include "platform/compoundfile.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/atomicsave.h"

namespace rz {

namespace {

// The largest number a sector can have; the values above it serve as marks in the tables.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kDirEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kHeaderDifatCount = 109;
// With the closing zero, 31 units fill the 64-byte name field of a directory entry.
constexpr size_t kMaxNameLength = 31;
constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

// Version 3 layout used when writing.
constexpr uint32_t kWriteSectorShift = 9;
constexpr uint32_t kWriteSectorSize = 1u << kWriteSectorShift;
constexpr uint32_t kWriteEntriesPerSector = kWriteSectorSize / 4;

[[noreturn]] void Fail(const char* message) { throw ECompoundFileError(std::string_view(message)); }

// Numbers are stored low byte first and put together byte by byte, so neither alignment nor the
// host's byte order matters: FE FF reads as 0xFFFE.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Rounds up without forming a + b - 1, which could overflow: 513 over 512 gives 2, and 0 gives 0.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// Simple upper-casing of one code unit; surrogates stand for themselves.
char16_t UpperUnit(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 u = u_toupper(c);
  // An upper-case form outside the 16-bit range does not fit one unit, so the character is kept as
  // it is.
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

// Must fold case exactly as NameLess does, because FindChild searches with one and confirms the
// match with the other.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperUnit(a[i]) != UpperUnit(b[i])) return false;
  return true;
}

// The directory's order: a shorter name first, then the upper-cased units.
bool NameLess(std::u16string_view a, std::u16string_view b) {
  // Length decides before spelling, so "Z" sorts before "AB".
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

// Applied to names of new elements; names read from an opened document are taken as stored. A zero
// character would end the name early when DecodeEntry reads it back.
void CheckElementName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength)
    Fail("A compound-document element name must have 1 to 31 characters");
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0)
      Fail("A compound-document element name must not contain / \\ : ! or a zero character");
}

// Reads a whole stream from its start and sets it back to the start.
std::vector<uint8_t> ReadWhole(TStream& stream) {
  try {
    stream.SetPosition(0);
    const int64_t size = stream.GetSize();
    // Where size_t has 32 bits, a larger stream would otherwise be cut short by the cast below.
    if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max())
      Fail("The compound document is too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    stream.SetPosition(0);
    return bytes;
  } catch (const EStreamError& e) {
    throw ECompoundFileError(e.Message());
  }
}

}  // namespace

// One element of the directory. Children are entry indexes in name order.
struct TCFEntry {
  // An opened document describes a stream by Size and StartSector, a created one by Data alone,
  // whose length is the stream's size.
  WideString Name;
  TCFElementType Type = TCFElementType::Stream;
  std::vector<uint32_t> Children;
  uint64_t Size = 0;
  // Counts mini sectors when Size is below the document's cutoff, otherwise ordinary sectors. In
  // the root entry it is where the mini stream begins.
  uint32_t StartSector = kEndOfChain;  // opened documents
  std::vector<uint8_t> Data;           // created documents
};

// The shared state behind a document's handles.
class TCFDocument {
 public:
  bool ReadOnly = true;
  // Handles and Children refer to entries by index, since appending may move the vector and
  // invalidate references into it.
  std::vector<TCFEntry> Entries;  // entry 0 is the root storage

  // Opened documents.
  std::vector<uint8_t> Image;
  uint32_t SectorShift = 9;
  uint32_t SectorSize = 512;
  uint32_t SectorCount = 0;
  uint32_t MiniCutoff = kMiniStreamCutoff;
  // For each sector, the number of the next one in its chain or a mark. MiniFat does the same for
  // the 64-byte mini sectors.
  std::vector<uint32_t> Fat;
  std::vector<uint32_t> MiniFat;
  // The mini stream is located when the first small stream needs it, so a broken one does not stop
  // the document from opening.
  bool MiniStreamResolved = false;
  std::vector<uint64_t> MiniStreamSectors;  // file offsets of the mini stream's sectors

  // Created documents.
  WideString FileName;  // empty: in memory
  // Filled by Commit when FileName is empty.
  std::vector<uint8_t> Committed;

  void Parse();
  std::vector<uint8_t> Serialize() const;

  struct TRun {
    uint64_t Offset;  // in Image
    uint64_t Length;
  };
  std::vector<TRun> StreamRuns(const TCFEntry& entry);

  // The first child of that name (and kind, when given), or -1.
  int32_t FindChild(uint32_t storage, std::u16string_view name,
                    std::optional<TCFElementType> type = std::nullopt) const;
  uint32_t AddChild(uint32_t storage, std::u16string_view name, TCFElementType type);
  void CheckWritable() const {
    if (ReadOnly) Fail("The compound document is open for reading only");
  }

 private:
  // The header takes up a whole sector, hence the + 1: sector 0 begins at byte 512 with a shift of
  // 9 and at 4096 with a shift of 12.
  uint64_t SectorOffset(uint32_t sector) const { return (static_cast<uint64_t>(sector) + 1) << SectorShift; }
  const uint8_t* SectorData(uint32_t sector) const { return Image.data() + SectorOffset(sector); }
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t start, uint32_t slots,
                              uint64_t wanted) const;
  std::vector<uint32_t> ReadTable(const std::vector<uint32_t>& sectors) const;
  std::vector<uint32_t> FatSectors(const uint8_t* header) const;
  void ParseDirectory(uint32_t firstSector, bool version3);
  void ResolveMiniStream();
};

namespace {

// A directory entry as stored.
struct TRawEntry {
  WideString Name;
  uint8_t Type;
  uint32_t Left, Right, Child, Start;
  uint64_t Size;
};

TRawEntry DecodeEntry(const uint8_t* p, bool version3) {
  TRawEntry e;
  const uint16_t nameBytes = Get16(p + 64);
  // The stored length counts bytes including the closing zero: 22 gives 10 units, enough for "Root
  // Entry". With an implausible length all 32 units are scanned, up to the first zero.
  size_t units = (nameBytes % 2 == 0 && nameBytes >= 2 && nameBytes <= 64) ? nameBytes / 2 - 1 : 32;
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = Get16(p + 2 * i);
    if (c == 0) break;
    e.Name += c;
  }
  e.Type = p[66];
  e.Left = Get32(p + 68);
  e.Right = Get32(p + 72);
  e.Child = Get32(p + 76);
  e.Start = Get32(p + 116);
  // In version 3 just the low half of the size field counts; the high half may hold leftovers.
  e.Size = version3 ? Get32(p + 120) : Get64(p + 120);
  return e;
}

}  // namespace

// The sectors of a chain through table, from start: wanted sectors, or up to
// the end mark when wanted is kUnbounded. Every slot must lie below slots and
// be met once.
std::vector<uint32_t> TCFDocument::Chain(const std::vector<uint32_t>& table, uint32_t start, uint32_t slots,
                                         uint64_t wanted) const {
  // With the table {1, 2, end mark} and start 0, an unbounded walk gives 0, 1, 2, while wanted = 2
  // gives 0, 1 and does not look at what follows. If wanted is 0, the start is not examined at
  // all.
  std::vector<uint32_t> chain;
  // As no slot may repeat, a chain has at most slots members and the walk must end even in a
  // damaged table.
  std::vector<bool> seen(slots);
  uint32_t s = start;
  while (chain.size() < wanted) {
    if (s == kEndOfChain && wanted == kUnbounded) break;
    // The marks lie above kMaxRegSect, so an end mark met before the wanted count is reached fails
    // here too.
    if (s > kMaxRegSect || s >= slots || s >= table.size()) Fail("A sector chain of the compound document is broken");
    if (seen[s]) Fail("A sector chain of the compound document loops");
    seen[s] = true;
    chain.push_back(s);
    s = table[s];
  }
  return chain;
}

// Does no range check of its own: the sectors must already be below SectorCount, which both
// FatSectors and Chain see to. A 512-byte sector yields 128 entries.
std::vector<uint32_t> TCFDocument::ReadTable(const std::vector<uint32_t>& sectors) const {
  const uint32_t perSector = SectorSize / 4;
  std::vector<uint32_t> table;
  table.reserve(sectors.size() * perSector);
  for (uint32_t s : sectors) {
    const uint8_t* p = SectorData(s);
    for (uint32_t i = 0; i < perSector; ++i) table.push_back(Get32(p + 4 * i));
  }
  return table;
}

// The FAT's own sectors, from the header's list and the DIFAT chain.
std::vector<uint32_t> TCFDocument::FatSectors(const uint8_t* header) const {
  const uint32_t count = Get32(header + 44);
  // Checked before reserve, so a false count cannot ask for a huge allocation.
  if (count > SectorCount) Fail("The compound document claims more FAT sectors than it holds");
  std::vector<uint32_t> sectors;
  sectors.reserve(count);
  for (uint32_t i = 0; i < kHeaderDifatCount && sectors.size() < count; ++i)
    sectors.push_back(Get32(header + 76 + 4 * i));
  // The last entry of a DIFAT sector links to the next one, which leaves 127 of 128 for FAT
  // sectors when sectors have 512 bytes.
  const uint32_t perSector = SectorSize / 4 - 1;
  std::vector<bool> seen(SectorCount);
  uint32_t difat = Get32(header + 68);
  // Runs when the FAT has more sectors than the 109 the header can list.
  while (sectors.size() < count) {
    if (difat >= SectorCount) Fail("The DIFAT of the compound document ends early");
    if (seen[difat]) Fail("The DIFAT of the compound document loops");
    seen[difat] = true;
    const uint8_t* p = SectorData(difat);
    for (uint32_t i = 0; i < perSector && sectors.size() < count; ++i) sectors.push_back(Get32(p + 4 * i));
    difat = Get32(p + 4 * perSector);
  }
  // Covers the numbers from both the header and the DIFAT, before ReadTable turns them into
  // addresses.
  for (uint32_t s : sectors)
    if (s >= SectorCount) Fail("A FAT sector of the compound document lies past its end");
  return sectors;
}

// The order matters: the header gives the sector size, which is needed to read the FAT, and the
// FAT is needed to follow the chains of the mini FAT and the directory.
void TCFDocument::Parse() {
  if (Image.size() < kHeaderSize) Fail("The file is too short to be a compound document");
  if (!TCompoundFile::HasSignature(Image)) Fail("The file is not a compound document");
  const uint8_t* h = Image.data();
  const uint16_t major = Get16(h + 26);
  SectorShift = Get16(h + 30);
  if (Get16(h + 28) != 0xFFFE || (major != 3 && major != 4) || (SectorShift != 9 && SectorShift != 12) ||
      Get16(h + 32) != 6)
    Fail("The compound document has an unsupported header");
  SectorSize = 1u << SectorShift;
  MiniCutoff = Get32(h + 56);
  // A truncated last sector reads as zeros.
  const uint64_t sectors = CeilDiv(std::max<uint64_t>(Image.size(), SectorSize) - SectorSize, SectorSize);
  // Keeps sector numbers clear of the marks.
  if (sectors > kMaxRegSect) Fail("The compound document is too large");
  SectorCount = static_cast<uint32_t>(sectors);
  // Pads the image to whole sectors, so that any sector below SectorCount can be read in full.
  // With 512-byte sectors, 1300 bytes hold a header and 2 sectors and grow to 1536.
  Image.resize((sectors + 1) * SectorSize);
  // The resize may have moved the bytes, which leaves the earlier pointer invalid.
  h = Image.data();

  Fat = ReadTable(FatSectors(h));
  const uint32_t firstMiniFat = Get32(h + 60);
  // Without a mini FAT the table stays empty, and opening a non-empty small stream then fails in
  // Chain.
  if (firstMiniFat != kEndOfChain && firstMiniFat != kFreeSect && Get32(h + 64) != 0)
    MiniFat = ReadTable(Chain(Fat, firstMiniFat, SectorCount, kUnbounded));
  ParseDirectory(Get32(h + 48), major == 3);
}

// Builds the entry tree from the stored red-black trees, walking them
// without recursion; an entry reached twice is a loop.
void TCFDocument::ParseDirectory(uint32_t firstSector, bool version3) {
  // Entries get new indexes in the order they are reached, so indexes into raw and into Entries
  // must not be mixed. Slots that no tree reaches are dropped.
  const std::vector<uint32_t> sectors = Chain(Fat, firstSector, SectorCount, kUnbounded);
  const uint32_t perSector = SectorSize / kDirEntrySize;
  std::vector<TRawEntry> raw;
  raw.reserve(sectors.size() * perSector);
  for (uint32_t s : sectors)
    for (uint32_t i = 0; i < perSector; ++i) raw.push_back(DecodeEntry(SectorData(s) + i * kDirEntrySize, version3));
  if (raw.empty() || raw[0].Type != static_cast<uint8_t>(TCFElementType::Root))
    Fail("The compound document has no root storage");

  std::vector<bool> seen(raw.size());
  // The root is taken already, so a link back to slot 0 counts as a loop.
  seen[0] = true;
  Entries.clear();
  Entries.push_back({raw[0].Name, TCFElementType::Root, {}, raw[0].Size, raw[0].Start, {}});
  // Storages still to be walked. Each pass lists one storage's children and adds the storages
  // found among them.
  std::vector<std::pair<uint32_t, uint32_t>> storages{{0, raw[0].Child}};  // entry, root of its tree
  while (!storages.empty()) {
    const auto [storage, treeRoot] = storages.back();
    storages.pop_back();
    std::vector<uint32_t> path;
    uint32_t cur = treeRoot;
    // An in-order walk with path as its stack. For a node B with A on its left and C on its right,
    // B and A are pushed, A is taken, then B, and B's right link leads to C.
    while (cur != kNoStream || !path.empty()) {
      for (; cur != kNoStream; cur = raw[cur].Left) {
        if (cur >= raw.size()) Fail("A directory entry of the compound document lies past its end");
        // One set of marks serves all storages, so an entry cannot belong to two of them either.
        if (seen[cur]) Fail("The directory of the compound document loops");
        seen[cur] = true;
        path.push_back(cur);
      }
      const TRawEntry& e = raw[path.back()];
      path.pop_back();
      if (e.Type != static_cast<uint8_t>(TCFElementType::Storage) &&
          e.Type != static_cast<uint8_t>(TCFElementType::Stream))
        Fail("The directory of the compound document holds an invalid entry");
      // Bounds the size by what the sectors can hold before chains are measured from it.
      if (e.Type == static_cast<uint8_t>(TCFElementType::Stream) && e.Size > uint64_t{SectorCount} * SectorSize)
        Fail("A stream of the compound document is larger than the file");
      const auto index = static_cast<uint32_t>(Entries.size());
      Entries.push_back({e.Name, static_cast<TCFElementType>(e.Type), {}, e.Size, e.Start, {}});
      // Entries is indexed afresh here because the push_back above may have moved it.
      Entries[storage].Children.push_back(index);
      // The child link is followed for storages; that of a stream is ignored.
      if (e.Type == static_cast<uint8_t>(TCFElementType::Storage)) storages.emplace_back(index, e.Child);
      cur = e.Right;
    }
    // A tree out of order still gives children in name order, for look-ups.
    std::vector<uint32_t>& children = Entries[storage].Children;
    // Stable, so elements whose names differ only in case keep their tree order and FindChild
    // meets the earlier one first.
    std::stable_sort(children.begin(), children.end(),
                     [this](uint32_t a, uint32_t b) { return NameLess(Entries[a].Name, Entries[b].Name); });
  }
}

void TCFDocument::ResolveMiniStream() {
  if (MiniStreamResolved) return;
  const TCFEntry& root = Entries[0];
  // The root's size, not the end mark, sets how many sectors are taken. If the chain is broken,
  // Chain throws before anything is stored, and the next small stream tries again.
  for (uint32_t s : Chain(Fat, root.StartSector, SectorCount, CeilDiv(root.Size, SectorSize)))
    MiniStreamSectors.push_back(SectorOffset(s));
  MiniStreamResolved = true;
}

// Follows the stream's chain and joins neighbouring sectors into one run. A 5000-byte stream in
// sectors 7 to 16 of 512 bytes each becomes a single run at offset 4096: nine full sectors and 392
// bytes of the tenth.
std::vector<TCFDocument::TRun> TCFDocument::StreamRuns(const TCFEntry& entry) {
  std::vector<TRun> runs;
  if (entry.Size == 0) return runs;
  const bool mini = entry.Size < MiniCutoff;
  std::vector<uint32_t> chain;
  uint32_t unit;
  if (mini) {
    ResolveMiniStream();
    // Mini sector numbers must stay inside the mini stream, since they index MiniStreamSectors
    // below.
    const uint64_t miniSectors = std::min<uint64_t>(CeilDiv(Entries[0].Size, kMiniSectorSize),
                                                    MiniStreamSectors.size() * (SectorSize / kMiniSectorSize));
    chain = Chain(MiniFat, entry.StartSector, static_cast<uint32_t>(miniSectors), CeilDiv(entry.Size, kMiniSectorSize));
    unit = kMiniSectorSize;
  } else {
    chain = Chain(Fat, entry.StartSector, SectorCount, CeilDiv(entry.Size, SectorSize));
    unit = SectorSize;
  }
  uint64_t left = entry.Size;
  for (uint32_t s : chain) {
    uint64_t offset;
    if (mini) {
      const uint64_t inMini = static_cast<uint64_t>(s) * kMiniSectorSize;
      // Mini sector 10 starts at byte 640 of the mini stream; with 512-byte sectors that is byte
      // 128 of its second sector.
      offset = MiniStreamSectors[inMini >> SectorShift] + (inMini & (SectorSize - 1));
    } else {
      offset = SectorOffset(s);
    }
    // The last sector counts just for the bytes that are left, so padding never becomes part of
    // the stream.
    const uint64_t length = std::min<uint64_t>(left, unit);
    if (!runs.empty() && runs.back().Offset + runs.back().Length == offset)
      runs.back().Length += length;
    else
      runs.push_back({offset, length});
    left -= length;
  }
  return runs;
}

int32_t TCFDocument::FindChild(uint32_t storage, std::u16string_view name,
                               std::optional<TCFElementType> type) const {
  const std::vector<uint32_t>& children = Entries[storage].Children;
  // Relies on Children being sorted by NameLess, which ParseDirectory and AddChild maintain.
  auto at = std::lower_bound(children.begin(), children.end(), name,
                             [this](uint32_t c, std::u16string_view n) { return NameLess(Entries[c].Name, n); });
  // Names that compare equal stand side by side, so a stream and a storage of one name can be told
  // apart by type.
  for (; at != children.end() && SameName(Entries[*at].Name, name); ++at)
    if (!type || Entries[*at].Type == *type) return static_cast<int32_t>(*at);
  return -1;
}

// Does not look for an existing element of that name; the callers do that first.
uint32_t TCFDocument::AddChild(uint32_t storage, std::u16string_view name, TCFElementType type) {
  const auto index = static_cast<uint32_t>(Entries.size());
  // May move Entries, so references to entries taken before this call become invalid.
  Entries.push_back({WideString(name), type, {}, 0, kEndOfChain, {}});
  std::vector<uint32_t>& children = Entries[storage].Children;
  // The new index goes in behind names that compare equal, which keeps the list sorted without
  // sorting it again.
  children.insert(std::upper_bound(children.begin(), children.end(), name,
                                   [this](std::u16string_view n, uint32_t c) { return NameLess(n, Entries[c].Name); }),
                  index);
  return index;
}

namespace {

struct TTreeLinks {
  uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
  uint8_t Color = 1;  // 0 red, 1 black
};

// Checks a 64-bit count before narrowing it, so that no sector number can wrap or reach the marks.
uint32_t ToSectors(uint64_t count) {
  if (count > kMaxRegSect) Fail("The compound document would be too large");
  return static_cast<uint32_t>(count);
}

// A balanced tree over ids[lo, hi) (in name order): the nodes of the deepest
// level are red when that level is not the root, every other node black,
// which satisfies the red-black rules.
uint32_t BuildTree(const std::vector<uint32_t>& ids, size_t lo, size_t hi, int depth, int redDepth,
                   std::vector<TTreeLinks>& links) {
  if (lo >= hi) return kNoStream;
  // Four ids give ids[2] as the root with ids[1] and ids[3] below it, and ids[0] alone on the
  // deepest level, red. Halving keeps the levels above the deepest one full.
  const size_t mid = lo + (hi - lo) / 2;
  const uint32_t left = BuildTree(ids, lo, mid, depth + 1, redDepth, links);
  const uint32_t right = BuildTree(ids, mid + 1, hi, depth + 1, redDepth, links);
  TTreeLinks& node = links[ids[mid]];
  node.Left = left;
  node.Right = right;
  node.Color = depth == redDepth ? 0 : 1;
  return ids[mid];
}

// The depth of the deepest level, the root being at 0: 1 id gives 0, 2 or 3 give 1, and 4 to 7
// give 2.
int TreeHeight(size_t n) {
  int h = 0;
  while (n >>= 1) ++h;
  return h;
}

// Relies on the image being zero-filled for the bytes it leaves alone. A null e marks an unused
// slot, which gets just its links.
void EncodeEntry(uint8_t* p, const TCFEntry* e, const TTreeLinks& links, uint32_t start, uint64_t size) {
  Put32(p + 68, links.Left);
  Put32(p + 72, links.Right);
  Put32(p + 76, links.Child);
  if (!e) return;
  for (size_t i = 0; i < e->Name.size(); ++i) Put16(p + 2 * i, e->Name[i]);
  // The length includes the closing zero, as DecodeEntry expects: 10 characters are stored as 22.
  Put16(p + 64, static_cast<uint16_t>(2 * (e->Name.size() + 1)));
  p[66] = static_cast<uint8_t>(e->Type);
  p[67] = links.Color;
  Put32(p + 116, start);
  Put64(p + 120, size);
}

void WriteChainRun(std::vector<uint32_t>& table, uint32_t first, uint32_t count) {
  // First 5 and count 3 set slot 5 to 6, slot 6 to 7 and slot 7 to the end mark. A count of 0
  // writes nothing.
  for (uint32_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

// Lays out a version 3 document and writes its image. The sectors hold, in
// this order: FAT, DIFAT, directory, mini FAT, mini stream, large streams.
class TCFWriter {
 public:
  // Each step needs the ones before it: the trees and the stream plan use the directory ids, and
  // the FAT can be sized only once the other sectors are counted.
  explicit TCFWriter(const std::vector<TCFEntry>& entries) : FEntries(entries) {
    AssignIds();
    BuildTrees();
    PlanStreams();
    SizeFat();
  }

  std::vector<uint8_t> Image() {
    // Zero filling also supplies the padding behind short streams and the header and directory
    // fields that are not set later.
    FImage.assign(kHeaderSize + static_cast<uint64_t>(Total()) * kWriteSectorSize, 0);
    WriteStreamsAndTables();
    WriteHeaderAndDifat();
    WriteDirectory();
    return std::move(FImage);
  }

 private:
  static constexpr uint32_t kEntriesPerDirSector = kWriteSectorSize / kDirEntrySize;

  // This position and those derived from it shift while SizeFat runs and are final once it
  // returns.
  uint32_t FirstDir() const { return FFatSectors + FDifatSectors; }
  uint32_t FirstMiniFat() const { return FirstDir() + FDirSectors; }
  uint32_t FirstMiniStream() const { return FirstMiniFat() + FMiniFatSectors; }
  uint32_t FirstLarge() const { return FirstMiniStream() + FMiniStreamSectors; }
  uint32_t Total() const { return FirstLarge() + FLargeSectors; }
  uint8_t* Sector(uint32_t s) { return FImage.data() + kHeaderSize + static_cast<uint64_t>(s) * kWriteSectorSize; }
  const TCFEntry& EntryOf(uint32_t id) const { return FEntries[FOrder[id]]; }
  static bool IsMini(const TCFEntry& e) { return e.Data.size() < kMiniStreamCutoff; }

  // Directory ids in breadth-first order; a storage's children get
  // consecutive ids in name order.
  void AssignIds() {
    // FOrder serves as both the result and the queue. If the root holds storage A and stream B,
    // and A holds C, the ids are 0 for the root, 1 for A, 2 for B and 3 for C.
    FOrder.push_back(0);
    // An entry that no storage lists any longer keeps kNoStream and is left out of the image.
    FDirId.assign(FEntries.size(), kNoStream);
    FDirId[0] = 0;
    for (size_t i = 0; i < FOrder.size(); ++i)
      for (uint32_t child : FEntries[FOrder[i]].Children) {
        FDirId[child] = static_cast<uint32_t>(FOrder.size());
        FOrder.push_back(child);
      }
  }

  void BuildTrees() {
    FLinks.resize(FOrder.size());
    for (uint32_t id = 0; id < FOrder.size(); ++id) {
      const TCFEntry& e = EntryOf(id);
      if (e.Type == TCFElementType::Stream || e.Children.empty()) continue;
      std::vector<uint32_t> ids;
      for (uint32_t child : e.Children) ids.push_back(FDirId[child]);
      const int height = TreeHeight(ids.size());
      // A single child gets a red depth of -1, which matches no level, so the root of its tree
      // stays black.
      FLinks[id].Child = BuildTree(ids, 0, ids.size(), 0, height > 0 ? height : -1, FLinks);
    }
  }

  // First sector (or mini sector) of every stream with data.
  void PlanStreams() {
    // Storages and empty streams keep the end mark, which later steps read as having no data.
    FStart.assign(FOrder.size(), kEndOfChain);
    uint64_t miniSectors = 0, largeSectors = 0;
    for (uint32_t id = 0; id < FOrder.size(); ++id) {
      const TCFEntry& e = EntryOf(id);
      if (e.Type != TCFElementType::Stream || e.Data.empty()) continue;
      // The limit comes from the 32-bit size that version 3 entries carry.
      if (e.Data.size() > 0xFFFFFFFFu) Fail("A stream of a version 3 compound document must be smaller than 4 GB");
      // Small and large streams are numbered separately. Two small streams of 100 and 70 bytes
      // take two mini sectors each and start at 0 and 2.
      uint64_t& next = IsMini(e) ? miniSectors : largeSectors;
      FStart[id] = ToSectors(next);  // large streams: relative to FirstLarge until SizeFat
      next += CeilDiv(e.Data.size(), IsMini(e) ? kMiniSectorSize : kWriteSectorSize);
    }
    FMiniSectors = ToSectors(miniSectors);
    FLargeSectors = ToSectors(largeSectors);
    FDirSectors = ToSectors(CeilDiv(FOrder.size() * kDirEntrySize, kWriteSectorSize));
    // Each mini sector costs 4 bytes here and 64 in the mini stream: 130 of them need 2 sectors of
    // mini FAT and 17 of mini stream.
    FMiniFatSectors = ToSectors(CeilDiv(miniSectors * 4, kWriteSectorSize));
    FMiniStreamSectors = ToSectors(CeilDiv(miniSectors * kMiniSectorSize, kWriteSectorSize));
  }

  // The FAT covers itself and the DIFAT: both grow until they fit.
  void SizeFat() {
    // If the other parts take 128 sectors, the first pass finds 1 FAT sector, the second finds 2
    // because that sector needs an entry as well, and the third changes nothing. The counts never
    // shrink, so the loop cannot swing back and forth.
    for (;;) {
      const uint64_t fat = CeilDiv(Total(), kWriteEntriesPerSector);
      // The header lists 109 FAT sectors and each DIFAT sector 127 more, so 110 need one DIFAT
      // sector and 237 need two.
      const uint64_t difat = fat > kHeaderDifatCount ? CeilDiv(fat - kHeaderDifatCount, kWriteEntriesPerSector - 1) : 0;
      if (fat <= FFatSectors && difat <= FDifatSectors) break;
      FFatSectors = ToSectors(std::max<uint64_t>(fat, FFatSectors));
      FDifatSectors = ToSectors(std::max<uint64_t>(difat, FDifatSectors));
    }
    // Only now is FirstLarge known, so the starts of large streams become absolute sector numbers.
    // Mini sector numbers stay relative to the mini stream.
    for (uint32_t id = 0; id < FOrder.size(); ++id)
      if (FStart[id] != kEndOfChain && !IsMini(EntryOf(id))) FStart[id] += FirstLarge();
  }

  void WriteTable(const std::vector<uint32_t>& table, uint32_t firstSector) {
    // Entry 130 lands in the second sector at byte 8, as each sector takes 128 entries.
    for (size_t i = 0; i < table.size(); ++i)
      Put32(Sector(firstSector + static_cast<uint32_t>(i / kWriteEntriesPerSector)) + 4 * (i % kWriteEntriesPerSector),
            table[i]);
  }

  void WriteStreamsAndTables() {
    // The table fills whole sectors, so entries past the last sector in use remain marked free.
    std::vector<uint32_t> fat(static_cast<uint64_t>(FFatSectors) * kWriteEntriesPerSector, kFreeSect);
    // The FAT and DIFAT sectors are marked as such instead of being chained, because they are
    // found through the header.
    std::fill_n(fat.begin(), FFatSectors, kFatSect);
    std::fill_n(fat.begin() + FFatSectors, FDifatSectors, kDifSect);
    WriteChainRun(fat, FirstDir(), FDirSectors);
    WriteChainRun(fat, FirstMiniFat(), FMiniFatSectors);
    WriteChainRun(fat, FirstMiniStream(), FMiniStreamSectors);
    std::vector<uint32_t> miniFat(static_cast<uint64_t>(FMiniFatSectors) * kWriteEntriesPerSector, kFreeSect);
    for (uint32_t id = 0; id < FOrder.size(); ++id) {
      if (FStart[id] == kEndOfChain) continue;
      const std::vector<uint8_t>& data = EntryOf(id).Data;
      if (IsMini(EntryOf(id))) {
        WriteChainRun(miniFat, FStart[id], static_cast<uint32_t>(CeilDiv(data.size(), kMiniSectorSize)));
        // The mini stream's sectors are consecutive, so a mini sector's place follows from its
        // number alone and data may run across sector borders.
        std::memcpy(Sector(FirstMiniStream()) + uint64_t{FStart[id]} * kMiniSectorSize, data.data(), data.size());
      } else {
        WriteChainRun(fat, FStart[id], static_cast<uint32_t>(CeilDiv(data.size(), kWriteSectorSize)));
        std::memcpy(Sector(FStart[id]), data.data(), data.size());
      }
    }
    WriteTable(fat, 0);
    WriteTable(miniFat, FirstMiniFat());
  }

  void WriteHeaderAndDifat() {
    uint8_t* h = FImage.data();
    std::memcpy(h, TCompoundFile::kSignature, sizeof TCompoundFile::kSignature);
    Put16(h + 24, 0x003E);  // minor version
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);  // byte order
    Put16(h + 30, kWriteSectorShift);
    Put16(h + 32, 6);  // mini sector shift
    Put32(h + 44, FFatSectors);
    Put32(h + 48, FirstDir());
    Put32(h + 56, kMiniStreamCutoff);
    // With no small streams there is no mini FAT, and its start is the end mark. The DIFAT start
    // below follows the same rule.
    Put32(h + 60, FMiniFatSectors ? FirstMiniFat() : kEndOfChain);
    Put32(h + 64, FMiniFatSectors);
    Put32(h + 68, FDifatSectors ? FFatSectors : kEndOfChain);
    Put32(h + 72, FDifatSectors);
    // The FAT occupies the first sectors of the file, so its nth sector simply has number n.
    for (uint32_t i = 0; i < kHeaderDifatCount; ++i) Put32(h + 76 + 4 * i, i < FFatSectors ? i : kFreeSect);
    const uint32_t perDifat = kWriteEntriesPerSector - 1;
    for (uint32_t d = 0; d < FDifatSectors; ++d) {
      uint8_t* p = Sector(FFatSectors + d);
      for (uint32_t i = 0; i < perDifat; ++i) {
        // Continues where the header's list stops: the first DIFAT sector begins with FAT sector
        // 109, the second with 236.
        const uint64_t fatSector = kHeaderDifatCount + uint64_t{d} * perDifat + i;
        Put32(p + 4 * i, fatSector < FFatSectors ? static_cast<uint32_t>(fatSector) : kFreeSect);
      }
      // The last slot links to the next DIFAT sector, in the place where FatSectors looks for it.
      Put32(p + 4 * perDifat, d + 1 < FDifatSectors ? FFatSectors + d + 1 : kEndOfChain);
    }
  }

  // The root's stream is the mini stream; unused slots stay empty.
  void WriteDirectory() {
    // Fills the last directory sector completely: 5 elements take 2 sectors, and slots 5 to 7 are
    // written as unused.
    for (uint32_t id = 0; id < FDirSectors * kEntriesPerDirSector; ++id) {
      uint8_t* p = Sector(FirstDir() + id / kEntriesPerDirSector) + (id % kEntriesPerDirSector) * kDirEntrySize;
      if (id >= FOrder.size()) {
        // An unused slot still needs its links set to kNoStream, because a zero would point to the
        // root.
        EncodeEntry(p, nullptr, TTreeLinks{}, 0, 0);
        continue;
      }
      const TCFEntry& e = EntryOf(id);
      // The root's size covers whole mini sectors, not the sum of the small streams' lengths.
      if (id == 0)
        EncodeEntry(p, &e, FLinks[0], FMiniStreamSectors ? FirstMiniStream() : kEndOfChain,
                    uint64_t{FMiniSectors} * kMiniSectorSize);
      else if (e.Type == TCFElementType::Stream)
        EncodeEntry(p, &e, FLinks[id], FStart[id], e.Data.size());
      else
        EncodeEntry(p, &e, FLinks[id], 0, 0);
    }
  }

  // A reference, so the entries must outlive the writer and stay unchanged while it works;
  // Serialize uses it within one expression.
  const std::vector<TCFEntry>& FEntries;
  std::vector<uint32_t> FOrder;  // directory id -> entry index
  std::vector<uint32_t> FDirId;  // entry index -> directory id
  std::vector<TTreeLinks> FLinks;
  std::vector<uint32_t> FStart;  // directory id -> first sector or mini sector
  uint32_t FFatSectors = 0, FDifatSectors = 0, FDirSectors = 0, FMiniFatSectors = 0, FMiniStreamSectors = 0;
  uint32_t FMiniSectors = 0, FLargeSectors = 0;
  std::vector<uint8_t> FImage;
};

}  // namespace

std::vector<uint8_t> TCFDocument::Serialize() const { return TCFWriter(Entries).Image(); }

// ---- TCFStream

struct TCFStream::TRun : TCFDocument::TRun {
  // Runs follow each other without gaps from offset 0, which the search in ReadRuns depends on.
  uint64_t StreamOffset;
};

// The chain is resolved here, so a damaged one throws when the stream is opened, not in a later
// read. Streams of a created document have no runs and use the entry's Data.
TCFStream::TCFStream(std::shared_ptr<TCFDocument> doc, uint32_t entry) : FDoc(std::move(doc)), FEntry(entry) {
  if (!FDoc->ReadOnly) return;
  uint64_t at = 0;
  for (const auto& r : FDoc->StreamRuns(FDoc->Entries[FEntry])) {
    FRuns.push_back({r, at});
    at += r.Length;
  }
}

TCFStream::~TCFStream() = default;

uint64_t TCFStream::Size() const noexcept {
  const TCFEntry& e = FDoc->Entries[FEntry];
  return FDoc->ReadOnly ? e.Size : e.Data.size();
}

int64_t TCFStream::GetSize() { return static_cast<int64_t>(Size()); }

// Gives a view when the stream lies in one piece in an opened document's image. Otherwise the
// result is empty, as it also is for an empty stream, so callers must be ready to fall back to
// Read. The view points into the document's image and is valid only as long as the document
// exists.
std::span<const uint8_t> TCFStream::InPlaceBytes() const noexcept {
  if (!FDoc->ReadOnly || FRuns.size() != 1 || FRuns[0].Length != Size()) return {};
  return {FDoc->Image.data() + FRuns[0].Offset, static_cast<size_t>(FRuns[0].Length)};
}

WideString TCFStream::GetName() const { return FDoc->Entries[FEntry].Name; }

int64_t TCFStream::Read(void* Buffer, int64_t Count) {
  const uint64_t size = Size();
  // A position at or past the end reads nothing, which also keeps the subtraction below from
  // wrapping.
  if (FPosition >= size || Count <= 0) return 0;
  const auto n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(Count), size - FPosition));
  if (FDoc->ReadOnly) return static_cast<int64_t>(ReadRuns(static_cast<uint8_t*>(Buffer), n));
  std::memcpy(Buffer, FDoc->Entries[FEntry].Data.data() + FPosition, n);
  FPosition += n;
  return static_cast<int64_t>(n);
}

// The caller has already limited count to what is left of the stream, so the loop cannot run past
// the last run.
size_t TCFStream::ReadRuns(uint8_t* out, size_t count) {
  // Sequential reads find the right run already in FRunHint; the search is for the first read
  // after a seek to another run.
  if (FRunHint >= FRuns.size() || FPosition < FRuns[FRunHint].StreamOffset ||
      FPosition >= FRuns[FRunHint].StreamOffset + FRuns[FRunHint].Length) {
    const auto it = std::upper_bound(FRuns.begin(), FRuns.end(), FPosition,
                                     [](uint64_t pos, const TRun& r) { return pos < r.StreamOffset; });
    // The search finds the first run that starts after the position, and the one before it holds
    // the position. With runs at 0, 1024 and 3072, position 1500 finds index 2 and uses 1.
    FRunHint = static_cast<size_t>(it - FRuns.begin()) - 1;
  }
  size_t done = 0;
  while (done < count) {
    const TRun& r = FRuns[FRunHint];
    const uint64_t inRun = FPosition - r.StreamOffset;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, r.Length - inRun));
    std::memcpy(out + done, FDoc->Image.data() + r.Offset + inRun, n);
    done += n;
    FPosition += n;
    // At the end of the stream the hint stays on the last run, so it remains a valid index.
    if (FPosition == r.StreamOffset + r.Length && FRunHint + 1 < FRuns.size()) ++FRunHint;
  }
  return done;
}

void TCFStream::Write(const void* Buffer, int64_t Count) {
  if (FDoc->ReadOnly) throw EWriteError("The compound document is open for reading only");
  if (Count <= 0) return;
  // Looked up again on each call because creating other elements may move the entries.
  std::vector<uint8_t>& data = FDoc->Entries[FEntry].Data;
  const auto n = static_cast<size_t>(Count);
  // Writing after a seek past the end fills the gap with zeros.
  if (FPosition + n > data.size()) data.resize(FPosition + n);
  std::memcpy(data.data() + FPosition, Buffer, n);
  FPosition += n;
}

int64_t TCFStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                       : Origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(FPosition)
                                                          : GetSize();
  // The base is not negative, so neither limit can overflow. From position 10, an offset of -10 is
  // accepted and -11 refused; a position past the end is allowed.
  if (Offset < -base) throw EStreamError("Seek before the start of a stream");
  if (Offset > std::numeric_limits<int64_t>::max() - base) throw EStreamError("Seek past the largest position");
  FPosition = static_cast<uint64_t>(base + Offset);
  return static_cast<int64_t>(FPosition);
}

void TCFStream::SetSize(int64_t Size) {
  if (FDoc->ReadOnly) throw EWriteError("The compound document is open for reading only");
  // Growth adds zeros and a negative size counts as 0. The position does not move, even when it
  // ends up past the new end.
  FDoc->Entries[FEntry].Data.resize(static_cast<size_t>(std::max<int64_t>(Size, 0)));
}

// ---- TCFStorage

TCFStorage::TCFStorage(std::shared_ptr<TCFDocument> doc, uint32_t entry) : FDoc(std::move(doc)), FEntry(entry) {}

// A storage without a document is what OpenStorage returns for a missing name. The reading methods
// treat it as empty, while creating in it fails in CheckWritable.
WideString TCFStorage::GetName() const { return FDoc ? FDoc->Entries[FEntry].Name : WideString(); }

std::vector<TCFElementInfo> TCFStorage::EnumElements() const {
  std::vector<TCFElementInfo> list;
  if (!FDoc) return list;
  for (uint32_t child : FDoc->Entries[FEntry].Children) {
    const TCFEntry& e = FDoc->Entries[child];
    const bool stream = e.Type == TCFElementType::Stream;
    list.push_back({e.Name, e.Type, stream ? (FDoc->ReadOnly ? e.Size : e.Data.size()) : 0});
  }
  return list;
}

// Concerns the whole document, whichever storage is asked. For an opened one it is the image as
// padded to whole sectors, for a created one the stream data without tables or directory.
uint64_t TCFStorage::DocumentSize() const {
  if (!FDoc) return 0;
  if (FDoc->ReadOnly) return FDoc->Image.size();
  uint64_t total = 0;
  for (const TCFEntry& e : FDoc->Entries) total += e.Data.size();
  return total;
}

// A missing name gives null, and so does a name that belongs to a storage.
std::unique_ptr<TCFStream> TCFStorage::OpenStream(std::u16string_view Name) const {
  const int32_t child = FDoc ? FDoc->FindChild(FEntry, Name, TCFElementType::Stream) : -1;
  if (child < 0) return nullptr;
  return std::make_unique<TCFStream>(FDoc, static_cast<uint32_t>(child));
}

TCFStorage TCFStorage::OpenStorage(std::u16string_view Name) const {
  const int32_t child = FDoc ? FDoc->FindChild(FEntry, Name, TCFElementType::Storage) : -1;
  if (child < 0) return {};
  return TCFStorage(FDoc, static_cast<uint32_t>(child));
}

std::unique_ptr<TCFStream> TCFStorage::CreateStream(std::u16string_view Name) {
  CheckWritable();
  CheckElementName(Name);
  // Searches for either kind, because a new stream takes the place of a storage of the same name
  // as well.
  int32_t child = FDoc->FindChild(FEntry, Name);
  if (child >= 0) {
    // The entry is reused under its old index and keeps its stored spelling. Handles already open
    // on the stream see it emptied, and children of a replaced storage drop out of the next
    // commit.
    TCFEntry& e = FDoc->Entries[child];
    e.Type = TCFElementType::Stream;
    e.Children.clear();
    e.Data.clear();
  } else {
    child = static_cast<int32_t>(FDoc->AddChild(FEntry, Name, TCFElementType::Stream));
  }
  return std::make_unique<TCFStream>(FDoc, static_cast<uint32_t>(child));
}

TCFStorage TCFStorage::CreateStorage(std::u16string_view Name) {
  CheckWritable();
  CheckElementName(Name);
  // Unlike CreateStream, this refuses to replace an existing element of either kind.
  if (FDoc->FindChild(FEntry, Name) >= 0) Fail("An element of that name already exists in the storage");
  return TCFStorage(FDoc, FDoc->AddChild(FEntry, Name, TCFElementType::Storage));
}

void TCFStorage::CheckWritable() const {
  if (!FDoc) Fail("There is no storage to create an element in");
  FDoc->CheckWritable();
}

// ---- TCompoundFile

TCompoundFile::TCompoundFile(std::shared_ptr<TCFDocument> doc) : FDoc(std::move(doc)) {}

// Takes over the caller's bytes without copying them. If Parse throws, the half-read document is
// released and no handle to it exists.
TCompoundFile TCompoundFile::OpenBytes(std::vector<uint8_t>&& Bytes) {
  auto doc = std::make_shared<TCFDocument>();
  doc->Image = std::move(Bytes);
  doc->Parse();
  return TCompoundFile(std::move(doc));
}

TCompoundFile TCompoundFile::OpenBytes(std::span<const uint8_t> Bytes) {
  return OpenBytes(std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
}

TCompoundFile TCompoundFile::OpenStream(TStream& Stream) { return OpenBytes(ReadWhole(Stream)); }

// The file is closed on return, since the document works from its copy in memory.
TCompoundFile TCompoundFile::OpenFile(const WideString& FileName) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(FileName, fmOpenRead);
  } catch (const EStreamError& e) {
    throw ECompoundFileError(e.Message());
  }
  return OpenStream(*file);
}

// The empty name is what tells Commit to keep the result in memory.
TCompoundFile TCompoundFile::CreateInMemory() { return CreateFile(WideString()); }

// Nothing is written to disk before Commit, so a bad path shows up there and not here.
TCompoundFile TCompoundFile::CreateFile(const WideString& FileName) {
  auto doc = std::make_shared<TCFDocument>();
  doc->ReadOnly = false;
  doc->FileName = FileName;
  doc->Entries.push_back({u"Root Entry", TCFElementType::Root, {}, 0, kEndOfChain, {}});
  return TCompoundFile(std::move(doc));
}

bool TCompoundFile::HasSignature(std::span<const uint8_t> Bytes) noexcept {
  // The length is compared first, so shorter input is never read past its end.
  return Bytes.size() >= sizeof kSignature && std::memcmp(Bytes.data(), kSignature, sizeof kSignature) == 0;
}

TCFStorage TCompoundFile::Root() const { return TCFStorage(FDoc, 0); }

bool TCompoundFile::IsReadOnly() const noexcept { return FDoc->ReadOnly; }

void TCompoundFile::Commit() {
  FDoc->CheckWritable();
  // The image is complete before the target is touched, so a layout error leaves an existing file
  // as it was. Each call builds it anew from the current entries, and the document stays writable
  // for further commits.
  std::vector<uint8_t> image = FDoc->Serialize();
  if (FDoc->FileName.empty())
    FDoc->Committed = std::move(image);
  else
    try {
      AtomicSave(WideToUtf8(FDoc->FileName),
                 [&image](TStream& file) { file.WriteBuffer(image.data(), static_cast<int64_t>(image.size())); });
    } catch (const EStreamError& e) {
      throw ECompoundFileError(e.Message());
    }
}

// Empty before the first Commit and for documents with a file name. The reference shows the newest
// image, as a later Commit replaces the contents.
const std::vector<uint8_t>& TCompoundFile::Bytes() const { return FDoc->Committed; }

}  // namespace rz
