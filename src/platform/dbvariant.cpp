/*
 * Converts single values between the database layer and Variants, choosing by the stored type in
 * each direction. The integer width is not kept on a round trip: an Int64 of 5 becomes a 32-bit
 * Variant and comes back as Int32.
 */
#include "platform/dbvariant.h"

#include <limits>

namespace rz {

Variant DbValueToVariant(const TDbValue& v) {
  switch (v.Type) {
    case TDbType::Null: return Variant::Null();
    case TDbType::Text: return Variant(v.Text);
    case TDbType::Int32:
    case TDbType::Int64:
      // Only the size of the number decides, not its declared type: 2147483647 takes the 32-bit
      // branch, 2147483648 the one below.
      if (v.Int >= std::numeric_limits<int32_t>::min() && v.Int <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(v.Int));
      return Variant(v.Int);
    case TDbType::Double: return Variant(v.Real);
    case TDbType::Currency: return Variant::FromCurrency(v.Int);
    case TDbType::Boolean: return Variant(v.Int != 0);
    case TDbType::DateTime: return Variant::FromDate(v.Real);
  }
  return Variant::Null();
}

TDbValue DbValueFromVariant(const Variant& v) {
  if (v.IsEmptyOrNull()) return TDbValue::Null();
  if (v.IsString()) return TDbValue::OfText(v.AsString());
  if (v.IsBoolean()) return TDbValue::OfBoolean(v.AsBoolean());
  if (v.IsDate()) return TDbValue::OfDateTime(v.AsDateTime());
  switch (v.VarType()) {
    case varCurrency: return TDbValue::OfCurrency(v.AsCurrency());
    case varSingle:
    case varDouble: return TDbValue::OfDouble(v.AsDouble());
    case varInt64:
    case varUInt64:
    case varLongWord: return TDbValue::OfInt64(v.AsInt64());
    default: break;
  }
  // The 32-bit and 64-bit types that might not fit Int32 have already returned above, so this test
  // must stay after the switch.
  if (v.IsInteger()) return TDbValue::OfInt32(v.AsInteger());
  throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeAsText(v.VarType()) +
                              u") into a database value");
}

}  // namespace rz
