// Number and text helpers of the workbook: the RK number encoding of the
// binary format, date serials of the 1900 date system, and small text and
// file routines of the writers.
#pragma once

#include <cstdint>

#include "platform/sysutils.h"
#include "platform/variant.h"

namespace rz {

// The RK form of Value (integer, integer hundredths, short double or short
// double hundredths); false, RK untouched, when no form gives back exactly
// Value on decoding.
bool EncodeRK(uint32_t& RK, double Value) noexcept;
bool IsRKNumber(double Value) noexcept;
double DecodeRK(uint32_t RK) noexcept;

// The format has a day 60 (29 February 1900) that date-time values lack:
// values 1 to below 61 sit one lower as serials, serials 0 to below 60 one
// higher as date-time values.
double DateTimeToSerial(double Value) noexcept;
double SerialToDateTime(double Serial) noexcept;
// The date variant of a serial.
void SerialToVarDate(Variant& Result, double Serial);

// Value with at most one decimal and no forced digit ("#.#": 12 -> "12",
// 0.5 -> ".5", 0 -> ""), always with "." as the decimal point.
std::string FloatToStrDot(double Value);
// Every CR LF pair and every remaining LF replaced by one CR.
WideString LineBreaksToCR(std::u16string_view S);
bool DirExists(std::u16string_view Path);

}  // namespace rz
