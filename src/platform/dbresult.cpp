/*
 * Stores query results by column and turns single values into comparable keys. A cell is a kind
 * plus 64 bits, which hold an integer, the bit pattern of a double, or an index into the column's
 * separate text list. A row is built by appending one value to each column and then ending the
 * row; the appends check against the row count, so columns must come first.
 */
#include "platform/dbresult.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "platform/dbparams.h"

namespace rz {

namespace {

// Writes five units, the tag and then the bits from low to high, so this part of a key has a fixed
// width.
void AppendBits(WideString& key, char16_t tag, uint64_t bits) {
  key += tag;
  for (int i = 0; i < 4; ++i) key += static_cast<char16_t>(bits >> (16 * i));
}

}  // namespace

// Equal numbers give equal keys across types: Int32 3, Double 3.0 and Currency 30000 all become
// tag i with 3. Null returns false and leaves the key as it was.
bool AppendDbValueKey(WideString& key, const TDbValue& v) {
  auto number = [&](double d) {
    // The bound lies just under 2^63, so the cast cannot overflow; NaN fails the first test and
    // keeps its bit pattern.
    if (d == std::trunc(d) && std::fabs(d) < 9.2e18)
      AppendBits(key, u'i', static_cast<uint64_t>(static_cast<int64_t>(d)));
    else
      AppendBits(key, u'd', std::bit_cast<uint64_t>(d));
  };
  switch (v.Type) {
    case TDbType::Null: return false;
    case TDbType::Int32:
    case TDbType::Int64:
    case TDbType::Boolean: AppendBits(key, u'i', static_cast<uint64_t>(v.Int)); break;
    case TDbType::Currency:
      if (v.Int % 10000 == 0) AppendBits(key, u'i', static_cast<uint64_t>(v.Int / 10000));
      else number(static_cast<double>(v.Int) / 10000.0);
      break;
    case TDbType::Double: number(v.Real); break;
    case TDbType::DateTime: AppendBits(key, u't', std::bit_cast<uint64_t>(v.Real)); break;
    case TDbType::Text:
      // The length goes first, so in joined keys "ab", "c" differs from "a", "bc".
      AppendBits(key, u's', v.Text.size());
      key += v.Text;
      break;
  }
  return true;
}


// The result is the amount times 10000: "12.5" is read as 125 with one decimal, then padded three
// times to 125000. scaled is written only on success.
bool TryStrToCurrency(std::u16string_view text, char16_t decimalSeparator, int64_t& scaled) {
  constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX);
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(u' ') - first + 1);
  size_t i = 0;
  const bool negative = text[0] == u'-';
  if (negative || text[0] == u'+') ++i;
  uint64_t value = 0;
  int decimals = -1;
  bool digits = false;
  bool roundUp = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == decimalSeparator && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < u'0' || c > u'9') return false;
    digits = true;
    // 1.23456 keeps 12345, and the 6 rounds it up to 12346.
    if (decimals >= 4) {  // beyond the fourth decimal only the fifth counts
      if (decimals++ == 4) roundUp = c >= u'5';
      continue;
    }
    // Leaves room for ten times the value plus a digit of 9, so the next step stays within
    // int64_t.
    if (value > (kLimit - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(c - u'0');
    if (decimals >= 0) ++decimals;
  }
  if (!digits) return false;
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
    if (value > kLimit / 10) return false;
    value *= 10;
  }
  if (roundUp && value == kLimit) return false;
  value += roundUp ? 1 : 0;
  scaled = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

int TDbResult::FindColumn(std::u16string_view name) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (SameDbName(FColumns[i].Name, name)) return static_cast<int>(i);
  return -1;
}

int64_t TDbResult::AsInt(size_t row, size_t col) const {
  return FColumns.at(col).Bits.at(row);
}

double TDbResult::AsReal(size_t row, size_t col) const {
  return std::bit_cast<double>(FColumns.at(col).Bits.at(row));
}

const WideString& TDbResult::AsText(size_t row, size_t col) const {
  const TColumn& column = FColumns.at(col);
  // Other kinds keep a number in Bits, which must not serve as a text index.
  if (column.Kinds.at(row) != TDbType::Text) throw std::logic_error("not a text cell");
  return column.Texts.at(static_cast<size_t>(column.Bits[row]));
}

TDbValue TDbResult::Value(size_t row, size_t col) const {
  switch (const TDbType kind = Kind(row, col)) {
    case TDbType::Null: return TDbValue::Null();
    case TDbType::Text: return TDbValue::OfText(AsText(row, col));
    case TDbType::Double:
    case TDbType::DateTime: return {kind, 0, AsReal(row, col), {}};
    default: return {kind, AsInt(row, col), 0, {}};
  }
}

void TDbResult::AddColumn(WideString name) {
  if (FRowCount) throw std::logic_error("columns must be added before rows");
  FColumns.push_back({std::move(name), {}, {}, {}});
}

TDbResult::TColumn& TDbResult::Building(size_t col) {
  TColumn& column = FColumns.at(col);
  // A second value for the same row finds the list already longer than FRowCount and throws.
  if (column.Kinds.size() != FRowCount) throw std::logic_error("one value per column and row");
  return column;
}

void TDbResult::AppendNull(size_t col) { AppendInt(col, TDbType::Null, 0); }

void TDbResult::AppendInt(size_t col, TDbType kind, int64_t value) {
  TColumn& column = Building(col);
  column.Kinds.push_back(kind);
  column.Bits.push_back(value);
}

void TDbResult::AppendReal(size_t col, TDbType kind, double value) {
  AppendInt(col, kind, std::bit_cast<int64_t>(value));
}

void TDbResult::AppendText(size_t col, WideString text) {
  TColumn& column = Building(col);
  column.Kinds.push_back(TDbType::Text);
  column.Bits.push_back(static_cast<int64_t>(column.Texts.size()));
  column.Texts.push_back(std::move(text));
}

void TDbResult::EndRow() {
  for (const TColumn& column : FColumns)
    if (column.Kinds.size() != FRowCount + 1) throw std::logic_error("row left incomplete");
  ++FRowCount;
}

void TDbResult::Truncate(size_t rows) {
  if (rows >= FRowCount) return;
  for (TColumn& column : FColumns) {
    size_t texts = 0;
    // Text indexes rise with the row, so the last kept text cell tells how many texts to keep:
    // Text, Null, Text with Bits 0, 0, 1 cut to two rows keeps one.
    for (size_t r = 0; r < rows; ++r)
      if (column.Kinds[r] == TDbType::Text) texts = static_cast<size_t>(column.Bits[r]) + 1;
    column.Kinds.resize(rows);
    column.Bits.resize(rows);
    column.Texts.resize(texts);
  }
  FRowCount = rows;
}

}  // namespace rz
