/*
 * Writes raw bytes to a stream and replaces text patterns, each in one pass over its input.
 */
#include "model/wstream.h"

#include "platform/streams.h"

namespace rz {

int64_t WriteStringToStream(TStream& Stream, std::string_view S) {
  if (!S.empty()) Stream.Write(S.data(), static_cast<int64_t>(S.size()));
  return static_cast<int64_t>(S.size());
}

WideString WideStringReplace(std::u16string_view S, std::u16string_view OldPattern,
                             std::u16string_view NewPattern) {
  // An empty pattern would match at every position without moving from, so the loop below would
  // never end.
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
