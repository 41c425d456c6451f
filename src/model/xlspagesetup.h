// TXLSPageSetup: a sheet's print settings (orientation, paper, margins,
// headers and footers, print area and titles, scaling), reached as
// IXLSPageSetup, a counted reference that keeps it alive.
#pragma once

#include <cstdint>

#include "model/xlsobject.h"
#include "platform/variant.h"
#include "platform/sysutils.h"

namespace rz {

// What the page setup needs of its sheet.
class TXLSPageSetupHost {
 public:
  virtual ~TXLSPageSetupHost() = default;
  // The sheet's own entry in the workbook's external-sheet table, made when
  // missing; the print-area and print-title names are written against it.
  virtual int GetOwnExternID() = 0;
};

class TXLSPageSetup : public TXLSObject {
 public:
  static constexpr int MinZoom = 10;
  static constexpr int MaxZoom = 400;
  static constexpr int MaxFitToPages = 32767;
  static constexpr int PaperDefault = 256;  // the printer's default paper

  explicit TXLSPageSetup(TXLSPageSetupHost* AWorkSheet) : FWorkSheet(AWorkSheet) {}
  // The sheet is going away: the page setup no longer reaches it.
  void Detach() { FWorkSheet = nullptr; }

  // 1 portrait, 2 landscape; other values are ignored.
  int GetOrientation() const { return FOrientation == 1 ? 1 : 2; }
  void SetOrientation(int Value);
  int GetOrder() const { return FOrder; }
  void SetOrder(int Value);  // 0 or 1
  // The binary format's paper code; 256 stands for the printer's default.
  int GetPaperSize() const { return FPaperSize == 0 ? PaperDefault : FPaperSize; }
  void SetPaperSize(int Value);

  // Margins in inches; negative or non-finite values are ignored.
  double GetBottomMargin() const { return FBottomMargin; }
  double GetTopMargin() const { return FTopMargin; }
  double GetLeftMargin() const { return FLeftMargin; }
  double GetRightMargin() const { return FRightMargin; }
  double GetHeaderMargin() const { return FHeaderMargin; }
  double GetFooterMargin() const { return FFooterMargin; }
  void SetBottomMargin(double Value) { SetMargin(FBottomMargin, Value); }
  void SetTopMargin(double Value) { SetMargin(FTopMargin, Value); }
  void SetLeftMargin(double Value) { SetMargin(FLeftMargin, Value); }
  void SetRightMargin(double Value) { SetMargin(FRightMargin, Value); }
  void SetHeaderMargin(double Value) { SetMargin(FHeaderMargin, Value); }
  void SetFooterMargin(double Value) { SetMargin(FFooterMargin, Value); }

  const WideString& GetLeftHeader() const { return FLeftHeader; }
  const WideString& GetCenterHeader() const { return FCenterHeader; }
  const WideString& GetRightHeader() const { return FRightHeader; }
  const WideString& GetLeftFooter() const { return FLeftFooter; }
  const WideString& GetCenterFooter() const { return FCenterFooter; }
  const WideString& GetRightFooter() const { return FRightFooter; }
  void SetLeftHeader(const WideString& Value) { FLeftHeader = Value; }
  void SetCenterHeader(const WideString& Value) { FCenterHeader = Value; }
  void SetRightHeader(const WideString& Value) { FRightHeader = Value; }
  void SetLeftFooter(const WideString& Value) { FLeftFooter = Value; }
  void SetCenterFooter(const WideString& Value) { FCenterFooter = Value; }
  void SetRightFooter(const WideString& Value) { FRightFooter = Value; }

  bool GetPrintGridlines() const { return FPrintGridlines; }
  bool GetCenterHorizontally() const { return FCenterHorizontally; }
  bool GetCenterVertically() const { return FCenterVertically; }
  bool GetPrintHeadings() const { return FPrintHeadings; }
  bool GetDraft() const { return FDraft; }
  bool GetBlackAndWhite() const { return FBlackAndWhite; }
  bool GetPrintNotes() const { return FPrintNotes; }
  void SetPrintGridlines(bool Value) { FPrintGridlines = Value; }
  void SetCenterHorizontally(bool Value) { FCenterHorizontally = Value; }
  void SetCenterVertically(bool Value) { FCenterVertically = Value; }
  void SetPrintHeadings(bool Value) { FPrintHeadings = Value; }
  void SetDraft(bool Value) { FDraft = Value; }
  void SetBlackAndWhite(bool Value) { FBlackAndWhite = Value; }
  void SetPrintNotes(bool Value) { FPrintNotes = Value; }

  // Scaling. The stored zoom and fit-to counts, and whether fitting to pages
  // replaces the zoom.
  int GetZoomPercent() const { return FZoom; }
  int GetFitToPagesTallCount() const { return FFitToPagesTall; }
  int GetFitToPagesWideCount() const { return FFitToPagesWide; }
  bool GetScaleToFit() const { return FIsFitToPages; }
  // True when either fit-to count is above 0.
  bool GetIsFitToPages() const { return FFitToPagesTall > 0 || FFitToPagesWide > 0; }
  // A percent that rounds to MinZoom to MaxZoom becomes the zoom and turns
  // fitting off; anything else is ignored.
  void SetZoomPercent(double Value);
  // Zoom := True turns fitting off, Zoom := False turns it on.
  void SetZoomEnabled(bool Value) { FIsFitToPages = !Value; }
  // A count that rounds to 0..MaxFitToPages is stored and turns fitting on;
  // anything else is ignored.
  void SetFitToPagesTallCount(double Value) { SetFitCount(FFitToPagesTall, Value); }
  void SetFitToPagesWideCount(double Value) { SetFitCount(FFitToPagesWide, Value); }
  // False stores 0 and turns fitting off; True turns it on keeping the count.
  void SetFitToPagesTallEnabled(bool Value) { SetFitEnabled(FFitToPagesTall, Value); }
  void SetFitToPagesWideEnabled(bool Value) { SetFitEnabled(FFitToPagesWide, Value); }
  // The scaling properties as variants. Zoom reads as the percent, or False
  // when fitting to pages; the fit-to counts read as the count, or False for
  // 0. Writing True or False to Zoom turns fitting off or on, a number goes
  // to SetZoomPercent; a number written to a count goes to its Count
  // setter, True or False to its Enabled setter; anything else is ignored.
  Variant GetZoom() const;
  void SetZoom(const Variant& Value);
  Variant GetFitToPagesTall() const { return FitCountVariant(FFitToPagesTall); }
  Variant GetFitToPagesWide() const { return FitCountVariant(FFitToPagesWide); }
  void SetFitToPagesTall(const Variant& Value) { SetFitVariant(FFitToPagesTall, Value); }
  void SetFitToPagesWide(const Variant& Value) { SetFitVariant(FFitToPagesWide, Value); }
  // Used by the readers: the flag as the file has it.
  void SetScaleToFit(bool Value) { FIsFitToPages = Value; }

  // The 0-based print area; all -1 when there is none.
  bool HasPrintArea() const { return FPrintAreaRowMin >= 0; }
  int GetPrintAreaRowMin() const { return FPrintAreaRowMin; }
  int GetPrintAreaRowMax() const { return FPrintAreaRowMax; }
  int GetPrintAreaColMin() const { return FPrintAreaColMin; }
  int GetPrintAreaColMax() const { return FPrintAreaColMax; }
  // Accepted when the corners are ordered and inside the grid; else ignored.
  void SetPrintArea(int FirstRow, int FirstCol, int LastRow, int LastCol);
  void ClearPrintArea();
  // The print area in A1 text ("A1:C10"), empty when there is none. Setting
  // an empty text removes it; a text that is no cell or area reference, or
  // whose corners are not ordered, changes nothing.
  WideString GetPrintArea() const;
  void SetPrintArea(const WideString& Value);

  // Print titles as 1-based rows and columns, 0 when none.
  int GetPrintTitleRowFrom() const { return FPrintTitleRowFrom; }
  int GetPrintTitleRowTo() const { return FPrintTitleRowTo; }
  int GetPrintTitleColumnFrom() const { return FPrintTitleColumnFrom; }
  int GetPrintTitleColumnTo() const { return FPrintTitleColumnTo; }
  bool HasPrintTitles() const { return FPrintTitleRowFrom > 0 || FPrintTitleColumnFrom > 0; }
  // Accepted for 1-based ordered rows (columns) inside the grid, or 0, 0 to
  // remove the titles; else ignored.
  void SetPrintTitleRows(int From, int To);
  void SetPrintTitleColumns(int From, int To);
  // Titles as absolute text ("$1:$5", "$A:$C"), empty when none. Setting
  // parses the text; a text that does not parse changes nothing.
  WideString GetPrintTitleRows();
  WideString GetPrintTitleColumns();
  void SetPrintTitleRows(const WideString& Value);
  void SetPrintTitleColumns(const WideString& Value);

  // The sheet's external-sheet entry taken for the built-in names; -1 until
  // a print area or titles are set.
  int GetExternID() const { return FExternID; }
  void SetExternID(int Value) { FExternID = Value; }

 private:
  static void SetMargin(double& Field, double Value);
  void SetFitCount(uint16_t& Field, double Value);
  void SetFitEnabled(uint16_t& Field, bool Value);
  static Variant FitCountVariant(uint16_t Count);
  void SetFitVariant(uint16_t& Field, const Variant& Value);
  void TakeExternID();

  int FPrintAreaRowMin = -1;
  int FPrintAreaRowMax = -1;
  int FPrintAreaColMin = -1;
  int FPrintAreaColMax = -1;
  uint8_t FOrientation = 1;  // 1 portrait, 0 landscape
  uint8_t FOrder = 0;
  uint16_t FPaperSize = 0;
  bool FPrintGridlines = false;
  bool FCenterHorizontally = false;
  bool FCenterVertically = false;
  bool FPrintHeadings = false;
  double FHeaderMargin = 0.5;
  double FFooterMargin = 0.5;
  double FBottomMargin = 1.0;
  double FRightMargin = 0.75;
  double FLeftMargin = 0.75;
  double FTopMargin = 1.0;
  WideString FCenterHeader;
  WideString FRightHeader;
  int FPrintTitleColumnFrom = 0;
  int FPrintTitleColumnTo = 0;
  WideString FRightFooter;
  WideString FCenterFooter;
  int FPrintTitleRowFrom = 0;
  int FPrintTitleRowTo = 0;
  WideString FLeftFooter;
  WideString FLeftHeader;
  uint16_t FFitToPagesWide = 0;
  uint16_t FZoom = 100;
  uint16_t FFitToPagesTall = 0;
  bool FIsFitToPages = false;
  bool FDraft = false;
  bool FBlackAndWhite = false;
  bool FPrintNotes = false;
  TXLSPageSetupHost* FWorkSheet;
  int FExternID = -1;
};

using IXLSPageSetup = TXLSRef<TXLSPageSetup>;

}  // namespace rz
