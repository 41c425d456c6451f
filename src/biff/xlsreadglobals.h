// Record handlers of the workbook globals: fonts, cell formats, styles,
// number formats, palette, sheets, external sheets and names, the shared
// strings and defined names. The decoders below turn one record body into
// a model entry; the TXLSReader handlers in the .cpp store them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "biff/xlsrecordbody.h"
#include "model/xlsstyleborder.h"
#include "model/xlsstylefill.h"
#include "model/xlsstylefont.h"
#include "model/xlsstylexf.h"

namespace rz {

// A FONT body; null when it is malformed (shorter than 15 bytes, or a
// name reaching beyond the body).
std::unique_ptr<TXLSStyleFont> DecodeFontRecord(const TXLSRecordBody& Body, bool Biff8, uint32_t CodePage);

// The parts of an XF body: the format with the font and number-format
// indexes, and its border and fill for the caller to store.
struct TXLSDecodedXF {
  std::unique_ptr<TXLSStyleXF> XF;
  std::unique_ptr<TXLSStyleBorder> Border;
  std::unique_ptr<TXLSStyleFill> Fill;
};
TXLSDecodedXF DecodeXFRecord(const TXLSRecordBody& Body, bool Biff8);

// Reads the strings of an SST group (the SST body, then its CONTINUE
// bodies) into Strings until Total strings are read or the data ends.
void DecodeSSTGroup(const std::vector<TXLSRecordBody>& Bodies, uint32_t CodePage, uint32_t Total,
                    std::vector<WideString>& Strings);

}  // namespace rz
