/*
 * Instantiates both string builders once, matching the header's extern template declarations.
 */
#include "model/xlsstrb.h"

namespace rz {

template class TStringBuilderOf<char>;
template class TStringBuilderOf<char16_t>;

}  // namespace rz
