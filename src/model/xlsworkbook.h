// TXLSWorkbook: the root of the workbook model. It owns the sheets and the
// workbook-wide tables, opens files through the format loader and saves by
// file-format code; IXLSWorkBook is a counted reference to it. Make it with
// MakeXLS: the views it hands out (names) hold counted references to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "formula/xlscalc.h"
#include "formula/xlsextern.h"
#include "model/xlscolor.h"
#include "model/xlsnames.h"
#include "model/xlsobject.h"
#include "model/xlsprotect.h"
#include "model/xlsrowcolinfo.h"
#include "model/xlssst.h"
#include "model/xlsstylexf.h"
#include "model/xlsworksheets.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace rz {

class TXLSFileStorage;
class TXLSFileStream;
class TXLSVBAProject;

// File-format codes of the save operations and of a loaded file.
enum TXLSFileFormat : int {
  xlBiff5Format = 1,
  xlBiff8Format = 2,
  xlHtmlFormat = 3,
  xlRtfFormat = 4,
  xlCsvFormat = 5,
  xlTabTextFormat = 6,
  xlUnicodeCsvFormat = 7,
  xlUnicodeTextFormat = 8,
  xlOpenXmlFormat = 9,
};

// Save results besides 1 (success) and the writers' own failure codes.
constexpr int xlSaveNoTarget = -1;            // blank file name and no stream, or nothing to save
constexpr int xlSaveCreateFileFailed = -2;    // the file could not be created
constexpr int xlSaveCreateStreamFailed = -3;  // the in-memory document could not be created
constexpr int xlSaveNoFileName = -4;          // Save without a known name or savable format
constexpr int xlSaveUnknownFormat = -5;       // a file-format code outside 1..9

// Open results besides 1 and the decryption failures -1001..-1005.
constexpr int xlOpenCannotOpen = -1;
constexpr int xlOpenUnknownFormat = -3000;
constexpr int xlOpenHtmlContent = -3001;
constexpr int xlOpenXmlContent = -3002;

class TXLSWorkbook : public TXLSObject, private TXLSFormatRefs {
 public:
  TXLSWorkbook();
  ~TXLSWorkbook() override;

  virtual int Close() { return 1; }
  virtual int SetTempDir(const WideString&) { return -1; }
  virtual int SetCodePage(uint16_t ACodePage);
  uint16_t GetCodePage() const { return FCodePage; }

  // Workbook-wide tables.
  TXLSColorManager& GetColorManager() const { return *FColorManager; }
  TXLSStyleXFs& GetXFList() const { return *FXFList; }
  TXLSStringTable& GetStringTable() const { return *FSST; }
  // The references that cells, rows and columns hold in the XF list.
  TXLSFormatRefs& GetFormatRefs() { return *this; }

  // Palette colour 1..56 as RGB; setting another index is ignored.
  uint32_t GetCustomColor2(int Index) const { return FColorManager->GetPaletteColor(Index); }
  uint32_t GetCustomColor(int Index) const { return FColorManager->GetPaletteColor(Index); }
  void SetCustomColor(int Index, uint32_t Value);
  // The palette returns to the default one.
  void ResetColors() { FColorManager->SetPaletteXL97(); }

  IXLSWorkSheets& GetWorkSheets() const { return *FWorksheets; }
  IXLSWorkSheets& GetSheets() const { return *FWorksheets; }
  IXLSWorksheet* GetActiveSheet() const { return FWorksheets->GetActiveSheet(); }
  int GetNewSheetID() { return FWorksheets->NewSheetID(); }
  const WideString& GetSheetNameStem() const { return FSheetName; }
  int GetFirstSheet() const { return FFirstSheet; }
  void SetFirstSheet(int Value) { FFirstSheet = Value; }

  // Defined names: the workbook list with the sheets' lists as children,
  // and a new counted view of the workbook list.
  TXLSCustomNames& GetCustomNames() const { return *FNames; }
  IXLSNames GetNames();

  // Workbook structure protection.
  bool GetIsProtected() const { return FProtect->GetProtected(); }
  void Protect(const WideString& Password = WideString()) { FProtect->Protect(Password); }
  bool UnProtect(const WideString& Password = WideString()) { return FProtect->UnProtect(Password); }
  TXLSProtect& GetProtect() { return *FProtect; }

  // Saving: 1 or a negative code. SaveAs never destroys an existing target
  // before the new file is complete.
  int SaveAs(const WideString& FileName) { return SaveAs(FileName, FDefaultFileFormat); }
  int SaveAs(const WideString& FileName, int FileFormat);
  // A stream save leaves the file name as it was.
  int SaveAs(TStream& Stream) { return SaveAs(Stream, FDefaultFileFormat); }
  int SaveAs(TStream& Stream, int FileFormat);
  // Saves again under the last name in the last format (1, 2, 3 or 9 only).
  int Save();
  int SaveAsHTML(const WideString& FileName);
  int SaveAsRTF(const WideString& FileName);
  int SaveAsRTF(TStream& Stream);

  // Opening: 1 or the loader's negative code. A failed open leaves the
  // workbook empty.
  int Open(const WideString& FileName, const WideString& APassword = WideString());
  // The same from a caller's stream; the file name becomes empty.
  int Open(TStream& Stream, const WideString& APassword = WideString());

  // Cells, page breaks and selections that the last binary save left out
  // because they lie beyond the format's grid (or its 1026 page breaks); 0
  // when it wrote everything. The save itself still succeeds.
  int64_t GetSaveCutCount() const { return FSaveCutCount; }
  void SetSaveCutCount(int64_t Value) { FSaveCutCount = Value; }

  const WideString& GetFileName() const { return FFileName; }
  void SetFileName(const WideString& Value) { FFileName = Value; }
  int GetFileFormat() const { return FFileFormat; }
  // The format being loaded or saved; the calculator reads and writes
  // formula tokens in it.
  void SetFileFormat(int Value);
  int GetOriginalFileFormat() const { return FOriginalFileFormat; }
  int GetDefaultFileFormat() const { return FDefaultFileFormat; }

  int GetReferenceStyle() const { return FReferenceStyle; }
  void SetReferenceStyle(int Value) { FReferenceStyle = Value != 0 ? 1 : 0; }
  bool GetDate1904() const { return F1904; }
  void SetDate1904(bool Value) { F1904 = Value; }
  bool GetDisableGraphics() const { return FDisableGraphics; }
  void SetDisableGraphics(bool Value) { FDisableGraphics = Value; }
  const WideString& GetVBAObjectName() const { return FVBAObjectName; }
  void SetVBAObjectName(const WideString& Value) { FVBAObjectName = Value; }

  // The VBA storage and "Ctls" stream kept from a binary file, written back
  // by a binary save in the format the workbook was loaded from; null when
  // none is kept. Setting the storage forgets the project read from the
  // one before.
  bool VBADefined() const { return FVBA != nullptr; }
  const TXLSFileStorage* GetVBA() const { return FVBA.get(); }
  void SetVBA(std::unique_ptr<TXLSFileStorage> Value);
  const TXLSFileStream* GetCtls() const { return FCtls.get(); }
  void SetCtls(std::unique_ptr<TXLSFileStream> Value);
  // Forgets the kept storage, stream and project.
  void ClearVBA();
  // The project read from the kept storage on first use and kept; without
  // modules when no storage is kept or it holds no readable project.
  TXLSVBAProject* GetVBAProject();

  // An identity of this workbook's format list that no other workbook, and
  // no earlier state of this one (before _Clear), shares.
  uint64_t GetFormatSerial() const { return FFormatSerial; }
  // XFs of other workbooks already carried into this list: key
  // (source's FormatSerial shl 21) or source XF, value the XF here.
  std::unordered_map<uint64_t, int>& GetImportedXFs() { return FImportedXFs; }

  // The change counter handed to every evaluation; never 0.
  uint32_t GetChangeID() const { return FChangeID; }
  void IncChangeID() { FChangeID = NextChangeID(FChangeID); }
  static uint32_t NextChangeID(uint32_t ID) { return ID == UINT32_MAX ? 1 : ID + 1; }

  // Empties the workbook before a load.
  void _Clear();

  // The formula engine. The calculator is made on first use.
  TXLSCalculator& InitFormula();
  TXLSExternSheet& GetExtern() const { return *FExtern; }
  void RegisterExternalBook(TXLSExternalBook* ExtBook) { FExtern->RegisterExternalBook(ExtBook); }
  // Formula text without its "=" compiled for a sheet id; nil when it does
  // not compile.
  std::unique_ptr<TXLSCompiledFormula> GetCompiledFormula(const WideString& Text, int SheetID);
  // "=" and the formula's text as seen from the cell Row, Col.
  WideString GetUnCompiledFormula(const TXLSCompiledFormula& Formula, int Row, int Col);
  // Evaluates a formula for the sheet at a 1-based position; Value is Null
  // unless the result is 1.
  int GetFormulaValue(int SheetIndex, TXLSCompiledFormula& Formula, int Row, int Col, Variant& Value);
  // The same giving a range value where the formula is a reference.
  int GetFormulaRangeValue(int SheetIndex, TXLSCompiledFormula& Formula, Variant& Value);
  // Formula text without "=" evaluated for the active sheet at A1; Null
  // when it does not compile or evaluate.
  Variant Calculate(const WideString& Formula);
  // Text compiled for SheetID and evaluated for SheetIndex at A1.
  Variant CalculateFor(const WideString& Formula, int SheetID, int SheetIndex);
  // The calculator's value callback: 1 and the cell's value (Null for no
  // cell); -1 for a sheet index outside 1..Count or a cell outside the grid.
  int GetCalcValue(int SheetIndex, int Row, int Col, Variant& Value, bool& OutOfUsedRange);

  // Callbacks of the formula engine's sheet look-ups. Names compare
  // ignoring letter case.
  int GetSheetIDByName(const WideString& Name, int& ID) const;
  int GetSheetIndexByID(int ID, int& Index) const;
  int GetSheetNameByIndex(int Index, WideString& Name) const;
  int GetExcel5BookExternID() const { return FWorksheets->Count() + 1; }
  // The external-sheet entry of the sheet at a 1-based position to itself;
  // -1 when there is none.
  int GetSheetExternID(int SheetIndex);

 private:
  friend int LoadWorkbookFile(TXLSWorkbook&, const WideString&, const WideString&);

  void ReplaceIndex(int32_t OldIndex, int32_t NewIndex) override { FXFList->ReplaceIndex(OldIndex, NewIndex); }

  bool FFileClosed = true;
  WideString FSheetName = u"Sheet";
  std::unique_ptr<TXLSColorManager> FColorManager;
  uint16_t FCodePage = 1252;
  std::unique_ptr<TXLSStyleXFs> FXFList;
  std::unique_ptr<TXLSProtect> FProtect;
  bool F1904 = false;
  WideString FFileName;
  int FFirstSheet = 0;
  std::unique_ptr<IXLSWorkSheets> FWorksheets;
  int FDefaultFileFormat = xlBiff8Format;
  int FFileFormat = xlBiff8Format;
  uint32_t FChangeID = 1;
  int FReferenceStyle = 1;
  WideString FVBAObjectName;
  int FOriginalFileFormat = 0;
  std::unique_ptr<TXLSCustomNames> FNames;
  std::unique_ptr<TXLSStringTable> FSST;
  std::unique_ptr<TXLSExternSheet> FExtern;
  std::unique_ptr<TXLSCalculator> FFormula;
  std::unique_ptr<TXLSFileStorage> FVBA;
  std::unique_ptr<TXLSFileStream> FCtls;
  std::unique_ptr<TXLSVBAProject> FVBAProject;

  std::unique_ptr<TXLSExternSheet> MakeExtern();

  // Clears, loads through Load and keeps what a successful load set.
  int OpenWith(const WideString& FileName, const std::function<int(int&)>& Load);
  bool FDisableGraphics = false;
  int64_t FSaveCutCount = 0;
  uint64_t FFormatSerial;
  std::unordered_map<uint64_t, int> FImportedXFs;
};

using IXLSWorkBook = TXLSRef<TXLSWorkbook>;

}  // namespace rz
