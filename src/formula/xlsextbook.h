// Function tables (THashFunc with the built-in worksheet functions and the
// add-in functions) and the external books that can supply functions and
// sheets to formulas.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/xlshash.h"
#include "model/xlslist.h"

namespace rz {

// Operand classes of the binary formula tokens.
constexpr int32_t ocReference = 0;
constexpr int32_t ocValue = 1;
constexpr int32_t ocArray = 2;

// One function of a table; the key is the upper-cased name.
struct THashFuncEntry : THashEntry {
  int32_t FPtg = 0;       // function number
  int32_t FArgsCnt = -1;  // -1: variable
  int32_t FRetClass = ocValue;
  int32_t FClass = ocValue;  // class of arguments beyond FArgClass
  int32_t FVol = 0;          // 1 for a volatile function
  std::vector<uint8_t> FArgClass;
  WideString FName;

  int16_t FArgClassLen() const { return static_cast<int16_t>(FArgClass.size()); }
  // Class of the 1-based argument Index.
  int32_t GetArgClass(int32_t Index) const;
};

// Upper-cased function names to their entries, with the reverse index from
// the decimal function number to the name.
class THashFunc : public THash {
 public:
  // ArgClasses: one decimal digit per argument ("100").
  void SetValue(const WideString& Name, int32_t Ptg, const std::string& ArgClasses, int32_t Vol, int32_t Class,
                int32_t ArgsCnt, int32_t RetClass);
  void SetValue(const WideString& Name, int32_t Ptg, int32_t Vol, int32_t Class, int32_t ArgsCnt, int32_t RetClass) {
    SetValue(Name, Ptg, std::string(), Vol, Class, ArgsCnt, RetClass);
  }
  // Entry of an upper-cased name; nullptr when absent.
  const THashFuncEntry* GetValue(std::u16string_view Name) const;
  // Upper-cased name of a function number; empty when not in the table.
  WideString GetName(int32_t Ptg) const;
  // FArgsCnt of a function number; -2 when not in the table.
  int32_t GetArgsCnt(int32_t Ptg) const;
  const THashFuncEntry* GetEntryByPtg(int32_t Ptg) const { return GetValue(GetName(Ptg)); }

  // Fills the table with the built-in worksheet functions.
  void FillBuiltIn();
  // Fills the table with the add-in (analysis) functions, numbered 0 to 92.
  void FillAddin();

 protected:
  THashEntry* CreateEntry() const override { return new THashFuncEntry; }

 private:
  THashWideString FPtgHash;
};

// A book that can supply functions and sheets; one with an empty URL is an
// add-in function book.
class TXLSExternalBook {
 public:
  explicit TXLSExternalBook(WideString Url);

  WideString FUrl;
  WideString FEncodedUrl;
  TXLSStringList FSheets;
  THashFunc FFuncs;

  void AddSheet(const WideString& Name) { FSheets.AddValue(Name); }
  // Function numbered by its position, reference-class arguments, variable
  // argument count, value result.
  void AddFunc(const WideString& Name);
  void AddFunc(const WideString& Name, int32_t Ptg, int32_t Vol, int32_t Class, int32_t ArgsCnt, int32_t RetClass);
  void AddFunc(const WideString& Name, int32_t Ptg, const std::string& ArgClasses, int32_t Vol, int32_t Class,
               int32_t ArgsCnt, int32_t RetClass);
  bool FuncExists(const WideString& Name) const { return GetFunctionEntry(Name) != nullptr; }
  const THashFuncEntry* GetFunctionEntry(const WideString& Name) const;
  // 1-based; empty outside.
  WideString GetSheetName(int32_t Index) const;
  int32_t SheetCount() const { return FSheets.Count(); }

 private:
  int32_t FFuncCount = 0;
};

struct TXLSExtBookItem {
  TXLSExternalBook* FBook = nullptr;
  std::unique_ptr<TXLSExternalBook> FOwned;  // set when the item frees the book
  int32_t FSupBookIndex = -1;
};

// The extra books; item 0 is always the built-in add-in book (owned).
class TXLSExtBookList {
 public:
  TXLSExtBookList();
  int32_t Count() const { return static_cast<int32_t>(FArr.size()); }
  TXLSExtBookItem& Item(int32_t Index) { return FArr[static_cast<size_t>(Index)]; }
  const TXLSExtBookItem& Item(int32_t Index) const { return FArr[static_cast<size_t>(Index)]; }
  // Adds a book the caller keeps; nothing when one with the same URL is there.
  void Add(TXLSExternalBook* Book);
  int32_t IndexOfUrl(const WideString& Url) const;

 private:
  std::vector<TXLSExtBookItem> FArr;
};

// The built-in add-in function book.
std::unique_ptr<TXLSExternalBook> CreateAddonFuncsBook();

// Path of a supporting book in the encoded form of SUPBOOK records, and back.
WideString EncodeSupBookUrl(const WideString& Url);
WideString DecodeSupBookUrl(const WideString& Url);

}  // namespace rz
