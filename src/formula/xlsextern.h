// The external-sheet table of a workbook (the EXTERNSHEET entries through
// which formulas name other sheets, sheet ranges, add-in functions and other
// books), the supporting books (SUPBOOK), the extra function books, and the
// callbacks through which the formula engine reaches the workbook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formula/xlsextbook.h"
#include "model/xlsblob.h"
#include "model/xlshash.h"
#include "model/xlsobject.h"
#include "platform/variant.h"

namespace rz {

// What the workbook answers for the formula engine. An unset callback makes
// the operation that needs it answer "none" (-1, empty text, nullptr).
struct TXLSExternCallbacks {
  std::function<int32_t(const WideString& SheetName)> FGetSheetIDByName;   // < 1: none
  std::function<int32_t(int32_t SheetID)> FGetSheetIndexByID;              // 1-based, < 1: none
  std::function<WideString(int32_t SheetIndex)> FGetSheetNameByIndex;      // empty: none
  std::function<WideString(int32_t NameID)> FGetNameByID;
  std::function<int32_t(int32_t NameID)> FGetNameStoreIndexByID;           // NAME record index of this save
  std::function<int32_t(const WideString& Name, int32_t CurSheetID)> FGetNameIDByName;  // < 1: none
  std::function<int32_t(int32_t NameID)> FGetSheetIDByNameID;              // < 1: workbook-level
  std::function<WideString(int32_t Excel5ExternID)> FExcel5ExternID2Name;  // only while a BIFF5 file is read
  std::function<int32_t()> FGetExcel5BookExternID;                          // number of sheets + 1
  // Only while a BIFF5 file is read: the add-in function name that a BIFF5
  // external name (EXTERNSHEET index, EXTERNNAME position) stands for, empty
  // when it is none.
  std::function<WideString(int32_t Excel5ExternID, int32_t NameIndex)> FExcel5AddinName;
  // Value of a defined name for the evaluator: a range value (an
  // ICalcRangeList in the variant) or, for a name whose formula is a
  // constant, that constant; 1 or a result code.
  std::function<int32_t(int32_t NameID, int32_t CurSheetIndex, Variant& Value)> FGetCalcRange;
};

struct TXLSExternSheetItem : THashEntry {
  int32_t Sheet1ID = -1;  // own book: sheet id; other books: stored sheet number, -1 for none
  int32_t Sheet2ID = -1;
  int32_t Count = 1;
  int32_t StoreIndex = -1;  // 1-based position in the EXTERNSHEET record of this save
  int32_t StoreSheet1Index = -1;
  int32_t StoreSheet2Index = -1;
  int32_t SupBookIndex = 0;
};

struct TXLSSupBookItem {
  bool FSelfDoc = true;
  WideString FDocUrl;  // encoded, as stored
  std::vector<WideString> FSheets;
  std::vector<WideString> FFuncs;  // 1-based positions
  THashInteger FFuncsHash;         // name to its last position
  bool FIsAddonFunc = false;

  // Position of a function name, appended when new.
  int32_t AddFunc(const WideString& Name);
  // SUPBOOK record and its EXTERNNAME records.
  void Store(TXLSBlobList& List, int32_t SheetCount) const;
};

class TXLSSupBook {
 public:
  std::vector<std::unique_ptr<TXLSSupBookItem>> FArr;
  int32_t FSelfIndex = -1;
  int32_t FAddonFuncIndex = -1;

  // Adds an item from a SUPBOOK record body; its index, or -1 when the body
  // is malformed.
  int32_t Parse(const TXLSBlob& Body);
  // Appends a function name read from an EXTERNNAME record to the last item.
  void ParseExternalName(const WideString& Name);
  // Appends an item for a registered book (the own-workbook item first when
  // the list is empty); its index.
  int32_t CreateItem(const TXLSExternalBook& Book);
  // The own-workbook item when the list is empty, then every SUPBOOK with its
  // EXTERNNAME records in index order. 1.
  int32_t Store(TXLSBlobList& List, int32_t SheetCount);
  int32_t SelfIndex() const { return FSelfIndex < 0 ? 0 : FSelfIndex; }
  TXLSSupBookItem* Item(int32_t Index) const;

 private:
  void EnsureSelfItem();
};

class TXLSExternSheet : public THash {
 public:
  explicit TXLSExternSheet(TXLSExternCallbacks Callbacks = {});

  // Own-workbook entry of a sheet or sheet range by names (an empty or equal
  // Last means one sheet), made when new; -1 when a name names no sheet.
  int32_t GetExternID(const WideString& FirstSheetName, const WideString& LastSheetName);
  // The same from 1-based sheet indexes.
  int32_t GetExternIDByIndexes(int32_t FirstIndex, int32_t LastIndex);
  // Forms with a wanted id: the entry gets exactly that id, without
  // searching for an equal one.
  int32_t GetExternID(int32_t ID, const WideString& FirstSheetName, const WideString& LastSheetName);
  int32_t GetExternIDByIndexes(int32_t ID, int32_t FirstIndex, int32_t LastIndex);
  int32_t AddExternIDBySheetID(int32_t ID, int32_t Sheet1ID, int32_t Sheet2ID);
  // Reader: one EXTERNSHEET entry (sheet numbers are 0-based as stored).
  int32_t AddExtern(int32_t ID, int32_t SupBookIndex, int32_t FirstSheet, int32_t LastSheet);
  // Entry of the sheet that owns a sheet-level name; -1 for a workbook-level one.
  int32_t GetExternIDByNameID(int32_t NameID);

  int32_t GetExternIndex(int32_t ID) const;
  int32_t GetSheetIndexes(int32_t ID, int32_t& SupBookIndex, int32_t& First, int32_t& Last) const;
  int32_t GetSheetIDs(int32_t ID, int32_t& SupBookIndex, int32_t& Sheet1ID, int32_t& Sheet2ID) const;
  // Sheet part of a reference as formula text ("Sheet1", "'My Sheet'",
  // "Jan:Mar"); quotes only where needed, inner apostrophes doubled. 1 or -1.
  int32_t GetSheetNames(int32_t ID, WideString& Text) const;

  // Numbers the entries for a BIFF8 save.
  void CreateReferredList();
  int32_t ReferredCount() const { return static_cast<int32_t>(FReferredID.size()); }
  int32_t GetReferredIndexes(int32_t I, int32_t& SupBookIndex, int32_t& First, int32_t& Last) const;

  bool IsTheSameWorkbook(int32_t ID) const;
  bool IsExternIDAddonFuncs(int32_t ID) const;

  int32_t GetExtraBookIndex(const WideString& FuncName) const;
  const THashFuncEntry* GetExtraBookFunctionEntry(int32_t BookIndex, const WideString& FuncName) const;
  int32_t GetExtraBookExternID(int32_t BookIndex);
  int32_t AddExtraFuncName(int32_t ID, const WideString& FuncName);
  WideString GetExtraFuncName(int32_t ID, int32_t Index) const;
  const THashFuncEntry* GetExtraFuncEntry(int32_t ID, int32_t Index) const;
  int32_t GetSupBookIndex(int32_t ID) const;

  WideString GetNameByID(int32_t NameID) const;
  int32_t GetNameStoreIndexByID(int32_t NameID) const;
  int32_t GetNameIDByName(const WideString& Name, int32_t CurSheetID) const;
  int32_t GetSheetIDByName(const WideString& SheetName) const;
  int32_t GetSheetIndexByID(int32_t SheetID) const;
  int32_t GetSheetIDByNameID(int32_t NameID) const;
  int32_t GetExcel5BookExternID() const;
  int32_t GetCalcRange(int32_t NameID, int32_t CurSheetIndex, Variant& Value) const;
  int32_t TranslateExcel5ExternID(int32_t Excel5ID);
  void SetExcel5ExternID2Name(std::function<WideString(int32_t)> Callback) {
    FCallbacks.FExcel5ExternID2Name = std::move(Callback);
  }
  void SetExcel5AddinName(std::function<WideString(int32_t, int32_t)> Callback) {
    FCallbacks.FExcel5AddinName = std::move(Callback);
  }
  // The add-in call behind a BIFF5 external name: the add-in book's entry id
  // and the name's position in its function list; -1 when the external name
  // is no add-in function.
  int32_t TranslateExcel5AddinName(int32_t Excel5ID, int32_t NameIndex, int32_t& Position);
  // BIFF5 EXTERNSHEET index of the add-in functions (after the own book's),
  // -1 when this save writes no add-in names.
  int32_t GetExcel5AddinExternID() const;

  // Adds a book the caller keeps, unless one with the same URL is there.
  void RegisterExternalBook(TXLSExternalBook* Book) { FExtraBooks.Add(Book); }
  // Reader's SUPBOOK handler; the item's index or -1.
  int32_t ParseSupBook(const TXLSBlob& Body);

  // BIFF8: the SUPBOOK and EXTERNNAME records, then the EXTERNSHEET record
  // of the numbered entries (CreateReferredList first).
  void StoreBiff8(TXLSBlobList& List, int32_t SheetCount);
  // BIFF5: EXTERNCOUNT and one EXTERNSHEET per sheet (OwnSheetIndex, 1-based,
  // marks the sheet whose substream holds them; 0 in the globals), the own
  // book's, then the add-in functions' with one EXTERNNAME per function name;
  // sheet and function names in CodePage.
  void StoreBiff5(TXLSBlobList& List, uint32_t CodePage, int32_t OwnSheetIndex = 0) const;

  TXLSSupBook FSupBook;
  TXLSExtBookList FExtraBooks;

 protected:
  THashEntry* CreateEntry() const override { return new TXLSExternSheetItem; }

 private:
  TXLSExternSheetItem* Item(int32_t ID) const;
  int32_t OwnEntry(int32_t WantedID, int32_t Sheet1ID, int32_t Sheet2ID);
  int32_t NewEntry(int32_t WantedID, const WideString& Key, int32_t Sheet1ID, int32_t Sheet2ID, int32_t SupBookIndex);
  int32_t SheetIDOfIndex(int32_t Index) const;
  WideString SheetNameOfID(int32_t SheetID) const;
  const TXLSExtBookItem* ExtraBookOfSupBook(int32_t SupBookIndex) const;
  const TXLSSupBookItem* AddinSupBook() const;

  std::vector<int32_t> FReferredID;
  int32_t FCurrentID = 0;
  THashInteger FExternHash;
  TXLSExternCallbacks FCallbacks;
};

// Appends one record (id, length, body) to a list; bodies longer than the
// format's 8224 bytes go on in CONTINUE records.
void AppendRecord(TXLSBlobList& List, uint16_t ID, const TXLSBlob& Body);

// A sheet name as formula text: quoted when it needs quotes, with inner
// apostrophes doubled.
WideString QuoteSheetName(const WideString& Name);

}  // namespace rz
