// Test support for kept VBA storages: workbooks with the sample tree of
// vbatree.h next to their record stream, and listings of a document's tree
// to compare.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"
#include "platform/codepages.h"
#include "platform/compoundfile.h"
#include "platform/streams.h"
#include "vbatree.h"

namespace rz::test {

// A workbook of two sheets with a few cells saved in FileFormat.
inline std::string PlainWorkbookFile(int FileFormat) {
  IXLSWorkBook book = MakeXLS<TXLSWorkbook>();
  IXLSWorkSheets& sheets = book->GetWorkSheets();
  while (sheets.Count() < 2) sheets.Add();
  sheets.Get(1)->SetName(u"Data");
  sheets.Get(1)->GetCells().GetOrCreateValue(0, 0)->SetValue(*sheets.Get(1), Variant(42.0));
  sheets.Get(1)->GetCells().GetOrCreateValue(1, 0)->SetValue(*sheets.Get(1), Variant(u"macro"));
  TMemoryStream out;
  EXPECT_EQ(book->SaveAs(out, FileFormat), 1);
  return out.TakeBytes();
}

inline std::span<const uint8_t> AsBytes(const std::string& S) {
  return {reinterpret_cast<const uint8_t*>(S.data()), S.size()};
}

// The record stream of a document with Items added next to it.
inline std::string WorkbookWith(const std::string& File, int FileFormat, const std::vector<TTreeItem>& Items) {
  const std::u16string_view streamName = FileFormat == 1 ? u"Book" : u"Workbook";
  auto source = TCompoundFile::OpenBytes(AsBytes(File));
  auto in = source.Root().OpenStream(streamName);
  std::string records(static_cast<size_t>(in->GetSize()), '\0');
  in->Read(records.data(), static_cast<int64_t>(records.size()));
  auto doc = TCompoundFile::CreateInMemory();
  doc.Root().CreateStream(streamName)->Write(records.data(), static_cast<int64_t>(records.size()));
  AddTree(doc.Root(), Items);
  doc.Commit();
  return std::string(doc.Bytes().begin(), doc.Bytes().end());
}

// A workbook file of FileFormat with the sample VBA storage and "Ctls".
inline std::string VBAWorkbookFile(int FileFormat) {
  return WorkbookWith(PlainWorkbookFile(FileFormat), FileFormat, SampleKeptItems(FileFormat));
}

using TListing = std::map<std::string, std::string>;

// Every element below Storage: "d path" for a storage, "f path" for a
// stream with its bytes.
inline void ListTree(const TCFStorage& Storage, const std::string& Prefix, TListing& Out) {
  for (const TCFElementInfo& e : Storage.EnumElements()) {
    const std::string path = Prefix + WideToUtf8(e.Name);
    if (e.Type == TCFElementType::Storage) {
      Out["d " + path] = "";
      ListTree(Storage.OpenStorage(e.Name), path + "/", Out);
    } else {
      auto s = Storage.OpenStream(e.Name);
      std::string bytes(static_cast<size_t>(s->GetSize()), '\0');
      s->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
      Out["f " + path] = bytes;
    }
  }
}

// The listing of a document without its record stream.
inline TListing KeptListing(const std::string& File) {
  TListing out;
  ListTree(TCompoundFile::OpenBytes(AsBytes(File)).Root(), "", out);
  out.erase("f Workbook");
  out.erase("f Book");
  return out;
}

// The listing Items make in a document of their own.
inline TListing ItemsListing(const std::vector<TTreeItem>& Items) {
  auto doc = TCompoundFile::CreateInMemory();
  AddTree(doc.Root(), Items);
  doc.Commit();
  return KeptListing(std::string(doc.Bytes().begin(), doc.Bytes().end()));
}

}  // namespace rz::test
