// Record handlers of a worksheet substream: cells, formulas, rows and
// columns, window and pane settings, selection, page setup, header and
// footer, merged areas and notes. The decoders below are the parts that
// need no workbook; the TXLSReader handlers in the .cpp use them.
#pragma once

#include "platform/sysutils.h"

namespace rz {

// The three sections of a header or footer text, cut from the right at
// the last "&R", then "&C", then "&L" code not preceded by another "&".
// Text before the first code belongs to the centre section.
struct THeaderFooterSections {
  WideString Left, Center, Right;
};
THeaderFooterSections SplitHeaderFooter(WideString Text);

}  // namespace rz
