/*
 * Stores defined names in a root list for the workbook plus one child list per sheet, and gives
 * callers handles to them. Each list owns its names in FArr and finds them by case key through
 * FName2Index, while one ID map in the root covers the names of the root and its children.
 * TXLSCustomName forwards its edits to the list that holds it, so that list can keep the maps in
 * step. TXLSName and TXLSNames hold a generation and an ID instead of a pointer to the name or
 * list, and look the target up again on each call. When storing, the root list has to go before
 * the sheet lists, because they continue its numbering.
 */
#include "model/xlsnames.h"

#include <atomic>

#include "model/xlsaddress.h"
#include "platform/codepages.h"
#include "model/xlsworkbook.h"
#include "model/xlsworksheets.h"

namespace rz {

namespace {

// Each root list takes a fresh number, which lets a handle made for an earlier root list notice
// that the list was replaced.
std::atomic<uint64_t> NextGeneration{1};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits from At up to the next non-digit: true when there are none, or
// they form a number from 1 to Limit.
bool OptionalNumber(const WideString& Text, size_t& At, int64_t Limit) {
  int64_t value = 0;
  const size_t start = At;
  while (At < Text.size() && IsDigit(Text[At])) {
    value = value * 10 + (Text[At] - u'0');
    // Checking after each digit keeps value near Limit, so a long run of digits cannot overflow
    // it.
    if (value > Limit) return false;
    ++At;
  }
  // R0 fails here because its value is 0, while a bare R passes with no digits at all.
  return At == start || value >= 1;
}

// R, R5, C3, RC, R2C7 (either case), inside the grid.
bool IsR1C1Reference(const WideString& Text) {
  size_t at = 0;
  if (at < Text.size() && (Text[at] == u'R' || Text[at] == u'r')) {
    ++at;
    if (!OptionalNumber(Text, at, XLSMaxRow + 1)) return false;
  }
  if (at < Text.size() && (Text[at] == u'C' || Text[at] == u'c')) {
    ++at;
    if (!OptionalNumber(Text, at, XLSMaxCol + 1)) return false;
  }
  // The whole text has to be consumed: in RATE the scan stops after R, so it is not a reference,
  // while R, C and RC alone are. Empty text fails on at > 0.
  return at > 0 && at == Text.size();
}

bool IsA1Reference(const WideString& Text) {
  int32_t row = 0, col = 0;
  return CellRefToRowCol(Text, row, col) == 1;
}

}  // namespace

int TXLSCustomName::GetSheetID() const { return FParent->GetSheetID(); }

int TXLSCustomName::GetIndex() const { return FParent->GetItemIndex(*this); }

WideString TXLSCustomName::GetRefersTo() const { return FParent->GetRefersTo(*this); }

bool TXLSCustomName::SetRefersTo(const WideString& Value) { return FParent->SetRefersTo(*this, Value); }

bool TXLSCustomName::SetName(const WideString& Value) { return FParent->SetName(*this, Value); }

// The list destroys this object during the call, so nothing may use the name afterwards.
void TXLSCustomName::Delete() { FParent->Delete(*this); }

// 0x0018: option flags, shortcut, name length, formula size, sheet
// indexes, four text lengths, the name, the formula.
std::unique_ptr<TXLSBlob> TXLSCustomName::GetStoreData(int FileFormat) const {
  if (!FFormula) return nullptr;
  TXLSWorkbook& book = FParent->GetWorkbook();
  std::unique_ptr<TXLSBlob> tokens;
  // The first word of tokens is the formula size and the rest is the formula itself, hence the
  // minimum of 2 bytes. A name that yields no such data gets no record.
  if (book.InitFormula().GetStoreDataExt(*FFormula, ocReference, GetSheetID(), 0, 0, tokens) != 1 || !tokens ||
      tokens->GetDataSize() < 2)
    return nullptr;
  const bool biff8 = FileFormat == 2;
  const WideString text = FName.substr(0, TXLSCustomNames::MaxNameLength);
  const RawByteString bytes = biff8 ? RawByteString() : WideToCodePage(text, book.GetCodePage()).substr(0, 255);
  // In the biff8 layout the name is one flag byte plus two bytes per character; otherwise it is
  // code page bytes, cut to 255 so that the length fits its single byte.
  const uint32_t nameSize = biff8 ? 1 + 2 * static_cast<uint32_t>(text.size()) : static_cast<uint32_t>(bytes.size());
  const uint32_t formulaSize = tokens->GetDataSize() - 2;
  int sheetIndex = 0;
  // A negative lookup result is stored as 0, the same value that a workbook-level name gets.
  if (GetSheetID() != 0) sheetIndex = std::max(book.GetExtern().GetSheetIndexByID(GetSheetID()), 0);
  auto record = std::make_unique<TXLSBlob>(18 + nameSize + formulaSize);
  record->AddWord(0x0018);
  // The length leaves out the 4 header bytes. In biff8, the name Tax with 7 formula bytes gives
  // nameSize 7, a length of 14 + 7 + 7 = 28 and a blob of 32 bytes.
  record->AddWord(static_cast<uint16_t>(14 + nameSize + formulaSize));
  record->AddWord(FIsHidden ? 0x0001 : 0);
  record->AddByte(0);
  // Counts characters in biff8, without the flag byte, and bytes otherwise.
  record->AddByte(static_cast<uint8_t>(biff8 ? text.size() : bytes.size()));
  record->AddWord(tokens->GetWord(0));
  record->AddWord(biff8 ? 0 : static_cast<uint16_t>(sheetIndex));
  record->AddWord(static_cast<uint16_t>(sheetIndex));
  record->AddLong(0);
  if (biff8) {
    record->AddByte(0x01);
    record->AddWideString(text);
  } else {
    record->AddString(bytes);
  }
  record->CopyData(*tokens, 2, formulaSize);
  return record;
}

// A child list copies its parent's generation, so a handle to a sheet's name can be checked
// against the root list alone.
TXLSCustomNames::TXLSCustomNames(TXLSCustomNames* AParentNames, int ASheetID, TXLSWorkbook& AWorkbook)
    : FWorkbook(AWorkbook),
      FSheetID(ASheetID),
      FParentNames(AParentNames),
      FGeneration(AParentNames ? AParentNames->FGeneration : NextGeneration++) {}

TXLSCustomNames::~TXLSCustomNames() = default;

bool TXLSCustomNames::IsValidName(const WideString& Name) {
  if (Name.empty() || Name.size() > MaxNameLength) return false;
  if (Name.find_first_of(u"$'\"`!@#%^&*()-+\\/,;|:[]{}?><=~ ") != WideString::npos) return false;
  if (Name.front() == u'.' || IsDigit(Name.front())) return false;
  // A name that reads as a cell reference, such as B7 or R2C7, would be ambiguous in a formula.
  return !IsA1Reference(Name) && !IsR1C1Reference(Name);
}

// Duplicates are looked for in this list only, so a sheet can hold a name that the workbook list
// also has. The formula is compiled before anything is stored, so a failure leaves the list
// unchanged.
TXLSCustomName* TXLSCustomNames::Add(const WideString& Name, const WideString& RefersTo, bool Visible) {
  if (!IsValidName(Name) || GetItemByName(Name)) return nullptr;
  std::unique_ptr<TXLSCompiledFormula> formula = Compile(RefersTo);
  if (!formula) return nullptr;
  return Append(Root().FCurrID + 1, Name, std::move(formula), !Visible);
}

// Takes a caller-chosen ID, which has to be at least 1 and unused in the whole tree. Unlike the
// other Add, it checks neither the name's form nor whether it is a duplicate, and it accepts a
// null formula.
TXLSCustomName* TXLSCustomNames::Add(int AIndex, const WideString& AName, std::unique_ptr<TXLSCompiledFormula> Formula,
                                     bool AIsHidden, int ASheetID) {
  if (ASheetID != FSheetID) {
    TXLSCustomNames* child = GetOrCreateChild(ASheetID);
    // The child's FSheetID equals ASheetID, so this second call goes straight to the append
    // branch.
    return child ? child->Add(AIndex, AName, std::move(Formula), AIsHidden, ASheetID) : nullptr;
  }
  if (AIndex < 1 || Root().FID2Name.count(AIndex)) return nullptr;
  return Append(AIndex, AName, std::move(Formula), AIsHidden);
}

std::unique_ptr<TXLSCompiledFormula> TXLSCustomNames::Compile(const WideString& RefersTo) const {
  if (RefersTo.empty() || RefersTo.front() != u'=') return nullptr;
  return FWorkbook.GetCompiledFormula(RefersTo.substr(1), FSheetID);
}

TXLSCustomName* TXLSCustomNames::Append(int ANameID, const WideString& AName,
                                        std::unique_ptr<TXLSCompiledFormula> Formula, bool AIsHidden) {
  FArr.push_back(std::make_unique<TXLSCustomName>(ANameID, AName, std::move(Formula), AIsHidden, *this));
  TXLSCustomName* name = FArr.back().get();
  // Count() already includes the new name, which makes it the 1-based position. emplace keeps an
  // existing entry, so with duplicate names the first one added still answers.
  FName2Index.emplace(CaseKey(AName), Count());
  TXLSCustomNames& root = Root();
  root.FID2Name[ANameID] = name;
  // Keeps FCurrID at the highest ID seen: after an explicit ID of 9, the next generated one is 10.
  if (ANameID > root.FCurrID) root.FCurrID = ANameID;
  return name;
}

TXLSCustomName* TXLSCustomNames::GetItem(int Index) const {
  if (Index < 1 || Index > Count()) return nullptr;
  return FArr[static_cast<size_t>(Index - 1)].get();
}

TXLSCustomName* TXLSCustomNames::GetItemByName(const WideString& AName) const {
  auto it = FName2Index.find(CaseKey(AName));
  return it == FName2Index.end() ? nullptr : GetItem(it->second);
}

// Can be called on a root or child list, as the map in the root holds the IDs of both.
TXLSCustomName* TXLSCustomNames::GetItemByID(int NameID) const {
  const auto& ids = Root().FID2Name;
  auto it = ids.find(NameID);
  return it == ids.end() ? nullptr : it->second;
}

int TXLSCustomNames::GetItemIndex(const TXLSCustomName& Name) const {
  for (size_t i = 0; i < FArr.size(); ++i)
    if (FArr[i].get() == &Name) return static_cast<int>(i + 1);
  return -1;
}

bool TXLSCustomNames::SetName(TXLSCustomName& Name, const WideString& Value) {
  if (Value == Name.FName || !IsValidName(Value)) return false;
  const int index = GetItemIndex(Name);
  if (index < 0) return false;
  const WideString oldKey = CaseKey(Name.FName);
  const WideString newKey = CaseKey(Value);
  // A change of case only, such as tax to Tax, has equal keys and is let through.
  if (newKey != oldKey && FName2Index.count(newKey)) return false;
  auto it = FName2Index.find(oldKey);
  // With duplicate names the key may belong to another position, whose entry has to stay.
  if (it != FName2Index.end() && it->second == index) FName2Index.erase(it);
  FName2Index[newKey] = index;
  Name.FName = Value;
  return true;
}

WideString TXLSCustomNames::GetRefersTo(const TXLSCustomName& Name) const {
  return Name.FFormula ? FWorkbook.GetUnCompiledFormula(*Name.FFormula, 0, 0) : WideString();
}

bool TXLSCustomNames::SetRefersTo(TXLSCustomName& Name, const WideString& Value) {
  // Compiled first, so that a text which fails to compile leaves the old formula in place.
  std::unique_ptr<TXLSCompiledFormula> formula = Compile(Value);
  if (!formula) return false;
  Name.FFormula = std::move(formula);
  return true;
}

int TXLSCustomNames::SheetIndex() const { return FWorkbook.GetWorkSheets().GetIndexByID(FSheetID); }

// A workbook-level name is evaluated relative to the caller's sheet, a sheet-level name relative
// to its own. The result is -1 when the name or its formula is missing, or when its own sheet has
// no valid index.
int TXLSCustomNames::GetCalcRange(int ANameID, int CurSheetIndex, Variant& Range) const {
  const TXLSCustomName* name = GetItemByID(ANameID);
  if (!name || !name->FFormula) return -1;
  const TXLSCustomNames& holder = name->GetParent();
  const int sheetIndex = holder.FSheetID == 0 ? CurSheetIndex : holder.SheetIndex();
  if (holder.FSheetID != 0 && sheetIndex < 1) return -1;
  return FWorkbook.GetFormulaRangeValue(sheetIndex, *name->FFormula, Range);
}

bool TXLSCustomNames::GetSingleArea(const TXLSCustomName& Name, TXLSCalcRange& Area) const {
  const IXLSWorksheet* active = FWorkbook.GetActiveSheet();
  Variant value;
  if (GetCalcRange(Name.FNameID, active ? active->GetIndex() : -1, value) != 1) return false;
  const TXLSRef<ICalcRangeList> list = VarToCalcRangeList(value);
  // Only a result of exactly one area is accepted; Area is left untouched on each failure path.
  if (!list || list->GetCount() != 1) return false;
  Area = *list->GetItem(1);
  return true;
}

void TXLSCustomNames::Delete(TXLSCustomName& Name) {
  const int index = GetItemIndex(Name);
  if (index < 0) return;
  // Done while Name still exists, because the erase at the end destroys it.
  Root().FID2Name.erase(Name.FNameID);
  auto it = FName2Index.find(CaseKey(Name.FName));
  if (it != FName2Index.end() && it->second == index) FName2Index.erase(it);
  // Positions after the removed one move down: deleting 2 of 4 turns 3 into 2 and 4 into 3,
  // matching FArr after the erase.
  for (auto& entry : FName2Index)
    if (entry.second > index) --entry.second;
  FArr.erase(FArr.begin() + (index - 1));
}

int TXLSCustomNames::StoreData(TXLSBlobList& Datalist, int FileFormat, int ASheetID) {
  if (ASheetID != FSheetID) {
    if (TXLSCustomNames* child = GetChild(ASheetID)) child->StoreData(Datalist, FileFormat, ASheetID);
    return 1;
  }
  // A child list continues from its parent's last number. If the root stores 3 names, a sheet with
  // 2 gets 4 and 5, and the next sheet starts at 6. Storing the root restarts the count at 0.
  int storeIndex = FParentNames ? FParentNames->FCurStoreIndex : 0;
  for (const auto& name : FArr) {
    std::unique_ptr<TXLSBlob> record = name->GetStoreData(FileFormat);
    if (!record) {
      // A name without a record uses up no number, so the numbers match the order of the appended
      // records.
      name->FStoreIndex = -1;
      continue;
    }
    name->FStoreIndex = ++storeIndex;
    Datalist.Append(std::move(record));
  }
  FCurStoreIndex = storeIndex;
  if (FParentNames) FParentNames->FCurStoreIndex = storeIndex;
  return 1;
}

TXLSCustomNames* TXLSCustomNames::GetChild(int ASheetID) const {
  auto it = FChildNames.find(ASheetID);
  return it == FChildNames.end() ? nullptr : it->second.get();
}

TXLSCustomNames* TXLSCustomNames::GetOrCreateChild(int ASheetID) {
  // Only the root list has children, so the tree is never deeper than two levels.
  if (FParentNames || ASheetID < 1) return nullptr;
  auto& child = FChildNames[ASheetID];
  if (!child) child = std::make_unique<TXLSCustomNames>(this, ASheetID, FWorkbook);
  return child.get();
}

WideString TXLSCustomNames::GetNameByID(int NameID) const {
  const TXLSCustomName* name = GetItemByID(NameID);
  return name ? name->GetName() : WideString();
}

int TXLSCustomNames::GetSheetIDByNameID(int NameID) const {
  const TXLSCustomName* name = GetItemByID(NameID);
  return name ? name->GetSheetID() : -1;
}

int TXLSCustomNames::GetStoreIndexByID(int NameID) const {
  const TXLSCustomName* name = GetItemByID(NameID);
  return name ? name->GetStoreIndex() : -1;
}

int TXLSCustomNames::OwnNameID(const WideString& Name) const {
  const TXLSCustomName* name = GetItemByName(Name);
  return name ? name->GetNameID() : -1;
}

// Looks in the sheet's own list first and then in the workbook's, so a sheet-level name hides a
// workbook-level one with the same text. The answer is -1 when neither has it.
int TXLSCustomNames::GetNameIDByName(const WideString& Name, int ACurSheetID) const {
  if (!FParentNames && ACurSheetID >= 1 && ACurSheetID != FSheetID) {
    if (const TXLSCustomNames* child = GetChild(ACurSheetID)) return child->GetNameIDByName(Name, ACurSheetID);
    return OwnNameID(Name);
  }
  const int own = OwnNameID(Name);
  if (own >= 0 || !FParentNames) return own;
  // Passing the parent's own sheet ID makes it search its own names; the child's ID would send the
  // call back here without end.
  return FParentNames->GetNameIDByName(Name, FParentNames->FSheetID);
}

TXLSName::TXLSName(TXLSWorkbook& AWorkbook, const TXLSCustomName& AName)
    : FWorkbook(&AWorkbook), FGeneration(AName.GetParent().GetGeneration()), FNameID(AName.GetNameID()) {}

// Returns null once the name is deleted or the root list is replaced; the other methods then
// answer with empty text, -1 or false, or do nothing.
TXLSCustomName* TXLSName::Find() const {
  const TXLSCustomNames& names = FWorkbook->GetCustomNames();
  return names.GetGeneration() == FGeneration ? names.GetItemByID(FNameID) : nullptr;
}

WideString TXLSName::GetName() const {
  const TXLSCustomName* name = Find();
  return name ? name->GetName() : WideString();
}

WideString TXLSName::GetRefersTo() const {
  const TXLSCustomName* name = Find();
  return name ? name->GetRefersTo() : WideString();
}

bool TXLSName::SetRefersTo(const WideString& Value) {
  TXLSCustomName* name = Find();
  return name && name->SetRefersTo(Value);
}

bool TXLSName::SetName(const WideString& Value) {
  TXLSCustomName* name = Find();
  return name && name->SetName(Value);
}

int TXLSName::GetIndex() const {
  const TXLSCustomName* name = Find();
  return name ? name->GetIndex() : -1;
}

bool TXLSName::GetVisible() const {
  const TXLSCustomName* name = Find();
  return name && !name->GetIsHidden();
}

void TXLSName::SetVisible(bool Value) {
  if (TXLSCustomName* name = Find()) name->SetIsHidden(!Value);
}

bool TXLSName::GetRefersToArea(TXLSCalcRange& Area) const {
  const TXLSCustomName* name = Find();
  return name && name->GetParent().GetSingleArea(*name, Area);
}

void TXLSName::Delete() {
  if (TXLSCustomName* name = Find()) name->Delete();
}

TXLSNames::TXLSNames(TXLSWorkbook& AWorkbook, int ASheetID)
    : FWorkbook(&AWorkbook), FGeneration(AWorkbook.GetCustomNames().GetGeneration()), FSheetID(ASheetID) {}

TXLSCustomNames* TXLSNames::List() const {
  TXLSCustomNames& root = FWorkbook->GetCustomNames();
  if (root.GetGeneration() != FGeneration) return nullptr;
  if (FSheetID == 0) return &root;
  // The sheet may have been removed since this object was made, and a removed sheet must not get a
  // new child list below.
  if (FWorkbook->GetWorkSheets().GetIndexByID(FSheetID) < 0) return nullptr;
  // Creates the sheet's list on first access, even when the caller only reads.
  return root.GetOrCreateChild(FSheetID);
}

IXLSName TXLSNames::Wrap(const TXLSCustomName* Name) const {
  return Name ? MakeXLS<TXLSName>(*FWorkbook, *Name) : IXLSName();
}

IXLSName TXLSNames::GetItem(int Index) const {
  const TXLSCustomNames* list = List();
  return list ? Wrap(list->GetItem(Index)) : IXLSName();
}

IXLSName TXLSNames::GetItemByName(const WideString& Name) const {
  const TXLSCustomNames* list = List();
  return list ? Wrap(list->GetItemByName(Name)) : IXLSName();
}

IXLSName TXLSNames::GetItem(const Variant& Index) const {
  // A number is taken as a 1-based position, and other values as a name. A value that cannot be
  // turned into text gives an empty result instead of an exception.
  if (Index.IsNumeric()) return GetItem(Index.AsInteger());
  try {
    return GetItemByName(Index.AsString());
  } catch (const EConvertError&) {
    return IXLSName();
  }
}

int TXLSNames::GetCount() const {
  const TXLSCustomNames* list = List();
  return list ? list->Count() : 0;
}

IXLSName TXLSNames::Add(const WideString& Name, const WideString& RefersTo, bool Visible) {
  TXLSCustomNames* list = List();
  return list ? Wrap(list->Add(Name, RefersTo, Visible)) : IXLSName();
}

}  // namespace rz
