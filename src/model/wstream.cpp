#include "model/wstream.h"

namespace rz {

WideString WideStringReplace(std::u16string_view S, std::u16string_view OldPattern,
                             std::u16string_view NewPattern) {
  if (OldPattern.empty()) return WideString(S);
  WideString out;
  out.reserve(S.size());
  size_t from = 0;
  for (size_t at; (at = S.find(OldPattern, from)) != std::u16string_view::npos; from = at + OldPattern.size()) {
    out.append(S.substr(from, at - from));
    out.append(NewPattern);
  }
  out.append(S.substr(from));
  return out;
}

}  // namespace rz
