// Cell addresses: the grid limits, A1 reference text parsed and written, and
// the clipping of areas to the binary format's grid. Rows and columns are
// 0-based in variables and 1-based in texts unless a comment says otherwise.
#pragma once

#include <cstdint>

#include "platform/sysutils.h"

namespace rz {

constexpr int32_t XLSMaxRow = 1048575;   // model grid: rows 0..1048575
constexpr int32_t XLSMaxCol = 16383;     // columns 0..16383 (A..XFD)
constexpr int32_t BiffMaxRow = 65535;    // binary-format grid: rows 0..65535
constexpr int32_t BiffMaxCol = 255;      // columns 0..255
constexpr int32_t DefaultXFIndex = 15;   // the default cell format

inline bool IsInsideGrid(int32_t Row, int32_t Col) noexcept {
  return Row >= 0 && Row <= XLSMaxRow && Col >= 0 && Col <= XLSMaxCol;
}

// One cell reference such as A1, $B$7 or xfd1048576. Results: 1 success;
// -1 text shorter than 2 characters; -2 no column letters; -3 no row digits;
// -4 a non-digit in the row part; -5 row outside 1..1048576; -6 column
// outside A..XFD (wins over -5). Row and Col are set only on success.
int CellRefToRowCol(std::u16string_view Text, int32_t& Row, int32_t& Col);
// A cell or an area "A1:B2" (split at the first colon, corners as written);
// 1 or the code of the first side that fails.
int RangeRefToCorners(std::u16string_view Text, int32_t& Row1, int32_t& Col1, int32_t& Row2, int32_t& Col2);

// A1 text of a 0-based cell, without "$".
WideString CellRefText(int32_t Row, int32_t Col);
// The area with ordered corners, one cell reference when both are one cell;
// empty text when a corner lies outside the model grid.
WideString RangeRefText(int32_t Row1, int32_t Col1, int32_t Row2, int32_t Col2);
// Letters of a 1-based column (A for 1, XFD for 16384); empty outside 1..16384.
WideString ColumnLetters(int32_t Col);
// 1-based column of letters (either case, one optional leading "$"); -1 for
// anything else or a column outside 1..16384.
int32_t LettersToColumn(std::u16string_view Text);

// Row ranges "1:5", "$3 : 1" (blanks and one "$" per side allowed); Row1 and
// Row2 receive the 1-based rows (1..1048576), the smaller first. False
// without a colon or when a side is not a row number.
bool ParseRowsRef(std::u16string_view Text, int32_t& Row1, int32_t& Row2);
// "$r1:$r2" of two 1-based rows; empty when either is below 1.
WideString RowsRefText(int32_t Row1, int32_t Row2);
// Column ranges "A:C", "C:$a"; Col1 and Col2 receive 1-based columns, the
// smaller first.
bool ParseColsRef(std::u16string_view Text, int32_t& Col1, int32_t& Col2);
// "$A:$C" of two 1-based columns; empty when either is outside 1..16384.
WideString ColsRefText(int32_t Col1, int32_t Col2);

void SwapInt(int32_t& A, int32_t& B) noexcept;
// Orders each pair, cuts Row2/Col2 to the binary grid; false when the area
// starts outside it.
bool ClipToBiffLimits(int32_t& Row1, int32_t& Col1, int32_t& Row2, int32_t& Col2) noexcept;

}  // namespace rz
