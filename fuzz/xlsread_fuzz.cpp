// Fuzz target: the whole binary reader over a compound document or a bare
// record stream, loaded into a fresh workbook as the workbook's Open does,
// then the VBA project of a kept VBA storage.
#include <cstddef>
#include <cstdint>
#include <string>

#include "biff/xlsread.h"
#include "model/xlsworkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rz::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  rz::IXLSWorkBook book = rz::MakeXLS<rz::TXLSWorkbook>();
  int format = 0;
  try {
    rz::LoadWorkbookFromStream(*book, stream, rz::WideString(), format);
    book->GetVBAProject();  // parses a kept VBA storage, if the file had one
  } catch (const rz::Exception&) {
    // A documented refusal of the model (a limit of a list) is no fault.
  }
  return 0;
}
