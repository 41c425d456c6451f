// The binary records of the row and column attributes: COLINFO (one per run
// of equal columns), STANDARDWIDTH, DEFCOLWIDTH, ROW and DEFAULTROWHEIGHT.
// Each builder returns a whole record (identifier, length, body); format
// indexes are the XFs' save indexes of the current compaction less 1.
#pragma once

#include <memory>

#include "model/xlsblob.h"
#include "model/xlsrowcolinfo.h"

namespace rz {

class TXLSObjectKeyList;

// The XF index that a record stores for format XF: its save index less 1
// (0 when not saved), XF 0 standing for the default cell format.
uint16_t SavedXFIndex(const TXLSObjectKeyList& XFs, int32_t XF);

// The record builders of entries note the outline level they write in the
// list (GetMaxOutlineLevel) and raise MaxLevel, the caller's maximum for
// one save, to it (both as level - 1).

// Columns Index .. Index + Count - 1 sharing the entry of Index (the same
// record for both binary versions); nullptr when Index has no entry.
std::unique_ptr<TXLSBlob> GetColInfoBlob(TXLSColumnInfoList& Cols, const TXLSObjectKeyList& XFs, int32_t Index,
                                         int32_t FileFormat, int32_t Count, int32_t& MaxLevel);
// STANDARDWIDTH of the default width; nullptr when it is the usual 2340.
std::unique_ptr<TXLSBlob> GetDefColInfoBlob(TXLSColumnInfoList& Cols);
std::unique_ptr<TXLSBlob> GetDefColWidthBlob();
// A row without a height of its own (or without an entry) takes the
// default row height; the cell columns are capped at the binary grid.
std::unique_ptr<TXLSBlob> GetRowInfoBlob(TXLSRowInfoList& Rows, const TXLSObjectKeyList& XFs, int32_t Index,
                                         int32_t& MaxLevel);
std::unique_ptr<TXLSBlob> GetDefRowInfoBlob(TXLSRowInfoList& Rows);

}  // namespace rz
