/*
 * Converts between date-time values and fixed-position texts, and uses them to fill the dialog
 * field and read its answer. The picker's format decides whether a date, a time or both are
 * involved, and the same choice steers both directions. An answer must match its form exactly;
 * then the picker's value is updated and the stored text is rebuilt from the parsed parts.
 */
#include "report/frame_datetime.h"

namespace rz {

namespace {

WideString TwoDigits(int value) {
  // Keeps the last two digits: 7 gives "07" and 2024 gives "24", which lets FixedDateText build a
  // year from year / 100 and year.
  return WideString(1, static_cast<char16_t>(u'0' + value / 10 % 10)) + static_cast<char16_t>(u'0' + value % 10);
}

// The number written by the digits at text[from, from + count), or -1.
int Digits(std::u16string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    // The -1 is no possible date or time part, so the encoding that receives it fails.
    if (text[i] < u'0' || text[i] > u'9') return -1;
    value = value * 10 + (text[i] - u'0');
  }
  return value;
}

bool Separated(std::u16string_view text, char16_t separator, std::initializer_list<std::size_t> at) {
  for (const std::size_t i : at)
    if (text[i] != separator) return false;
  return true;
}

}  // namespace

WideString FixedDateText(TDateTime value) {
  int year, month, day;
  DecodeDate(value, year, month, day);
  return TwoDigits(day) + u"." + TwoDigits(month) + u"." + TwoDigits(year / 100) + TwoDigits(year);
}

WideString FixedTimeText(TDateTime value) {
  int hour, min, sec, msec;
  DecodeTime(value, hour, min, sec, msec);
  return TwoDigits(hour) + u":" + TwoDigits(min) + u":" + TwoDigits(sec);
}

bool TryReadFixedDate(std::u16string_view text, TDateTime& value) {
  // The length test must come first, since Separated and Digits index the text without bounds
  // checks. In 05.03.2024 the day starts at 0, the month at 3 and the year at 6.
  if (text.size() != 10 || !Separated(text, u'.', {2, 5})) return false;
  return TryEncodeDate(Digits(text, 6, 4), Digits(text, 3, 2), Digits(text, 0, 2), value);
}

bool TryReadFixedTime(std::u16string_view text, TDateTime& value) {
  if (text.size() != 8 || !Separated(text, u':', {2, 5})) return false;
  return TryEncodeTime(Digits(text, 0, 2), Digits(text, 3, 2), Digits(text, 6, 2), 0, value);
}

TDialogField TfraDateTime::Field() const {
  TDialogField field = TFrame::Field();
  const bool date = edParam.ShowsDate(), time = edParam.ShowsTime();
  field.Kind = date && time ? TDialogFieldKind::ftDateTime : date ? TDialogFieldKind::ftDate : TDialogFieldKind::ftTime;
  if (date) field.Value = FixedDateText(edParam.DateTime);
  if (time) field.Value += (date ? u" " : u"") + FixedTimeText(edParam.DateTime);
  return field;
}

TFrameAnswer TfraDateTime::TakeAnswer(const TDialogField& field) {
  const bool date = edParam.ShowsDate(), time = edParam.ShowsTime();
  const std::u16string_view text = field.Value;
  // Both start at zero so that a part the format lacks adds nothing to the sum below.
  TDateTime day = 0, clock = 0;
  // The joined form has 19 characters: ten of date, a blank at index 10 and eight of time from
  // index 11.
  const bool read = date && time ? text.size() == 19 && text[10] == u' ' && TryReadFixedDate(text.substr(0, 10), day) &&
                                       TryReadFixedTime(text.substr(11), clock)
                    : date ? TryReadFixedDate(text, day)
                           : TryReadFixedTime(text, clock);
  if (!read)
    return Invalid(date && time ? u"Ожидается дата и время в виде дд.мм.гггг чч:мм:сс."
                   : date       ? u"Ожидается дата в виде дд.мм.гггг."
                                : u"Ожидается время в виде чч:мм:сс.");
  edParam.DateTime = day + clock;
  WideString stored = date ? FixedDateText(day) : FixedTimeText(clock);
  // 05.03.2024 00:00:00 is stored as 05.03.2024, but a time-only parameter keeps 00:00:00.
  if (date && time && clock != 0) stored += u" " + FixedTimeText(clock);
  return {{stored}, {}};
}

}  // namespace rz
