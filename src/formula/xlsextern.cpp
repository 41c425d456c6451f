/*
 * Turns sheet references of formulas into numbered extern entries and reads or writes the records
 * behind them. An entry pairs a supporting book in FSupBook with a sheet range: own sheets are
 * held by sheet ID, sheets of other books by their position in that book. FExternHash maps a text
 * key of book and range to an entry ID, so equal references share one entry. Before saving,
 * CreateReferredList must run, because it sets the positions and the order that StoreBiff8 and
 * GetExternIndex use. Questions about sheets and names of the workbook go through FCallbacks, and
 * an unset callback gives -1 or an empty text.
 */
#include "formula/xlsextern.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <string>

#include "formula/formulaparser.h"
#include "platform/codepages.h"

namespace rz {

namespace {

constexpr uint16_t kRecSupBook = 0x01AE;
constexpr uint16_t kRecExternName = 0x0023;
constexpr uint16_t kRecExternSheet = 0x0017;
constexpr uint16_t kRecExternCount = 0x0016;
constexpr uint16_t kRecContinue = 0x003C;
constexpr uint32_t kMaxRecordBody = 8224;
// 1370 entries take 8220 bytes; with the leading count word the first record holds 8222, just
// under kMaxRecordBody.
constexpr int32_t kEntriesPerRecord = 1370;  // 6-byte EXTERNSHEET entries within one record

// The text serves as a hash key, both alone for entry IDs and as a part of the range keys.
WideString Decimal(int32_t Value) {
  const std::string s = std::to_string(Value);
  return WideString(s.begin(), s.end());
}

// The length counts 16-bit characters, not bytes, and the byte 1 after it marks uncompressed text.
// With WordCount false the length is a single byte, so the caller must cut Text to 255 characters
// first.
void AddUnicodeString(TXLSBlob& Blob, const WideString& Text, bool WordCount) {
  if (WordCount) Blob.AddWord(static_cast<uint16_t>(Text.size()));
  else Blob.AddByte(static_cast<uint8_t>(Text.size()));
  Blob.AddByte(1);
  Blob.AddWideString(Text);
}

// Tests one UTF-16 unit at a time. Half of a surrogate pair is not alphabetic to ICU, so a name
// with characters beyond 0xFFFF ends up quoted.
bool IsNameLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0x80 && u_isalpha(c));
}

// A name may go bare only if it starts with a letter or underscore, holds nothing but letters,
// digits and dots, and can't be read as a cell reference. An empty name and one like "2024" fail
// at the first test.
bool NeedsQuotes(const WideString& Name) {
  if (Name.empty() || !IsNameLetter(Name[0])) return true;
  const char16_t first = Name[0];
  for (char16_t c : Name) {
    const bool plain = IsNameLetter(c) || (c >= u'0' && c <= u'9') || c == u'.' || (c >= 0x80 && u_isdigit(c));
    if (!plain) return true;
  }
  // A name made of plain characters can still parse as a reference, and unquoted it would be taken
  // for a cell.
  TXLSRangeItem probe;
  if (ParseReferenceText(Name, probe)) return true;
  // R1C1-style names are references to other readers.
  const bool rc = (first == u'R' || first == u'r' || first == u'C' || first == u'c') &&
                  std::all_of(Name.begin() + 1, Name.end(), [](char16_t c) {
                    return (c >= u'0' && c <= u'9') || c == u'C' || c == u'c' || c == u'R' || c == u'r';
                  });
  // True for "R2C3" and "rc", and also for a lone "R", since all_of holds for an empty rest;
  // "Rate" fails at its "a".
  return rc;
}

WideString DoubledApostrophes(const WideString& Name) {
  WideString r;
  for (char16_t c : Name) {
    r.push_back(c);
    if (c == u'\'') r.push_back(c);
  }
  return r;
}

}  // namespace

// Year's becomes 'Year''s': the inner apostrophe is doubled so that it doesn't end the quoted
// name.
WideString QuoteSheetName(const WideString& Name) {
  return NeedsQuotes(Name) ? u"'" + DoubledApostrophes(Name) + u"'" : Name;
}

// Splits Body into records of at most kMaxRecordBody bytes: 10000 bytes give one record of 8224
// under ID and a CONTINUE record of 1776. The cut falls at a byte count, so a caller that needs
// cuts at entry boundaries must split the body itself, as StoreBiff8 does.
void AppendRecord(TXLSBlobList& List, uint16_t ID, const TXLSBlob& Body) {
  uint32_t pos = 0;
  uint16_t id = ID;
  // The test comes last so that an empty body still yields one record with a header and length 0.
  do {
    const uint32_t chunk = std::min(Body.GetDataSize() - pos, kMaxRecordBody);
    TXLSBlob rec(4 + chunk);
    rec.AddWord(id);
    rec.AddWord(static_cast<uint16_t>(chunk));
    if (chunk) rec.CopyData(Body, pos, chunk);
    List.Append(rec);
    pos += chunk;
    id = kRecContinue;
  } while (pos < Body.GetDataSize());
}

// Returns the 1-based position of the name. A name already there keeps its position, so positions
// handed out earlier stay valid; names are only appended.
int32_t TXLSSupBookItem::AddFunc(const WideString& Name) {
  if (FFuncsHash.KeyExists(Name)) return FFuncsHash.GetValue(Name);
  FFuncs.push_back(Name);
  const auto pos = static_cast<int32_t>(FFuncs.size());
  FFuncsHash.SetValue(Name, pos);
  return pos;
}

// Writes the SUPBOOK record and, right after it, the EXTERNNAME records of its functions, since
// ParseExternalName gives a name to the book read last. SheetCount matters only for the own book.
void TXLSSupBookItem::Store(TXLSBlobList& List, int32_t SheetCount) const {
  TXLSBlob body;
  if (FSelfDoc) {
    body.AddWord(static_cast<uint16_t>(SheetCount));
    body.AddWord(0x0401);
  } else if (FIsAddonFunc) {
    body.AddWord(0x0001);
    body.AddWord(0x3A01);
  } else {
    // Sheet names that would not fit the record are left out of it.
    TXLSBlob names;
    uint16_t count = 0;
    // Bytes ahead of the sheet names: the count word, then the length word and option byte of the
    // URL, then its characters. A URL of 10 characters gives 25.
    const uint32_t head = 2 + 3 + 2 * static_cast<uint32_t>(FDocUrl.size());
    for (const auto& sheet : FSheets) {
      // A sheet name costs 3 bytes plus 2 per character. The loop stops at the first name that
      // doesn't fit rather than skipping it, so the names written keep their 0-based positions.
      if (head + names.GetDataSize() + 3 + 2 * sheet.size() > kMaxRecordBody) break;
      AddUnicodeString(names, sheet, true);
      ++count;
    }
    // The count precedes the names but is known only after the loop, hence the separate blob for
    // them.
    body.AddWord(count);
    AddUnicodeString(body, FDocUrl, true);
    body.Add(&names);
  }
  AppendRecord(List, kRecSupBook, body);
  if (FSelfDoc) return;
  for (const auto& func : FFuncs) {
    TXLSBlob name;
    name.AddWord(0);
    name.AddWord(0);
    name.AddWord(0);
    // The length field here is one byte, which is why the name is cut to 255 characters.
    AddUnicodeString(name, func.substr(0, 255), false);
    if (FIsAddonFunc) {
      // A formula of two bytes follows, the error value #REF!; names of other books get an empty
      // formula of length 0.
      name.AddWord(2);
      name.AddByte(0x1C);
      name.AddByte(0x17);
    } else {
      name.AddWord(0);
    }
    AppendRecord(List, kRecExternName, name);
  }
}

// Gives null outside the list, including for -1, the index of an entry without a book. The list
// keeps ownership of the item.
TXLSSupBookItem* TXLSSupBook::Item(int32_t Index) const {
  if (Index < 0 || Index >= static_cast<int32_t>(FArr.size())) return nullptr;
  return FArr[static_cast<size_t>(Index)].get();
}

// Tells the kinds of book apart by a body of exactly 4 bytes and its second word; anything else is
// read as a URL followed by its sheet names. Returns the 0-based index of the new item.
int32_t TXLSSupBook::Parse(const TXLSBlob& Body) {
  auto item = std::make_unique<TXLSSupBookItem>();
  try {
    const uint16_t sheets = Body.GetWord(0);
    const uint16_t mark = Body.GetWord(2);
    if (Body.GetDataSize() == 4 && mark == 0x0401) {
      item->FSelfDoc = true;
    } else if (Body.GetDataSize() == 4 && mark == 0x3A01) {
      item->FSelfDoc = false;
      item->FIsAddonFunc = true;
    } else {
      item->FSelfDoc = false;
      uint32_t pos = 2;
      item->FDocUrl = Body.GetBiffStringWithZero(pos, false, true);
      for (uint16_t i = 0; i < sheets; ++i) item->FSheets.push_back(Body.GetBiffString(pos, false, true));
    }
  } catch (const Exception&) {
    // The item joins the list only after a full read, so a body that fails to parse leaves the
    // list and its indexes unchanged.
    return -1;
  }
  const auto index = static_cast<int32_t>(FArr.size());
  // The first own book keeps FSelfIndex, while for add-in books the last one read sets
  // FAddonFuncIndex.
  if (item->FSelfDoc && FSelfIndex < 0) FSelfIndex = index;
  if (item->FIsAddonFunc) FAddonFuncIndex = index;
  FArr.push_back(std::move(item));
  return index;
}

// Depends on record order: the name goes to the book parsed last and is dropped when there is none
// yet.
void TXLSSupBook::ParseExternalName(const WideString& Name) {
  if (!FArr.empty()) FArr.back()->AddFunc(Name);
}

// Acts only on an empty list, so books that were loaded from a document keep their indexes.
void TXLSSupBook::EnsureSelfItem() {
  if (!FArr.empty()) return;
  FArr.push_back(std::make_unique<TXLSSupBookItem>());
  FSelfIndex = 0;
}

// The own item is put in first so that a new document has it at index 0 and the added book after
// it. A book with an empty URL becomes an add-in book and gets no sheet names.
int32_t TXLSSupBook::CreateItem(const TXLSExternalBook& Book) {
  EnsureSelfItem();
  auto item = std::make_unique<TXLSSupBookItem>();
  item->FSelfDoc = false;
  item->FDocUrl = Book.FEncodedUrl;
  item->FIsAddonFunc = Book.FUrl.empty();
  if (!item->FIsAddonFunc)
    for (int32_t i = 1; i <= Book.SheetCount(); ++i) item->FSheets.push_back(Book.GetSheetName(i));
  FArr.push_back(std::move(item));
  return static_cast<int32_t>(FArr.size()) - 1;
}

int32_t TXLSSupBook::Store(TXLSBlobList& List, int32_t SheetCount) {
  EnsureSelfItem();
  for (const auto& item : FArr) item->Store(List, SheetCount);
  return 1;
}

TXLSExternSheet::TXLSExternSheet(TXLSExternCallbacks Callbacks) : FCallbacks(std::move(Callbacks)) {}

// Entries are keyed by the decimal text of their ID; the result is null for an unknown ID, and
// callers test for that.
TXLSExternSheetItem* TXLSExternSheet::Item(int32_t ID) const {
  return static_cast<TXLSExternSheetItem*>(FindEntry(Decimal(ID)));
}

// Stores an entry under WantedID when that is positive, otherwise under the next free number. Key
// then leads to this ID in later lookups.
int32_t TXLSExternSheet::NewEntry(int32_t WantedID, const WideString& Key, int32_t Sheet1ID, int32_t Sheet2ID,
                                  int32_t SupBookIndex) {
  const int32_t id = WantedID > 0 ? WantedID : FCurrentID + 1;
  // Keeps automatic numbers above the wanted ones: after a wanted ID of 7 with FCurrentID at 3,
  // the next automatic ID is 8.
  FCurrentID = std::max(FCurrentID, id);
  auto* e = static_cast<TXLSExternSheetItem*>(GetOrCreateEntry(Decimal(id)));
  e->Sheet1ID = Sheet1ID;
  e->Sheet2ID = Sheet2ID;
  // CreateReferredList leaves out entries whose Count is not positive, so a new entry starts as
  // referred.
  e->Count = 1;
  e->SupBookIndex = SupBookIndex;
  FExternHash.SetValue(Key, id);
  return id;
}

// Makes or finds an entry for sheets of this workbook, given their IDs; an ID below 1 means an
// unknown sheet and gives -1.
int32_t TXLSExternSheet::OwnEntry(int32_t WantedID, int32_t Sheet1ID, int32_t Sheet2ID) {
  if (Sheet1ID < 1 || Sheet2ID < 1) return -1;
  // Ordering the IDs lets 5:2 and 2:5 share the key "2:5". This is not the sheet order, which
  // GetSheetIndexes works out from the positions.
  if (Sheet1ID > Sheet2ID) std::swap(Sheet1ID, Sheet2ID);
  const WideString key = Decimal(Sheet1ID) + u":" + Decimal(Sheet2ID);
  // A wanted ID gets its own entry even if the range is known, because formulas refer to it by
  // that number.
  if (WantedID <= 0 && FExternHash.KeyExists(key)) return FExternHash.GetValue(key);
  return NewEntry(WantedID, key, Sheet1ID, Sheet2ID, FSupBook.SelfIndex());
}

int32_t TXLSExternSheet::GetExternID(const WideString& FirstSheetName, const WideString& LastSheetName) {
  return GetExternID(0, FirstSheetName, LastSheetName);
}

int32_t TXLSExternSheet::GetExternID(int32_t ID, const WideString& FirstSheetName, const WideString& LastSheetName) {
  const int32_t first = GetSheetIDByName(FirstSheetName);
  // An empty last name means a single sheet.
  const int32_t last = LastSheetName.empty() ? first : GetSheetIDByName(LastSheetName);
  return OwnEntry(ID, first, last);
}

int32_t TXLSExternSheet::GetExternIDByIndexes(int32_t FirstIndex, int32_t LastIndex) {
  return GetExternIDByIndexes(0, FirstIndex, LastIndex);
}

int32_t TXLSExternSheet::GetExternIDByIndexes(int32_t ID, int32_t FirstIndex, int32_t LastIndex) {
  return OwnEntry(ID, SheetIDOfIndex(FirstIndex), SheetIDOfIndex(LastIndex));
}

int32_t TXLSExternSheet::AddExternIDBySheetID(int32_t ID, int32_t Sheet1ID, int32_t Sheet2ID) {
  return OwnEntry(ID, Sheet1ID, Sheet2ID);
}

// Takes an entry with 0-based sheet positions. For the own book, or when the book index is outside
// the list, they become 1-based indexes and then sheet IDs; for other books the positions are kept
// as they are.
int32_t TXLSExternSheet::AddExtern(int32_t ID, int32_t SupBookIndex, int32_t FirstSheet, int32_t LastSheet) {
  const TXLSSupBookItem* book = FSupBook.Item(SupBookIndex);
  if (!book || book->FSelfDoc) return GetExternIDByIndexes(ID, FirstSheet + 1, LastSheet + 1);
  // 0xFFFE and 0xFFFF stand for no sheet (an add-in book, a deleted sheet).
  const int32_t first = FirstSheet >= 0xFFFE || FirstSheet < 0 ? -1 : FirstSheet;
  const int32_t last = LastSheet >= 0xFFFE || LastSheet < 0 ? -1 : LastSheet;
  // The "!" keeps these keys apart from the "2:5" form of own sheets. Book 1 without sheets gives
  // "1!-1:-1", the same key that GetExtraBookExternID builds.
  const WideString key = Decimal(SupBookIndex) + u"!" + Decimal(first) + u":" + Decimal(last);
  if (FExternHash.KeyExists(key)) {
    const int32_t known = FExternHash.GetValue(key);
    // A known range is reused only if no ID was asked for or the same one was; a different ID
    // needs an entry of its own.
    if (ID <= 0 || known == ID) return known;
  }
  return NewEntry(ID, key, first, last, SupBookIndex);
}

int32_t TXLSExternSheet::GetExternIDByNameID(int32_t NameID) {
  const int32_t sheetID = GetSheetIDByNameID(NameID);
  if (sheetID < 1) return -1;
  return OwnEntry(0, sheetID, sheetID);
}

int32_t TXLSExternSheet::GetExternIndex(int32_t ID) const {
  const TXLSExternSheetItem* e = Item(ID);
  return e ? e->StoreIndex : -1;
}

int32_t TXLSExternSheet::GetSheetIDs(int32_t ID, int32_t& SupBookIndex, int32_t& Sheet1ID, int32_t& Sheet2ID) const {
  const TXLSExternSheetItem* e = Item(ID);
  if (!e) return -1;
  SupBookIndex = e->SupBookIndex;
  Sheet1ID = e->Sheet1ID;
  Sheet2ID = e->Sheet2ID;
  return 1;
}

// Own sheets come back as current 1-based positions, looked up anew on each call, so the result
// follows sheets that were moved. Sheets of other books come back as stored, where -1 stands for
// no sheet and the result is still 1.
int32_t TXLSExternSheet::GetSheetIndexes(int32_t ID, int32_t& SupBookIndex, int32_t& First, int32_t& Last) const {
  const TXLSExternSheetItem* e = Item(ID);
  if (!e) return -1;
  SupBookIndex = e->SupBookIndex;
  if (!IsTheSameWorkbook(ID)) {
    First = e->Sheet1ID;
    Last = e->Sheet2ID;
    return 1;
  }
  const int32_t a = GetSheetIndexByID(e->Sheet1ID);
  const int32_t b = GetSheetIndexByID(e->Sheet2ID);
  // One sheet that can no longer be found makes the whole range invalid.
  if (a < 1 || b < 1) return -1;
  // IDs say nothing about order: if ID 2 is at position 4 and ID 5 at position 3, the range is 3
  // to 4.
  First = std::min(a, b);
  Last = std::max(a, b);
  return 1;
}

WideString TXLSExternSheet::SheetNameOfID(int32_t SheetID) const {
  const int32_t index = GetSheetIndexByID(SheetID);
  if (index < 1 || !FCallbacks.FGetSheetNameByIndex) return {};
  return FCallbacks.FGetSheetNameByIndex(index);
}

int32_t TXLSExternSheet::GetSheetNames(int32_t ID, WideString& Text) const {
  const TXLSExternSheetItem* e = Item(ID);
  // The entry needs its own test because IsTheSameWorkbook is also true for an unknown ID.
  if (!e || !IsTheSameWorkbook(ID)) return -1;
  int32_t sup = 0, first = 0, last = 0;
  if (GetSheetIndexes(ID, sup, first, last) != 1 || !FCallbacks.FGetSheetNameByIndex) return -1;
  const WideString a = FCallbacks.FGetSheetNameByIndex(first);
  const WideString b = FCallbacks.FGetSheetNameByIndex(last);
  if (a.empty() || b.empty()) return -1;
  if (first == last) {
    Text = QuoteSheetName(a);
  } else if (NeedsQuotes(a) || NeedsQuotes(b)) {
    // A range takes one pair of quotes around both names, as in 'My Sheet:Data', even if just one
    // of them needs it.
    Text = u"'" + DoubledApostrophes(a) + u":" + DoubledApostrophes(b) + u"'";
  } else {
    Text = a + u":" + b;
  }
  return 1;
}

// Gives each entry to be saved its place in FReferredID and resolves its sheets to positions. Run
// it again after sheets or entries change, since the results are stored and not updated elsewhere
// here.
void TXLSExternSheet::CreateReferredList() {
  FReferredID.clear();
  for (const WideString& key : Keys()) {
    auto* e = static_cast<TXLSExternSheetItem*>(FindEntry(key));
    // Reset first, so that an entry skipped below reports -1 and not its place from an earlier
    // run.
    e->StoreIndex = e->StoreSheet1Index = e->StoreSheet2Index = -1;
    if (e->Count <= 0) continue;
    const int32_t id = std::stoi(std::string(key.begin(), key.end()));
    // Entries without sheets, such as those of add-in books, have negative IDs and are kept with
    // no lookup. An own range whose sheets are gone is left out.
    if (e->Sheet1ID >= 0 && e->Sheet2ID >= 0) {
      int32_t sup = 0, first = 0, last = 0;
      if (GetSheetIndexes(id, sup, first, last) != 1) continue;
      e->StoreSheet1Index = first;
      e->StoreSheet2Index = last;
    }
    FReferredID.push_back(id);
    // Taken after the push, so StoreIndex counts from 1, while GetReferredIndexes takes a 0-based
    // place in the same list.
    e->StoreIndex = static_cast<int32_t>(FReferredID.size());
  }
}

int32_t TXLSExternSheet::GetReferredIndexes(int32_t I, int32_t& SupBookIndex, int32_t& First, int32_t& Last) const {
  if (I < 0 || I >= ReferredCount()) return -1;
  return GetSheetIndexes(FReferredID[static_cast<size_t>(I)], SupBookIndex, First, Last);
}

// An unknown entry and one whose book is not in the list both count as belonging to this workbook.
bool TXLSExternSheet::IsTheSameWorkbook(int32_t ID) const {
  const TXLSExternSheetItem* e = Item(ID);
  if (!e) return true;
  const TXLSSupBookItem* book = FSupBook.Item(e->SupBookIndex);
  return !book || book->FSelfDoc;
}

bool TXLSExternSheet::IsExternIDAddonFuncs(int32_t ID) const {
  const TXLSExternSheetItem* e = Item(ID);
  const TXLSSupBookItem* book = e ? FSupBook.Item(e->SupBookIndex) : nullptr;
  return book && book->FIsAddonFunc;
}

// The first book that has the function wins, so the built-in add-in book at item 0 comes before
// books added later.
int32_t TXLSExternSheet::GetExtraBookIndex(const WideString& FuncName) const {
  for (int32_t i = 0; i < FExtraBooks.Count(); ++i)
    if (FExtraBooks.Item(i).FBook->FuncExists(FuncName)) return i;
  return -1;
}

const THashFuncEntry* TXLSExternSheet::GetExtraBookFunctionEntry(int32_t BookIndex, const WideString& FuncName) const {
  if (BookIndex < 0 || BookIndex >= FExtraBooks.Count()) return nullptr;
  return FExtraBooks.Item(BookIndex).FBook->GetFunctionEntry(FuncName);
}

int32_t TXLSExternSheet::GetExtraBookExternID(int32_t BookIndex) {
  if (BookIndex < 0 || BookIndex >= FExtraBooks.Count()) return -1;
  TXLSExtBookItem& book = FExtraBooks.Item(BookIndex);
  // The supporting book is created on first use, so extra books that no formula needs are not
  // written. One linked by ParseSupBook is reused.
  if (book.FSupBookIndex < 0) book.FSupBookIndex = FSupBook.CreateItem(*book.FBook);
  const WideString key = Decimal(book.FSupBookIndex) + u"!-1:-1";
  if (FExternHash.KeyExists(key)) return FExternHash.GetValue(key);
  return NewEntry(0, key, -1, -1, book.FSupBookIndex);
}

// Returns the 1-based position that GetExtraFuncName accepts, or -1 when the entry or its book is
// unknown.
int32_t TXLSExternSheet::AddExtraFuncName(int32_t ID, const WideString& FuncName) {
  const TXLSExternSheetItem* e = Item(ID);
  TXLSSupBookItem* book = e ? FSupBook.Item(e->SupBookIndex) : nullptr;
  return book ? book->AddFunc(FuncName) : -1;
}

WideString TXLSExternSheet::GetExtraFuncName(int32_t ID, int32_t Index) const {
  const TXLSExternSheetItem* e = Item(ID);
  const TXLSSupBookItem* book = e ? FSupBook.Item(e->SupBookIndex) : nullptr;
  if (!book || Index < 1 || Index > static_cast<int32_t>(book->FFuncs.size())) return {};
  return book->FFuncs[static_cast<size_t>(Index - 1)];
}

const TXLSExtBookItem* TXLSExternSheet::ExtraBookOfSupBook(int32_t SupBookIndex) const {
  for (int32_t i = 0; i < FExtraBooks.Count(); ++i)
    if (FExtraBooks.Item(i).FSupBookIndex == SupBookIndex) return &FExtraBooks.Item(i);
  return nullptr;
}

// Goes from the entry to its extra book and from the position to the name, then looks the name up
// there. An entry with book index -1 could match an extra book not linked yet, but it has no
// function name, so the result is still null.
const THashFuncEntry* TXLSExternSheet::GetExtraFuncEntry(int32_t ID, int32_t Index) const {
  const TXLSExternSheetItem* e = Item(ID);
  const TXLSExtBookItem* book = e ? ExtraBookOfSupBook(e->SupBookIndex) : nullptr;
  const WideString name = GetExtraFuncName(ID, Index);
  return book && !name.empty() ? book->FBook->GetFunctionEntry(name) : nullptr;
}

int32_t TXLSExternSheet::GetSupBookIndex(int32_t ID) const {
  const TXLSExternSheetItem* e = Item(ID);
  return e ? e->SupBookIndex : -1;
}

// Goes from index to name to ID, as the callbacks offer no direct way; an index without a name
// gives -1.
int32_t TXLSExternSheet::SheetIDOfIndex(int32_t Index) const {
  if (!FCallbacks.FGetSheetNameByIndex) return -1;
  const WideString name = FCallbacks.FGetSheetNameByIndex(Index);
  return name.empty() ? -1 : GetSheetIDByName(name);
}

WideString TXLSExternSheet::GetNameByID(int32_t NameID) const {
  return FCallbacks.FGetNameByID ? FCallbacks.FGetNameByID(NameID) : WideString();
}

int32_t TXLSExternSheet::GetNameStoreIndexByID(int32_t NameID) const {
  return FCallbacks.FGetNameStoreIndexByID ? FCallbacks.FGetNameStoreIndexByID(NameID) : -1;
}

int32_t TXLSExternSheet::GetNameIDByName(const WideString& Name, int32_t CurSheetID) const {
  return FCallbacks.FGetNameIDByName ? FCallbacks.FGetNameIDByName(Name, CurSheetID) : -1;
}

int32_t TXLSExternSheet::GetSheetIDByName(const WideString& SheetName) const {
  return FCallbacks.FGetSheetIDByName ? FCallbacks.FGetSheetIDByName(SheetName) : -1;
}

int32_t TXLSExternSheet::GetSheetIndexByID(int32_t SheetID) const {
  return FCallbacks.FGetSheetIndexByID ? FCallbacks.FGetSheetIndexByID(SheetID) : -1;
}

int32_t TXLSExternSheet::GetSheetIDByNameID(int32_t NameID) const {
  return FCallbacks.FGetSheetIDByNameID ? FCallbacks.FGetSheetIDByNameID(NameID) : -1;
}

int32_t TXLSExternSheet::GetExcel5BookExternID() const {
  return FCallbacks.FGetExcel5BookExternID ? FCallbacks.FGetExcel5BookExternID() : -1;
}

int32_t TXLSExternSheet::GetCalcRange(int32_t NameID, int32_t CurSheetIndex, Variant& Value) const {
  return FCallbacks.FGetCalcRange ? FCallbacks.FGetCalcRange(NameID, CurSheetIndex, Value) : -1;
}

int32_t TXLSExternSheet::TranslateExcel5ExternID(int32_t Excel5ID) {
  if (!FCallbacks.FExcel5ExternID2Name) return -1;
  const WideString name = FCallbacks.FExcel5ExternID2Name(Excel5ID);
  return name.empty() ? -1 : GetExternID(name, WideString());
}

int32_t TXLSExternSheet::ParseSupBook(const TXLSBlob& Body) {
  const int32_t index = FSupBook.Parse(Body);
  if (index < 0) return -1;
  const TXLSSupBookItem* item = FSupBook.Item(index);
  if (item->FSelfDoc) return index;
  // An add-in book is searched by the empty URL, which is what marks it among the extra books;
  // other URLs are decoded first to match the plain form.
  const int32_t book = FExtraBooks.IndexOfUrl(item->FIsAddonFunc ? WideString() : DecodeSupBookUrl(item->FDocUrl));
  // This link makes GetExtraBookExternID use the loaded book instead of creating a second one.
  if (book >= 0) FExtraBooks.Item(book).FSupBookIndex = index;
  return index;
}

// Writes the supporting books first and then the entry table, whose rows name a book by its place
// in that order. CreateReferredList must have run before.
void TXLSExternSheet::StoreBiff8(TXLSBlobList& List, int32_t SheetCount) {
  FSupBook.Store(List, SheetCount);
  TXLSBlob body;
  body.AddWord(static_cast<uint16_t>(ReferredCount()));
  for (int32_t i = 0; i < ReferredCount(); ++i) {
    const TXLSExternSheetItem* e = Item(FReferredID[static_cast<size_t>(i)]);
    const bool own = IsTheSameWorkbook(FReferredID[static_cast<size_t>(i)]);
    // Own positions are 1-based and are stored 0-based; for other books the position is stored
    // unchanged, with 0xFFFE in place of -1.
    const int32_t first = own ? e->StoreSheet1Index - 1 : (e->Sheet1ID < 0 ? 0xFFFE : e->Sheet1ID);
    const int32_t last = own ? e->StoreSheet2Index - 1 : (e->Sheet2ID < 0 ? 0xFFFE : e->Sheet2ID);
    body.AddWord(static_cast<uint16_t>(e->SupBookIndex));
    body.AddWord(static_cast<uint16_t>(first));
    body.AddWord(static_cast<uint16_t>(last));
    // An entry list longer than one record goes on in CONTINUE records on an
    // entry boundary.
    if ((i + 1) % kEntriesPerRecord == 0 && i + 1 < ReferredCount()) {
      // With 1371 entries the first 1370 go out here as EXTERNSHEET and the last one below as
      // CONTINUE. With exactly 1370 nothing is flushed here, so no empty record follows.
      AppendRecord(List, i + 1 == kEntriesPerRecord ? kRecExternSheet : kRecContinue, body);
      body.Reset();
    }
  }
  AppendRecord(List, ReferredCount() > kEntriesPerRecord ? kRecContinue : kRecExternSheet, body);
}

// Here a reference is the number of an EXTERNSHEET record, so their order matters: the sheets,
// then the own book, then the add-in book. With a book ID of 4 the sheets are 1 to 3, the own book
// 4 and the add-ins 5.
void TXLSExternSheet::StoreBiff5(TXLSBlobList& List, uint32_t CodePage, int32_t OwnSheetIndex) const {
  const int32_t bookID = GetExcel5BookExternID();
  const int32_t sheets = bookID > 0 ? bookID - 1 : 0;
  const TXLSSupBookItem* addin = GetExcel5AddinExternID() > 0 ? AddinSupBook() : nullptr;
  TXLSBlob count;
  // Must equal the number of EXTERNSHEET records written below: 3 sheets with add-ins give 5,
  // without them 4.
  count.AddWord(static_cast<uint16_t>(sheets + (addin ? 2 : 1)));
  AppendRecord(List, kRecExternCount, count);
  for (int32_t i = 1; i <= sheets; ++i) {
    TXLSBlob body;
    if (i == OwnSheetIndex) {
      body.AddByte(0x01);
      body.AddByte(0x02);
    } else {
      const WideString name = FCallbacks.FGetSheetNameByIndex ? FCallbacks.FGetSheetNameByIndex(i) : WideString();
      std::string ansi = WideToCodePage(name, static_cast<int>(CodePage));
      // The length is stored in one byte, so the limit applies to the encoded bytes and not to the
      // characters.
      if (ansi.size() > 255) ansi.resize(255);
      body.AddByte(static_cast<uint8_t>(ansi.size()));
      body.AddByte(3);
      body.AddString(ansi);
    }
    AppendRecord(List, kRecExternSheet, body);
  }
  TXLSBlob self;
  self.AddByte(0x01);
  self.AddByte(0x04);
  AppendRecord(List, kRecExternSheet, self);
  if (!addin) return;
  TXLSBlob mark;
  mark.AddByte(0x01);
  mark.AddByte(0x3A);
  AppendRecord(List, kRecExternSheet, mark);
  // Option word, two reserved words, the 8-bit name, and the formula #REF!.
  for (const WideString& func : addin->FFuncs) {
    std::string ansi = WideToCodePage(func, static_cast<int>(CodePage));
    if (ansi.size() > 255) ansi.resize(255);
    TXLSBlob name;
    name.AddWord(0);
    name.AddWord(0);
    name.AddWord(0);
    name.AddByte(static_cast<uint8_t>(ansi.size()));
    name.AddString(ansi);
    name.AddWord(2);
    name.AddByte(0x1C);
    name.AddByte(0x17);
    AppendRecord(List, kRecExternName, name);
  }
}

// Null until the add-in book at item 0 is linked to a supporting book, since its index is -1
// before that.
const TXLSSupBookItem* TXLSExternSheet::AddinSupBook() const {
  return FExtraBooks.Count() > 0 ? FSupBook.Item(FExtraBooks.Item(0).FSupBookIndex) : nullptr;
}

// The add-in record comes right after that of the own book, hence the plus 1. It exists only if at
// least one add-in function is in use, and StoreBiff5 relies on the same test.
int32_t TXLSExternSheet::GetExcel5AddinExternID() const {
  const TXLSSupBookItem* addin = AddinSupBook();
  const int32_t bookID = GetExcel5BookExternID();
  return addin && !addin->FFuncs.empty() && bookID > 0 ? bookID + 1 : -1;
}

// Turns an add-in name of the older format into an entry of the built-in add-in book, adding the
// name there if it is new. Position is 1-based and is left untouched when no name is found.
int32_t TXLSExternSheet::TranslateExcel5AddinName(int32_t Excel5ID, int32_t NameIndex, int32_t& Position) {
  if (!FCallbacks.FExcel5AddinName) return -1;
  const WideString name = FCallbacks.FExcel5AddinName(Excel5ID, NameIndex);
  if (name.empty()) return -1;
  const int32_t id = GetExtraBookExternID(0);
  Position = AddExtraFuncName(id, name);
  return Position > 0 ? id : -1;
}

}  // namespace rz
