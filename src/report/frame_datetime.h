// The date-time frame: a date-time picker for date-and-time, date and time
// parameters. Values are stored in the fixed form that the report bank's
// binding reads: dd.mm.yyyy hh:mm:ss, whatever the locale.
#pragma once

#include "platform/datetime.h"
#include "report/paramframe.h"

namespace rz {

class TfraDateTime : public TFrame {
 public:
  enum class TDateTimeKind { dtkDate, dtkTime };
  struct TDateTimePicker {
    TDateTimeKind Kind = TDateTimeKind::dtkDate;
    WideString Format;  // "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy" or "hh:mm:ss"
    TDateTime DateTime = 0;
    TDateTime CalendarDate = 0;  // where the drop-down calendar opens
    bool ShowsDate() const { return Format.find(u"yyyy") != WideString::npos; }
    bool ShowsTime() const { return Format.find(u"hh") != WideString::npos; }
  };

  explicit TfraDateTime(const WideString& name) : TFrame(name, 301, 40) {}
  TDialogField Field() const override;
  // A date and time at midnight is stored as its date alone.
  TFrameAnswer TakeAnswer(const TDialogField& field) override;

  TDateTimePicker edParam;
};

// dd.mm.yyyy, hh:mm:ss and both joined by a blank, as the dialog fields carry them.
WideString FixedDateText(TDateTime value);
WideString FixedTimeText(TDateTime value);
// Reads exactly those forms; false for any other text or an impossible date or time.
bool TryReadFixedDate(std::u16string_view text, TDateTime& value);
bool TryReadFixedTime(std::u16string_view text, TDateTime& value);

}  // namespace rz
