// Defined names: TXLSCustomNames lists (one for the workbook, sheet id 0,
// holding one child list per sheet) of TXLSCustomName entries, and the
// counted wrappers TXLSNames / TXLSName through which users see them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "formula/xlscalc.h"
#include "model/xlsblob.h"
#include "model/xlsobject.h"
#include "platform/sysutils.h"
#include "platform/variant.h"

namespace rz {

class TXLSWorkbook;
class TXLSCustomNames;

class TXLSCustomName {
 public:
  TXLSCustomName(int ANameID, const WideString& AName, std::unique_ptr<TXLSCompiledFormula> AFormula, bool AIsHidden,
                 TXLSCustomNames& AParent)
      : FNameID(ANameID), FName(AName), FFormula(std::move(AFormula)), FIsHidden(AIsHidden), FParent(&AParent) {}
  TXLSCustomName(const TXLSCustomName&) = delete;
  TXLSCustomName& operator=(const TXLSCustomName&) = delete;

  int GetNameID() const { return FNameID; }
  const WideString& GetName() const { return FName; }
  TXLSCompiledFormula* GetFormula() const { return FFormula.get(); }
  bool GetIsHidden() const { return FIsHidden; }
  void SetIsHidden(bool Value) { FIsHidden = Value; }
  int GetStoreIndex() const { return FStoreIndex; }
  void SetStoreIndex(int Value) { FStoreIndex = Value; }
  TXLSCustomNames& GetParent() const { return *FParent; }
  int GetSheetID() const;
  int GetIndex() const;  // 1-based position in its list

  WideString GetRefersTo() const;
  bool SetRefersTo(const WideString& Value);
  bool SetName(const WideString& Value);
  // Removes the name from its list and frees it.
  void Delete();
  // Its NAME record; nil when it has no formula or the formula cannot be
  // written in FileFormat.
  std::unique_ptr<TXLSBlob> GetStoreData(int FileFormat) const;

 private:
  friend class TXLSCustomNames;
  int FNameID;
  WideString FName;
  std::unique_ptr<TXLSCompiledFormula> FFormula;
  int FStoreIndex = -1;
  bool FIsHidden;
  TXLSCustomNames* FParent;
};

class TXLSCustomNames {
 public:
  static constexpr size_t MaxNameLength = 255;

  // The workbook list has no parent; a sheet's list has the workbook list.
  TXLSCustomNames(TXLSCustomNames* AParentNames, int ASheetID, TXLSWorkbook& AWorkbook);
  ~TXLSCustomNames();
  TXLSCustomNames(const TXLSCustomNames&) = delete;
  TXLSCustomNames& operator=(const TXLSCustomNames&) = delete;

  // A name made by a user of the model: nil when the text is refused
  // (IsValidName), already a name of this list (ignoring letter case), or
  // RefersTo is empty, lacks the leading "=" or does not compile.
  TXLSCustomName* Add(const WideString& Name, const WideString& RefersTo, bool Visible);
  // A name read from a file, kept as it is, with its id; the workbook list
  // hands a name of another sheet id to that sheet's list. Nil when a
  // sheet's list is asked for another sheet id or the id is already taken.
  TXLSCustomName* Add(int AIndex, const WideString& AName, std::unique_ptr<TXLSCompiledFormula> Formula,
                      bool AIsHidden, int ASheetID);

  int Count() const { return static_cast<int>(FArr.size()); }
  TXLSCustomName* GetItem(int Index) const;                   // 1-based; nil when none
  TXLSCustomName* GetItemByName(const WideString& AName) const;  // ignoring letter case
  TXLSCustomName* GetItemByID(int NameID) const;              // any name of the workbook
  int GetItemIndex(const TXLSCustomName& Name) const;          // -1 when not in this list

  // Renames; refused (False) for the current text, an invalid text or a
  // name already in this list.
  bool SetName(TXLSCustomName& Name, const WideString& Value);
  // "=" and the formula text; empty for a name without a formula.
  WideString GetRefersTo(const TXLSCustomName& Name) const;
  // Value must begin with "=" and the rest compile; else nothing changes.
  bool SetRefersTo(TXLSCustomName& Name, const WideString& Value);
  // The one area the name's formula refers to, as its 1-based sheet index
  // and 0-based corners; false when it refers to anything else.
  bool GetSingleArea(const TXLSCustomName& Name, TXLSCalcRange& Area) const;
  void Delete(TXLSCustomName& Name);

  int GetSheetID() const { return FSheetID; }
  TXLSWorkbook& GetWorkbook() const { return FWorkbook; }
  TXLSCustomNames* GetParentNames() const { return FParentNames; }
  TXLSCustomNames* GetChild(int ASheetID) const;
  // Only the workbook list has children; a sheet's list answers nil.
  TXLSCustomNames* GetOrCreateChild(int ASheetID);
  // Identifies this workbook list among all lists made in the process, so
  // that wrappers notice when the workbook's names were replaced.
  uint64_t GetGeneration() const { return FGeneration; }

  // Appends the NAME records of the names of sheet id ASheetID (0: the
  // workbook's) and numbers them on from the previous call's last store
  // index; a name that cannot be written gets store index -1. 1.
  int StoreData(TXLSBlobList& Datalist, int FileFormat, int ASheetID);

  // The text check of user names: refused when empty, longer than
  // MaxNameLength, holding a character of $'"`!@#%^&*()-+\/,;|:[]{}?><=~ or
  // a space, beginning with "." or a digit, or reading as a cell reference
  // in A1 or R1C1 form.
  static bool IsValidName(const WideString& Name);

  // Callbacks of the formula engine.
  WideString GetNameByID(int NameID) const;
  int GetSheetIDByNameID(int NameID) const;
  int GetStoreIndexByID(int NameID) const;
  // The id of the name Name as a formula of sheet ACurSheetID sees it: a
  // sheet's own name shadows a workbook name of the same text; -1 when none.
  int GetNameIDByName(const WideString& Name, int ACurSheetID) const;
  // The value of a name for the evaluator: a range value, or the constant
  // its formula is; evaluated for the sheet that holds the name, or for
  // CurSheetIndex (1-based) for a workbook name. -1 when there is no such
  // name or it has no formula.
  int GetCalcRange(int ANameID, int CurSheetIndex, Variant& Range) const;

 private:
  TXLSCustomNames& Root() { return FParentNames ? *FParentNames : *this; }
  const TXLSCustomNames& Root() const { return FParentNames ? *FParentNames : *this; }
  TXLSCustomName* Append(int ANameID, const WideString& AName, std::unique_ptr<TXLSCompiledFormula> Formula,
                         bool AIsHidden);
  // The formula of a RefersTo text; nil unless it begins with "=" and compiles.
  std::unique_ptr<TXLSCompiledFormula> Compile(const WideString& RefersTo) const;
  // 1-based position of the sheet the list belongs to, -1 when it is gone.
  int SheetIndex() const;
  int OwnNameID(const WideString& Name) const;

  std::vector<std::unique_ptr<TXLSCustomName>> FArr;
  std::unordered_map<WideString, int> FName2Index;  // case-folded text to 1-based position
  TXLSWorkbook& FWorkbook;
  int FCurrID = 0;
  int FCurStoreIndex = 0;
  int FSheetID;
  TXLSCustomNames* FParentNames;
  std::map<int, std::unique_ptr<TXLSCustomNames>> FChildNames;
  std::unordered_map<int, TXLSCustomName*> FID2Name;  // the workbook list's table of every name
  uint64_t FGeneration;
};

class TXLSName;
class TXLSNames;
using IXLSName = TXLSRef<TXLSName>;
using IXLSNames = TXLSRef<TXLSNames>;

// A view of one name, found again by id on every call: after the name or
// its workbook's names are gone every call answers empty, False or nil.
class TXLSName : public TXLSObject {
 public:
  TXLSName(TXLSWorkbook& AWorkbook, const TXLSCustomName& AName);

  WideString GetName() const;
  WideString GetRefersTo() const;
  bool SetRefersTo(const WideString& Value);
  bool SetName(const WideString& Value);
  int GetIndex() const;  // -1 when gone
  bool GetVisible() const;
  void SetVisible(bool Value);
  void Delete();
  bool IsValid() const { return Find() != nullptr; }
  // The one area the name refers to (see TXLSCustomNames::GetSingleArea).
  bool GetRefersToArea(TXLSCalcRange& Area) const;

 private:
  TXLSCustomName* Find() const;

  TXLSRef<TXLSWorkbook> FWorkbook;
  uint64_t FGeneration;
  int FNameID;
};

// A view of the workbook's list (sheet id 0) or of a sheet's list; a view
// of a deleted sheet's list holds nothing and adds nothing.
class TXLSNames : public TXLSObject {
 public:
  TXLSNames(TXLSWorkbook& AWorkbook, int ASheetID);

  IXLSName GetItem(int Index) const;
  IXLSName GetItemByName(const WideString& Name) const;
  // A number selects by position, anything else by its text as a name.
  IXLSName GetItem(const Variant& Index) const;
  int GetCount() const;
  IXLSName Add(const WideString& Name, const WideString& RefersTo, bool Visible = true);

 private:
  TXLSCustomNames* List() const;
  IXLSName Wrap(const TXLSCustomName* Name) const;

  TXLSRef<TXLSWorkbook> FWorkbook;
  uint64_t FGeneration;
  int FSheetID;
};

}  // namespace rz
