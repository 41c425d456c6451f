// The template filler: turns the report's template into one output file by
// walking each sheet's bands over the bound report tables. FillTemplate is
// declared with the runners (report/ReportExcel.h); this unit holds its parts
// that the runners and tests share.
#pragma once

#include <optional>

#include "platform/sysutils.h"

namespace rz {

class TXLSWorkbook;

// Fills every sheet of Output, opened from the same template as Template,
// from the bound report tables of the data module: a sheet with bands is
// built anew, one without stays as it is. False after a failure has been
// shown (Success is then cleared).
bool FillWorkbook(TXLSWorkbook& Template, TXLSWorkbook& Output);

// The file-format code that SaveAs takes for an output extension (lower
// case, point included); nullopt for an extension that is not written.
std::optional<int> SaveFormatForExt(const WideString& Ext);

}  // namespace rz
