/*
 * Runs scripts statement by statement; a raised error leaves the rest unexecuted.
 */
#include "platform/dbconnection.h"

#include "platform/dbparams.h"

namespace rz {

void TDbConnection::ExecuteScript(std::u16string_view script) {
  for (const WideString& statement : SplitSqlScript(script)) Prepare(statement)->Execute();
}

}  // namespace rz
