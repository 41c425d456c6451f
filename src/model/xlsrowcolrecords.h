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

// Columns Index .. Index + Count - 1 sharing the entry of Index (the same
// record for both binary versions); nullptr when Index has no entry.
std::unique_ptr<TXLSBlob> GetColInfoBlob(TXLSColumnInfoList& Cols, const TXLSObjectKeyList& XFs, int32_t Index,
                                         int32_t FileFormat, int32_t Count);
// STANDARDWIDTH of the default width; nullptr when it is the usual 2340.
std::unique_ptr<TXLSBlob> GetDefColInfoBlob(TXLSColumnInfoList& Cols);
std::unique_ptr<TXLSBlob> GetDefColWidthBlob();
std::unique_ptr<TXLSBlob> GetRowInfoBlob(TXLSRowInfoList& Rows, const TXLSObjectKeyList& XFs, int32_t Index);
std::unique_ptr<TXLSBlob> GetDefRowInfoBlob(TXLSRowInfoList& Rows);

}  // namespace rz
