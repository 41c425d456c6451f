/*
 * Copies a storage tree out of a compound document, writes it back, and reads a VBA project from
 * the copy. Loading recurses through the storages with one byte budget shared by the whole tree;
 * writing follows the same child order. The project reader looks up its streams in the loaded
 * tree, decompresses "dir" and walks its records, gathering a module's name, stream name and text
 * offset until the module's end record stores it. The decompressor works chunk by chunk: FData
 * holds the current chunk, which copy tokens refer back to, and FDst collects the finished ones.
 */
#include "biff/xlsvba.h"

#include <algorithm>
#include <limits>

#include "biff/xlsrecordbody.h"

namespace rz {

namespace {

// Storages nested deeper than this are not kept: the tree is walked, written
// and freed recursively, and real project storages are a few levels deep.
constexpr int kMaxStorageDepth = 32;

constexpr uint32_t kChunkSize = 4096;

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameAsciiName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char16_t x, char16_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

bool HasElement(const TCFStorage& Storage, std::u16string_view Name) {
  // Both kinds are checked because a storage and a stream within one parent share a single set of
  // names.
  return Storage.OpenStorage(Name) || Storage.OpenStream(Name);
}

template <class T>
const T* ChildAs(const TXLSFileStorage& Storage, std::u16string_view Name) {
  // The result is null both when no child has the name and when the child is of the other kind, so
  // callers need one test.
  return dynamic_cast<const T*>(Storage.GetChildByName(Name));
}

// The blob's bytes as 8-bit text in CodePage, cut at the first zero.
WideString BlobText(const TXLSBlob& Blob, int CodePage) {
  return TXLSRecordBody(&Blob).Text8(0, Blob.GetDataSize(), static_cast<uint32_t>(CodePage));
}

}  // namespace

// ---- TXLSFileStream

int TXLSFileStream::Load(const TCFStorage& Storage) {
  try {
    std::unique_ptr<TCFStream> stream = Storage.OpenStream(FName);
    if (!stream) return -1;
    // A size from the listing is used as given, so the bytes loaded match what LoadTree charged to
    // its budget.
    const int64_t size = FUnknownSize ? stream->GetSize() : FSize;
    if (size < 0 || size > std::numeric_limits<uint32_t>::max()) return -1;
    auto data = std::make_unique<TXLSBlob>(static_cast<uint32_t>(size));
    const int64_t read = size ? stream->Read(data->GetBuff(), size) : 0;
    data->SetDataSize(static_cast<uint32_t>(read));
    FSize = static_cast<uint32_t>(size);
    // The blob is handed over after the read, so a load that fails earlier leaves the former
    // content in place.
    FData = std::move(data);
    return 1;
  } catch (const Exception&) {
    return -1;
  }
}

// An element of the same name already written is not replaced: the tree
// would lose it.
int TXLSFileStream::Write(TCFStorage& Storage) const {
  try {
    if (HasElement(Storage, FName)) return -1;
    std::unique_ptr<TCFStream> stream = Storage.CreateStream(FName);
    // A stream without loaded data is still created, empty, and counts as written.
    return FData ? FData->Write(*stream) : 1;
  } catch (const Exception&) {
    return -1;
  }
}

// ---- TXLSFileStorage

TXLSFileStorage::TXLSFileStorage(WideString Name, int Depth) : TXLSFileItem(std::move(Name)), FDepth(Depth) {}

int TXLSFileStorage::Load(const TCFStorage& Parent) {
  const TCFStorage storage = Parent.OpenStorage(FName);
  return storage ? LoadFolder(storage) : -1;
}

int TXLSFileStorage::LoadFolder(const TCFStorage& Storage) {
  // Streams of a sound document cannot hold more bytes than the document itself. In a document of
  // 10,000 bytes, a first stream of 6,000 leaves a budget of 4,000, and a second one of 6,000 ends
  // the load with -1 before its memory is allocated.
  uint64_t budget = Storage.DocumentSize();
  return LoadTree(Storage, budget);
}

int TXLSFileStorage::LoadTree(const TCFStorage& Storage, uint64_t& Budget) {
  for (const TCFElementInfo& element : Storage.EnumElements()) {
    if (element.Type == TCFElementType::Storage) {
      // The storage the load starts from has depth 0, so storages down to depth 32 are kept, and
      // one found inside a storage of depth 32 fails the load.
      if (FDepth >= kMaxStorageDepth) return -1;
      const TCFStorage sub = Storage.OpenStorage(element.Name);
      if (!sub) return -1;
      auto child = std::unique_ptr<TXLSFileStorage>(new TXLSFileStorage(element.Name, FDepth + 1));
      TXLSFileStorage& loading = *child;
      // The child joins the tree before it is loaded. After a failure the tree therefore holds
      // what was read so far, including the child that failed, and the result has to be checked
      // before the tree is used as complete.
      FChild.push_back(std::move(child));
      const int result = loading.LoadTree(sub, Budget);
      if (result != 1) return result;
    } else {
      if (element.Size > std::numeric_limits<uint32_t>::max() || element.Size > Budget) return -1;
      Budget -= element.Size;
      auto child = std::make_unique<TXLSFileStream>(element.Name, static_cast<uint32_t>(element.Size));
      TXLSFileStream& loading = *child;
      FChild.push_back(std::move(child));
      const int result = loading.Load(Storage);
      if (result != 1) return result;
    }
  }
  return 1;
}

int TXLSFileStorage::Write(TCFStorage& Parent) const {
  TCFStorage storage;
  try {
    storage = Parent.CreateStorage(FName);
  } catch (const Exception&) {
    return -1;
  }
  for (const auto& child : FChild) {
    // Nothing is rolled back on a failure: the storage and the children written before it stay in
    // Parent.
    const int result = child->Write(storage);
    if (result != 1) return result;
  }
  return 1;
}

const TXLSFileItem* TXLSFileStorage::GetChild(int Index) const {
  return Index >= 0 && Index < GetCount() ? FChild[static_cast<size_t>(Index)].get() : nullptr;
}

const TXLSFileItem* TXLSFileStorage::GetChildByName(std::u16string_view Name) const {
  for (const auto& child : FChild)
    if (SameAsciiName(child->GetName(), Name)) return child.get();
  return nullptr;
}

// ---- TXLSVBAProject

namespace {

// Ids of the records of a decompressed "dir" stream.
enum : uint16_t {
  dirCodePage = 0x0003,
  dirProjectName = 0x0004,
  dirDocString = 0x0005,
  dirHelpFilePath = 0x0006,
  dirVersion = 0x0009,
  dirConstants = 0x000C,
  dirModules = 0x000F,
  dirEnd = 0x0010,
  dirReferenceName = 0x0016,
  dirModuleName = 0x0019,
  dirModuleStreamName = 0x001A,
  dirModuleEnd = 0x002B,
  dirModuleOffset = 0x0031,
};

constexpr uint32_t kVBAProjectSignature = 0x61CC;

}  // namespace

void TXLSVBAProject::Init(const TXLSFileStorage* Storage) {
  // The former project is dropped first, so each early return below leaves a project without
  // modules and with code page 1252.
  FModules.clear();
  FModuleIndex = 0;
  FCodePage = 1252;
  FProjectName.clear();
  if (!Storage) return;
  const auto* vba = ChildAs<TXLSFileStorage>(*Storage, u"vba");
  if (!vba) return;
  const auto* project = ChildAs<TXLSFileStream>(*vba, u"_vba_project");
  // A stream without data gives an empty body, whose first word reads as 0 and so fails the
  // comparison.
  if (!project || TXLSRecordBody(project->GetData()).Word(0) != kVBAProjectSignature) return;
  const auto* dir = ChildAs<TXLSFileStream>(*vba, u"dir");
  if (!dir || !dir->GetData()) return;
  if (const auto data = TXLSVBADecompressor(*dir->GetData(), 0).Process()) ParseDir(*data, *vba);
}

// Walks the records (id word, 32-bit size, data) up to the end record.
void TXLSVBAProject::ParseDir(const TXLSBlob& Dir, const TXLSFileStorage& VBA) {
  const TXLSRecordBody body(&Dir);
  const uint64_t size = body.Size();
  // A 32-bit field at a position that may lie past the data (then 0).
  const auto longAt = [&](uint64_t pos) { return pos < size ? body.Long(static_cast<uint32_t>(pos)) : 0u; };
  // Positions are 64-bit because a length near 4 GB would wrap a 32-bit sum and send the walk
  // backwards. As it is, a record moves pos on by at least 6 bytes, so the loop ends even on
  // damaged data.
  uint64_t pos = 0;
  for (bool end = false; !end && pos + 6 <= size;) {
    const auto at = static_cast<uint32_t>(pos) + 6;
    const uint16_t id = body.Word(static_cast<uint32_t>(pos));
    const uint32_t length = body.Long(static_cast<uint32_t>(pos) + 2);
    uint64_t next = uint64_t{at} + length;
    switch (id) {
      case dirCodePage:
        // Names and module sources are decoded with this page, so it takes effect for the records
        // that follow it; earlier ones were read as 1252.
        FCodePage = body.Word(at);
        break;
      case dirProjectName:
        FProjectName = body.Text8(at, length, static_cast<uint32_t>(FCodePage));
        break;
      case dirDocString:
      case dirHelpFilePath:
      case dirConstants:
      case dirReferenceName:  // and the Unicode form after them
        // Steps over the second id word, then over its 32-bit size and data. With at = 6 and
        // length 5, next goes from 11 to 13; a size of 10 read there takes it to 13 + 4 + 10 = 27.
        next += 2;
        next += 4 + uint64_t{longAt(next)};
        break;
      case dirVersion:
        // Six data bytes follow here whatever the length field says, so next is set anew instead
        // of being advanced.
        next = uint64_t{at} + 6;
        break;
      case dirModules:  // with the project cookie record after it
        FModules.clear();
        // The count is a 16-bit word, so at most 65,535 empty entries are made. They stay null
        // until StoreModule fills them in order.
        FModules.resize(body.Word(at));
        FModuleIndex = 0;
        // The cookie record takes 8 bytes: an id word, a 32-bit size and a data word.
        next += 8;
        break;
      case dirModuleName:
        FModuleName = body.Text8(at, length, static_cast<uint32_t>(FCodePage));
        // A module name starts a new module, so the values of the one before are cleared. With the
        // offset at -1 the decompressor refuses to start, and a module that gives no offset ends
        // up with an empty source.
        FModuleStreamName.clear();
        FModuleTextOffset = -1;
        break;
      case dirModuleStreamName:
        FModuleStreamName = body.Text8(at, length, static_cast<uint32_t>(FCodePage));
        break;
      case dirModuleOffset:
        FModuleTextOffset = body.Long(at);
        break;
      case dirModuleEnd:
        StoreModule(VBA);
        break;
      case dirEnd:
        end = true;
        break;
      default:
        break;
    }
    pos = next;
  }
}

void TXLSVBAProject::StoreModule(const TXLSFileStorage& VBA) {
  // Modules beyond the announced count are ignored.
  if (FModuleIndex >= FModules.size()) return;
  WideString source;
  const auto* stream = ChildAs<TXLSFileStream>(VBA, FModuleStreamName);
  if (stream && stream->GetData())
    if (const auto text = TXLSVBADecompressor(*stream->GetData(), FModuleTextOffset).Process())
      source = BlobText(*text, FCodePage);
  // The module is stored even when its stream is missing or malformed, then with an empty source,
  // so that later modules keep their index.
  FModules[FModuleIndex++] = std::make_unique<TXLSVBAModule>(FModuleName, std::move(source));
}

const TXLSVBAModule* TXLSVBAProject::GetModule(int Index) const {
  if (Index < 1 || Index > GetCount()) throw Exception(std::string_view("Invalid index"));
  return FModules[static_cast<size_t>(Index) - 1].get();
}

// ---- TXLSVBADecompressor

TXLSVBADecompressor::TXLSVBADecompressor(const TXLSBlob& Src, int64_t Offset)
    : FSrc(Src), FOffset(Offset), FCompressedRecordEnd(Src.GetDataSize()) {}

std::unique_ptr<TXLSBlob> TXLSVBADecompressor::Process() {
  // The range test comes first because FOffset is 64-bit and may be negative or too large for the
  // cast in GetByte.
  if (FOffset < 0 || FOffset >= FCompressedRecordEnd || FSrc.GetByte(static_cast<uint32_t>(FOffset)) != 0x01)
    return nullptr;
  ++FOffset;
  // One malformed chunk discards the whole result. After a success FOffset stands at the end of
  // the data, so a second call on the same object gives null.
  while (FOffset < FCompressedRecordEnd)
    if (!ProcessChunk()) return nullptr;
  auto out = std::make_unique<TXLSBlob>(FDst.TotalSize());
  for (size_t i = 0; i < FDst.Count(); ++i) out->CopyData(*FDst.Get(i));
  return out;
}

// A chunk header: bits 0-11 the chunk's size - 3, bits 12-14 the signature
// 0b011, bit 15 set for a compressed chunk.
bool TXLSVBADecompressor::ProcessChunk() {
  if (FOffset + 2 > FCompressedRecordEnd) return false;
  const uint16_t header = FSrc.GetWord(static_cast<uint32_t>(FOffset));
  if ((header >> 12 & 0x7) != 0x3) return false;
  // The stored size counts the header. For a header of 0xB00F the chunk is compressed and takes 15
  // + 3 = 18 bytes, 16 of them after the header. A chunk that claims more than the container holds
  // is cut at its end.
  FCompressedEnd = static_cast<uint32_t>(std::min<int64_t>(FOffset + (header & 0x0FFF) + 3, FCompressedRecordEnd));
  FOffset += 2;
  FDecompressedChunkStart = FDecompressedCurrent;
  FData.Reset();
  // Keeps the total within 32 bits, the range of the output blob's size, with room for one more
  // full chunk.
  if (FDecompressedCurrent > std::numeric_limits<uint32_t>::max() - kChunkSize) return false;
  const bool ok = (header & 0x8000) ? ProcessCompressedChunk() : ProcessRawChunk();
  return ok && FDst.Append(FData) == 1;
}

// Flag bytes, each followed by up to eight tokens: bit i clear, token i is a
// literal byte; set, a copy token of two bytes.
bool TXLSVBADecompressor::ProcessCompressedChunk() {
  while (FOffset < FCompressedEnd) {
    const uint8_t flags = FSrc.GetByte(static_cast<uint32_t>(FOffset++));
    // The chunk may end in the middle of a group, and the remaining flag bits then mean nothing.
    // With flags 0x04, tokens 0 and 1 are literals, token 2 is a copy and tokens 3 to 7 are
    // literals.
    for (int i = 0; i < 8 && FOffset < FCompressedEnd; ++i) {
      if (flags >> i & 1) {
        if (FOffset + 2 > FCompressedEnd) return false;
        const uint16_t token = FSrc.GetWord(static_cast<uint32_t>(FOffset));
        FOffset += 2;
        if (!CopyToken(token)) return false;
      } else if (!Literal(FSrc.GetByte(static_cast<uint32_t>(FOffset++)))) {
        return false;
      }
    }
  }
  return true;
}

bool TXLSVBADecompressor::ProcessRawChunk() {
  // A raw chunk takes exactly 4096 bytes after its header; the end computed from the header's size
  // is not used here.
  if (FOffset + kChunkSize > FCompressedRecordEnd) return false;
  FData.CopyData(FSrc, static_cast<uint32_t>(FOffset), kChunkSize);
  FOffset += kChunkSize;
  FDecompressedCurrent += kChunkSize;
  return true;
}

bool TXLSVBADecompressor::Literal(uint8_t Value) {
  // A chunk that already holds 4096 bytes takes no more, so a further literal makes the container
  // malformed.
  if (FData.GetDataSize() >= kChunkSize) return false;
  FData.AddByte(Value);
  ++FDecompressedCurrent;
  return true;
}

// The token's high bits are the offset back - 1, its low bits the length
// - 3; the split moves with the bytes produced so far in the chunk, so that
// the offset can reach back to the chunk's start.
bool TXLSVBADecompressor::CopyToken(uint16_t Token) {
  const auto produced = static_cast<uint32_t>(FDecompressedCurrent - FDecompressedChunkStart);
  // bitCount is the smallest value from 4 up for which 2 to its power covers the bytes produced;
  // it reaches 12 at most, as a chunk ends at 4096. With 20 bytes produced it is 5 and lengthMask
  // is 0x07FF, so token 0x9801 gives offset 19 + 1 = 20 and length 1 + 3 = 4: the first four bytes
  // of the chunk are repeated.
  uint32_t bitCount = 4;
  while ((1u << bitCount) < produced) ++bitCount;
  const uint32_t lengthMask = 0xFFFFu >> bitCount;
  const uint32_t offset = ((Token & ~lengthMask & 0xFFFFu) >> (16 - bitCount)) + 1;
  const uint32_t length = (Token & lengthMask) + 3;
  // The offset must stay within the current chunk, which also rejects a copy token before the
  // first literal, and the copy must not take the chunk beyond 4096 bytes.
  if (offset > produced || produced + length > kChunkSize) return false;
  // One byte at a time: a copy may overlap the bytes it produces.
  for (uint32_t i = 0; i < length; ++i) FData.AddByte(FData.GetByte(produced - offset + i));
  FDecompressedCurrent += length;
  return true;
}

}  // namespace rz
