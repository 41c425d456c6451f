// Kept VBA storage fixtures without a test framework: compressed containers
// made by hand (literal-only chunks), "dir" records, a sample project tree
// and its placing in a compound document. The fuzz seeds use them too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepages.h"
#include "platform/compoundfile.h"

namespace rz::test {

inline std::string Word16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string Long32(uint32_t v) { return Word16(static_cast<uint16_t>(v)) + Word16(static_cast<uint16_t>(v >> 16)); }

// A compressed container holding Data in compressed chunks of literals only:
// every eight bytes follow a flag byte 0. Such a chunk holds at most 3640
// bytes (455 groups in 4096 bytes of chunk data).
inline std::string CompressLiterals(std::string_view Data) {
  std::string out(1, '\x01');
  constexpr size_t kPerChunk = 455 * 8;
  for (size_t at = 0; at < Data.size(); at += kPerChunk) {
    const std::string_view piece = Data.substr(at, kPerChunk);
    std::string body;
    for (size_t i = 0; i < piece.size(); i += 8) body += '\0' + std::string(piece.substr(i, 8));
    out += Word16(static_cast<uint16_t>(0xB000 | (body.size() + 2 - 3))) + body;
  }
  return out;
}

// One record of a "dir" stream: id, 32-bit size, data.
inline std::string DirRecord(uint16_t Id, std::string_view Data) {
  return Word16(Id) + Long32(static_cast<uint32_t>(Data.size())) + std::string(Data);
}

struct TDirModule {
  std::string Name;    // in the project's code page
  std::string Stream;  // stream name in the "VBA" storage
  uint32_t Offset;     // where the compressed source starts in that stream
};

// A decompressed "dir" stream of a project in code page 1251 with these
// modules, announcing Announced of them; records the parse passes over
// (references, doc strings, the version with its odd size) are included.
inline std::string SampleDir(const std::string& ProjectName, uint16_t Announced, const std::vector<TDirModule>& Modules) {
  std::string d = DirRecord(0x0001, Long32(1)) + DirRecord(0x0002, Long32(0x0409)) +
                  DirRecord(0x0014, Long32(0x0409)) + DirRecord(0x0003, Word16(1251)) +
                  DirRecord(0x0004, ProjectName) + DirRecord(0x0005, "doc") + DirRecord(0x0040, "d\0o\0c\0") +
                  DirRecord(0x0006, "") + DirRecord(0x003D, "") + DirRecord(0x0007, Long32(0)) +
                  DirRecord(0x0008, Long32(0)) +
                  // PROJECTVERSION: its size says 4, six bytes follow.
                  Word16(0x0009) + Long32(4) + Long32(0x12345678) + Word16(0x0009) +
                  DirRecord(0x000C, "") + DirRecord(0x003C, "") + DirRecord(0x0016, "stdole") +
                  DirRecord(0x003E, "s\0t\0d\0o\0l\0e\0") + DirRecord(0x000D, std::string(20, 'r')) +
                  DirRecord(0x000F, Word16(Announced)) + DirRecord(0x0013, Word16(0xFFFF));
  for (const TDirModule& m : Modules)
    d += DirRecord(0x0019, m.Name) + DirRecord(0x0047, "") + DirRecord(0x001A, m.Stream) + DirRecord(0x0032, "") +
         DirRecord(0x001C, "") + DirRecord(0x0048, "") + DirRecord(0x0031, Long32(m.Offset)) +
         DirRecord(0x001E, Long32(0)) + DirRecord(0x002C, Word16(0xFFFF)) + DirRecord(0x0021, "") +
         DirRecord(0x002B, "");
  return d + DirRecord(0x0010, "");
}

// An element of a document's tree: a path with '/' between storages; a
// path ending in '/' is an (empty) storage.
struct TTreeItem {
  std::string Path;
  std::string Bytes;
};

inline void AddTree(TCFStorage Root, const std::vector<TTreeItem>& Items) {
  for (const TTreeItem& item : Items) {
    TCFStorage storage = Root;
    std::string rest = item.Path;
    for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
      const WideString name = Utf8ToWide(rest.substr(0, slash));
      TCFStorage next = storage.OpenStorage(name);
      storage = next ? next : storage.CreateStorage(name);
    }
    if (!rest.empty()) storage.CreateStream(Utf8ToWide(rest))->Write(item.Bytes.data(), static_cast<int64_t>(item.Bytes.size()));
  }
}

inline std::string Cp1251(std::u16string_view Text) { return WideToCodePage(Text, 1251); }

const char kModuleSource[] = "Attribute VB_Name = \"Module1\"\r\nSub Hello()\r\n  MsgBox \"Hi\"\r\nEnd Sub\r\n";
const uint32_t kModuleOffset = 11;  // bytes of a performance cache before the source

// A project storage's children: the project streams, a "VBA" storage with
// a parseable project (Module1 with source, a sheet module whose stream is
// missing), and a form storage with streams of several sizes.
inline std::vector<TTreeItem> SampleProjectTree(const std::string& Top) {
  const std::string dir = SampleDir(Cp1251(u"Проект"), 2,
                                    {{"Module1", "Module1", kModuleOffset},
                                     {Cp1251(u"Лист1"), "Sheet1", 0},
                                     {"Beyond", "Module1", kModuleOffset}});
  std::string big(5000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
  return {
      {Top + "/PROJECT", "ID=\"{00000000-0000-0000-0000-000000000000}\"\r\nModule=Module1\r\n"},
      {Top + "/PROJECTwm", std::string("Module1\0\0\0", 10)},
      {Top + "/VBA/_VBA_PROJECT", std::string("\xCC\x61\xFF\xFF\x00\x00\x00", 7)},
      {Top + "/VBA/dir", CompressLiterals(dir)},
      {Top + "/VBA/Module1", std::string(kModuleOffset, '\x7F') + CompressLiterals(kModuleSource)},
      {Top + "/UserForm1/\x01" "CompObj", std::string(97, 'c')},
      {Top + "/UserForm1/\x03VBFrame", "VERSION 5.00\r\n"},
      {Top + "/UserForm1/f", big},
      {Top + "/UserForm1/o", ""},
      {Top + "/UserForm1/Empty/", ""},
  };
}

const char kCtlsBytes[] = "controls: 37 bytes of form control!!";

inline std::string VBAStorageName(int FileFormat) { return FileFormat == 1 ? "_VBA_PROJECT" : "_VBA_PROJECT_CUR"; }

// The kept items a workbook of FileFormat carries in the fixture.
inline std::vector<TTreeItem> SampleKeptItems(int FileFormat) {
  std::vector<TTreeItem> items = SampleProjectTree(VBAStorageName(FileFormat));
  items.push_back({"Ctls", std::string(kCtlsBytes, sizeof kCtlsBytes)});
  return items;
}

}  // namespace rz::test
