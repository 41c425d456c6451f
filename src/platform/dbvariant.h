// Values of the database layer as Variants and back.
#pragma once

#include "platform/dbresult.h"
#include "platform/variant.h"

namespace rz {

// Null stays Null; integers that fit 32 bits become Integer, wider ones Int64.
Variant DbValueToVariant(const TDbValue& value);
// Empty and Null give NULL; the integer widths Int32 or Int64; Single and
// Double Double; texts Text. Raises EVariantTypeCastError for errors, arrays
// and interfaces.
TDbValue DbValueFromVariant(const Variant& value);

}  // namespace rz
