// The VBA storage of a binary workbook kept as it stands: a tree of storages
// and streams copied out of the compound document at load and written back
// unchanged at save. Also the VBA project read out of such a tree (code
// page, project name, modules with their source text) and the decompression
// of its compressed containers. Nothing here compresses: source text is
// never written.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/xlsblob.h"
#include "platform/compoundfile.h"
#include "platform/sysutils.h"

namespace rz {

// A stream or storage of the kept tree, by name.
class TXLSFileItem {
 public:
  explicit TXLSFileItem(WideString Name) : FName(std::move(Name)) {}
  virtual ~TXLSFileItem() = default;
  TXLSFileItem(const TXLSFileItem&) = delete;
  TXLSFileItem& operator=(const TXLSFileItem&) = delete;

  const WideString& GetName() const { return FName; }
  // Copies the element of this name out of Storage: 1, or -1 when it is
  // missing, of the other kind or damaged. Never raises.
  virtual int Load(const TCFStorage& Storage) = 0;
  // Creates the element of this name in Storage with the kept content: 1,
  // or -1 when it cannot be created. Never raises.
  virtual int Write(TCFStorage& Storage) const = 0;

 protected:
  WideString FName;
};

class TXLSFileStream : public TXLSFileItem {
 public:
  // A stream of a known size (from the storage's listing).
  TXLSFileStream(WideString Name, uint32_t Size) : TXLSFileItem(std::move(Name)), FSize(Size) {}
  // A stream whose size is learned when it is loaded.
  explicit TXLSFileStream(WideString Name) : TXLSFileItem(std::move(Name)), FUnknownSize(true) {}

  int Load(const TCFStorage& Storage) override;
  int Write(TCFStorage& Storage) const override;
  // The bytes loaded; null before a successful Load.
  const TXLSBlob* GetData() const { return FData.get(); }

 private:
  std::unique_ptr<TXLSBlob> FData;
  uint32_t FSize = 0;
  bool FUnknownSize = false;
};

class TXLSFileStorage : public TXLSFileItem {
 public:
  explicit TXLSFileStorage(WideString Name) : TXLSFileStorage(std::move(Name), 0) {}

  // Opens the storage of this name in Parent and loads it (LoadFolder).
  int Load(const TCFStorage& Parent) override;
  // Loads every element of Storage as a child, in the storage's order; the
  // first child that fails to load ends the walk with -1, and so does a
  // storage nested more than 32 levels below this one or a tree whose
  // streams hold more bytes than the whole document (streams sharing
  // sectors).
  int LoadFolder(const TCFStorage& Storage);
  // Creates the storage of this name in Parent and writes the children into
  // it in order, stopping at the first failure.
  int Write(TCFStorage& Parent) const override;

  int GetCount() const { return static_cast<int>(FChild.size()); }
  // The child at a 0-based index; null outside 0..Count - 1.
  const TXLSFileItem* GetChild(int Index) const;
  // The first child of that name, ASCII letters compared without regard to
  // case; null when there is none.
  const TXLSFileItem* GetChildByName(std::u16string_view Name) const;

 private:
  TXLSFileStorage(WideString Name, int Depth);
  // LoadFolder with the bytes the tree's streams may still take.
  int LoadTree(const TCFStorage& Storage, uint64_t& Budget);

  std::vector<std::unique_ptr<TXLSFileItem>> FChild;
  int FDepth;  // storages above this one in the loaded tree
};

class TXLSVBAModule {
 public:
  TXLSVBAModule(WideString Name, WideString SourceCode)
      : FName(std::move(Name)), FSourceCode(std::move(SourceCode)) {}
  const WideString& GetName() const { return FName; }
  const WideString& GetSourceCode() const { return FSourceCode; }

 private:
  WideString FName;
  WideString FSourceCode;
};

// A VBA project read from a kept project storage: its "VBA" storage must
// hold a "_VBA_PROJECT" stream starting with the word 0x61CC and a
// compressed "dir" stream that describes the project and its modules.
class TXLSVBAProject {
 public:
  TXLSVBAProject() = default;
  TXLSVBAProject(const TXLSVBAProject&) = delete;
  TXLSVBAProject& operator=(const TXLSVBAProject&) = delete;

  // Parses the project of Storage (which may be null); what cannot be read
  // leaves a project without modules. The storage is not kept.
  void Init(const TXLSFileStorage* Storage);

  // Modules the project announces.
  int GetCount() const { return static_cast<int>(FModules.size()); }
  // The module at a 1-based index; null for an announced module that the
  // project does not describe. An index outside 1..Count raises Exception
  // "Invalid index".
  const TXLSVBAModule* GetModule(int Index) const;
  int GetCodePage() const { return FCodePage; }
  const WideString& GetProjectName() const { return FProjectName; }

 private:
  void ParseDir(const TXLSBlob& Dir, const TXLSFileStorage& VBA);
  void StoreModule(const TXLSFileStorage& VBA);

  std::vector<std::unique_ptr<TXLSVBAModule>> FModules;
  int FCodePage = 1252;
  WideString FProjectName;
  WideString FModuleName;
  WideString FModuleStreamName;
  int64_t FModuleTextOffset = -1;
  size_t FModuleIndex = 0;
};

// Decompresses a compressed container: a signature byte 0x01, then chunks
// of at most 4096 decompressed bytes, each raw or made of literal bytes and
// copy tokens that repeat bytes already produced in the chunk.
class TXLSVBADecompressor {
 public:
  // Src is not owned and must outlive Process; the container starts at
  // Offset (an offset outside Src fails).
  TXLSVBADecompressor(const TXLSBlob& Src, int64_t Offset);
  TXLSVBADecompressor(const TXLSVBADecompressor&) = delete;
  TXLSVBADecompressor& operator=(const TXLSVBADecompressor&) = delete;

  // The whole decompressed data, or null when the container is malformed.
  std::unique_ptr<TXLSBlob> Process();

 private:
  bool ProcessChunk();
  bool ProcessCompressedChunk();
  bool ProcessRawChunk();
  bool CopyToken(uint16_t Token);
  bool Literal(uint8_t Value);

  const TXLSBlob& FSrc;
  TXLSBlobList FDst;
  TXLSBlob FData{4096};
  int64_t FOffset;
  uint32_t FCompressedEnd = 0;
  uint32_t FCompressedRecordEnd;
  uint64_t FDecompressedCurrent = 0;
  uint64_t FDecompressedChunkStart = 0;
};

}  // namespace rz
