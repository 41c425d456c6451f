// Fuzz target: a compound document (every storage listed, every stream
// read) and the record stream over the same bytes (records read and
// decrypted as a loader does), and the document opened from a byte buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "biff/xlsstrm.h"
#include "platform/compoundfile.h"

namespace {

void ReadTree(const rz::TCFStorage& storage, int depth) {
  if (depth > 64) return;
  for (const auto& e : storage.EnumElements()) {
    if (e.Type == rz::TCFElementType::Storage) {
      ReadTree(storage.OpenStorage(e.Name), depth + 1);
      continue;
    }
    try {
      auto s = storage.OpenStream(e.Name);
      uint8_t buf[4096];
      while (s && s->Read(buf, sizeof buf) > 0) {
      }
    } catch (const rz::Exception&) {
    }
  }
}

void ReadRecords(rz::TXLSReadStream& rs) {
  uint16_t id, size;
  std::unique_ptr<rz::TXLSBlob> filePass;
  while (rs.ReadHeader(id, size) == 1) {
    std::unique_ptr<rz::TXLSBlob> body;
    if (rs.ReadBody(size, body) != 1) return;
    if (filePass && rs.ParseFilePass(*filePass) != 1) return;
    filePass.reset();
    if (id == 0x002F && body) filePass = std::move(body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto doc = rz::TCompoundFile::OpenBytes(std::span<const uint8_t>(data, size));
    ReadTree(doc.Root(), 0);
  } catch (const rz::Exception&) {
  }
  for (const char16_t* password : {u"", u"secret"}) {
    rz::TMemoryStream source(std::string(reinterpret_cast<const char*>(data), size));
    rz::TXLSReadStream rs(password);  // answers with result codes, never raises
    if (rs.Open(source) == 1) ReadRecords(rs);
  }
  rz::TXLSBlob blob(static_cast<uint32_t>(size));
  if (size) blob.CopyMem(data, 0, 0, static_cast<uint32_t>(size));
  rz::TXLSReadStream fromBlob;
  if (fromBlob.OpenStorageFromBlob(blob) == 1) ReadTree(fromBlob.GetStorage(), 0);
  return 0;
}
