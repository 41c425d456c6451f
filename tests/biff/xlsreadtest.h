// The model's view of a loaded workbook as sorted text lines, in the form
// that the xlrd dump script of the reader's interop tests writes.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "model/xlsworkbook.h"
#include "model/xlsworksheet.h"

namespace rz::test {

inline std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

inline std::string CellText(IXLSWorksheet& sheet, const TXLSCellRef& cell) {
  const Variant v = cell.GetValue(sheet);
  if (v.IsBoolean()) return "b " + std::string(v.AsBoolean() ? "1" : "0");
  if (v.IsNumeric() || v.IsDate()) return "n " + Num(v.AsDouble());
  if (v.IsString()) return "s " + WideToUtf8(v.AsString());
  return "";
}

// Lines of sheet names, cell values with their number format and font,
// merged areas, column widths, row heights other than 255 twips, hidden rows and columns and
// print areas.
inline std::set<std::string> DumpBook(TXLSWorkbook& book) {
  std::set<std::string> lines;
  TXLSStyleXFs& xfs = book.GetXFList();
  IXLSWorkSheets& sheets = book.GetWorkSheets();
  for (int s = 1; s <= sheets.Count(); ++s) {
    IXLSWorksheet& sheet = *sheets.Get(s);
    const std::string tag = std::to_string(s - 1) + " ";
    lines.insert("sheet " + tag + WideToUtf8(sheet.GetName()));
    TXLSCellHeap& cells = sheet.GetCells();
    for (int r = cells.GetMinRow(); r <= cells.GetMaxRow() && cells.GetCellCount() > 0; ++r) {
      for (TXLSCellRef* c = cells.GetFirstRowCell(r); c; c = cells.GetNextRowCell(c)) {
        const std::string at = tag + std::to_string(r) + " " + std::to_string(c->GetCol()) + " ";
        const std::string value = CellText(sheet, *c);
        if (!value.empty()) {
          const int xf = c->GetXFIndex();
          lines.insert("cell " + at + value);
          lines.insert("fmt " + at + WideToUtf8(xfs.GetNumFormat(xf)));
          lines.insert("font " + at + WideToUtf8(xfs.GetFontName(xf)) + " " + Num(xfs.GetFontSize(xf)) + " " +
                       (xfs.GetFontBold(xf) ? "b" : "-") + (xfs.GetFontItalic(xf) ? "i" : "-"));
        }
        if (c->IsMerged() && c->GetMergeCell() == c)
          lines.insert("merge " + at + std::to_string(c->GetMergeRowCount()) + " " +
                       std::to_string(c->GetMergeColCount()));
      }
    }
    TXLSColumnInfoList& cols = sheet.GetColumnInfoList();
    for (int c = 0; c < 256; ++c)
      if (const TXLSColumnInfo* info = cols.GetColumnInfo(c))
        lines.insert("col " + tag + std::to_string(c) + " " + std::to_string(info->FWidth) + " " +
                     (info->FHidden ? "h" : "-"));
    TXLSRowInfoList& rows = sheet.GetRowInfoList();
    for (int r = 0; r < 65536; ++r)
      // Rows of the default height show only when hidden.
      if (const TXLSRowInfo* info = rows.GetRowInfo(r); info && (info->FHeight != 255 || info->FHidden))
        lines.insert("row " + tag + std::to_string(r) + " " + std::to_string(info->FHeight) + " " +
                     (info->FHidden ? "h" : "-"));
    IXLSPageSetup setup = sheet.GetPageSetup();
    if (setup->HasPrintArea())
      lines.insert("printarea " + tag + std::to_string(setup->GetPrintAreaRowMin()) + " " +
                   std::to_string(setup->GetPrintAreaRowMax()) + " " + std::to_string(setup->GetPrintAreaColMin()) +
                   " " + std::to_string(setup->GetPrintAreaColMax()));
  }
  return lines;
}

}  // namespace rz::test
