// Test support: a workbook saved into memory and a walker over the records
// of its workbook stream that checks the framing while it reads.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"
#include "platform/compoundfile.h"
#include "platform/streams.h"

namespace rz::test {

struct TBiffRec {
  uint16_t Id = 0;
  uint32_t Offset = 0;  // stream offset of the header
  std::vector<uint8_t> Body;
  uint16_t W(size_t at) const { return static_cast<uint16_t>(Body.at(at) | Body.at(at + 1) << 8); }
  uint32_t L(size_t at) const { return W(at) | static_cast<uint32_t>(W(at + 2)) << 16; }
  double D(size_t at) const {
    double v;
    (void)Body.at(at + 7);
    std::memcpy(&v, Body.data() + at, 8);
    return v;
  }
};

inline std::string SaveToBytes(TXLSWorkbook& Book, int FileFormat) {
  TMemoryStream out;
  EXPECT_EQ(Book.SaveAs(out, FileFormat), 1);
  return out.TakeBytes();
}

inline std::vector<uint8_t> BookStream(const std::string& File, int FileFormat) {
  auto doc = TCompoundFile::OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(File.data()), File.size()));
  auto s = doc.Root().OpenStream(FileFormat == 1 ? u"Book" : u"Workbook");
  if (!s) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(s->GetSize()));
  s->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// Reads every record up to the zero padding; checks body lengths against
// Limit and that nothing but zeros follows the last EOF.
inline std::vector<TBiffRec> WalkRecords(const std::vector<uint8_t>& S, uint16_t Limit) {
  std::vector<TBiffRec> out;
  size_t at = 0;
  int depth = 0;
  while (at + 4 <= S.size()) {
    TBiffRec r;
    r.Id = static_cast<uint16_t>(S[at] | S[at + 1] << 8);
    const size_t len = static_cast<size_t>(S[at + 2] | S[at + 3] << 8);
    if (r.Id == 0 && depth == 0) break;
    EXPECT_LE(len, Limit) << "record 0x" << std::hex << r.Id << " at " << std::dec << at;
    EXPECT_LE(at + 4 + len, S.size());
    if (at + 4 + len > S.size()) break;
    r.Offset = static_cast<uint32_t>(at);
    r.Body.assign(S.begin() + static_cast<long>(at) + 4, S.begin() + static_cast<long>(at + 4 + len));
    if (r.Id == 0x0809) ++depth;
    if (r.Id == 0x000A) --depth;
    at += 4 + len;
    out.push_back(std::move(r));
  }
  EXPECT_EQ(depth, 0);
  for (size_t i = at; i < S.size(); ++i) EXPECT_EQ(S[i], 0) << "padding byte " << i;
  EXPECT_EQ(S.size() % 512, 0u);
  return out;
}

inline const TBiffRec* FindAt(const std::vector<TBiffRec>& Recs, uint32_t Offset) {
  for (const auto& r : Recs)
    if (r.Offset == Offset) return &r;
  return nullptr;
}

inline void SetCell(IXLSWorksheet& Sheet, int Row, int Col, const Variant& V) {
  Sheet.GetCells().GetOrCreateValue(Row, Col)->SetValue(Sheet, V);
}

}  // namespace rz::test
