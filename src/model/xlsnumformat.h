// Number formats and named styles of the cell-format list.
//
// TXLSNumFormatList maps number-format indexes to texts: the built-in formats
// 0..49 and the workbook's own formats (set at any index, added from 164 on);
// own formats keep their indexes in every saved file. TXLSStyles holds the
// named cell styles, each naming a style XF.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/xlshash.h"
#include "model/xlslist.h"

namespace rz {

class TXLSBlob;
class TXLSObjectKeyList;

constexpr int FirstCustomNumFormat = 164;
// Highest number-format index the list keeps (the binary format's 16 bits).
constexpr int MaxNumFormatIndex = 0xFFFF;

// Whether a number-format text shows a date or time: it holds DD, MM, YY, HH
// or SS (any case) outside quoted text, escaped characters (\x, _x, *x) and
// bracketed parts other than [h], [m], [s] and their repetitions. The one
// test for every caller.
bool IsDateFormatText(std::u16string_view Text);

class TXLSNumFormatList : public TXLSStringList {
 public:
  TXLSNumFormatList();

  // The own format at Index, or the built-in one below 164 (empty for gaps).
  WideString GetItem(int32_t Index) const override;
  // Puts Text at Index in the own part and sets its date flag; indexes
  // outside 0..65535 are ignored.
  void SetItem(int32_t Index, const WideString& Text) override;
  // The index of an own format equal to Text (exact case), else of an equal
  // built-in format, else of Text appended (from 164 on). An empty text
  // answers 0 (General).
  int32_t AddValue(const WideString& Text) override;

  bool FmtExists(const WideString& Text) const { return !Text.empty() && KeyExist(Text); }
  bool IsDateFormatValue(const WideString& Text) const { return IsDateFormatText(Text); }
  bool IsDateFormat(int32_t Index) const { return FDateFlags.GetValue(Index); }
  // The FORMAT record of an own format at Index, or nullptr. FileFormat 1 is
  // BIFF5 (text in CodePage), anything else BIFF8. Texts are cut to 255.
  std::unique_ptr<TXLSBlob> GetNumFormatBlob(int32_t Index, int FileFormat, int CodePage) const;

 private:
  WideString OwnItem(int32_t Index) const { return TXLSStringList::GetItem(Index); }

  TXLSStringList FBuiltin;
  TBoolArray FDateFlags;
};

// Built-in style ids.
constexpr int StyleNormal = 0;
constexpr int StyleComma = 3;
constexpr int StyleCurrency = 4;
constexpr int StylePercent = 5;
constexpr int StyleComma0 = 6;
constexpr int StyleCurrency0 = 7;
constexpr int LastBuiltinStyle = 9;

struct TXLSStyleEntry {
  int FXFIndex = 0;
  WideString FName;      // user styles only
  int FBuiltinID = -1;   // -1 user style; above 9 later versions' styles, kept by name
  int FILevel = -1;      // outline level of the row and column level styles
  bool FHidden = false;
  bool FCustom = false;  // a user style, or a built-in one the file customised
};

class TXLSStyles {
 public:
  // XFList is the owning cell-format list; it gives the XFs' save indexes.
  explicit TXLSStyles(const TXLSObjectKeyList& XFList) : FXFList(XFList) {}

  void _Clear() { FArr.clear(); }
  void Add(std::unique_ptr<TXLSStyleEntry> Entry) { FArr.push_back(std::move(Entry)); }
  void AddBuiltinStyle(int BuiltinID, int XFIndex, int ILevel);
  void AddStyle(const WideString& Name, int XFIndex);

  int Count() const { return static_cast<int>(FArr.size()); }
  // Raise for an index outside the list.
  const TXLSStyleEntry& GetStyleEntry(int i) const;
  // The STYLE record of entry i (FileFormat 1 is BIFF5, names in CodePage).
  std::unique_ptr<TXLSBlob> GetStyleBlob(int i, int FileFormat, int CodePage) const;
  // 0 for a missing entry.
  int GetXFIndex(int i) const { return i >= 0 && i < Count() ? FArr[static_cast<size_t>(i)]->FXFIndex : 0; }

 private:
  const TXLSObjectKeyList& FXFList;
  std::vector<std::unique_ptr<TXLSStyleEntry>> FArr;
};

}  // namespace rz
