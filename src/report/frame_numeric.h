// The numeric frame: a spin edit for integer, money, floating-point and
// 64-bit integer parameters.
#pragma once

#include "report/paramframe.h"

namespace rz {

class TfraNumeric : public TFrame {
 public:
  enum class TValueType { vtInteger, vtFloat };
  struct TSpinEdit {
    TValueType ValueType = TValueType::vtInteger;
    long double MinValue = 0;  // both 0: no bounds
    long double MaxValue = 0;
    int Decimal = 0;
    long double Value = 0;
    bool Bounded() const { return MinValue != 0 || MaxValue != 0; }
  };

  explicit TfraNumeric(const WideString& name) : TFrame(name, 302, 40) {}
  TDialogField Field() const override;
  // An integer is stored as its exact digits; a floating value rounded to
  // the editor's decimals, in the general format with 15 significant digits
  // and the system's decimal separator.
  TFrameAnswer TakeAnswer(const TDialogField& field) override;

  TSpinEdit edParam;

 private:
  TFrameAnswer TakeInteger(const WideString& text);
  TFrameAnswer TakeFloat(const WideString& text);
  WideString Limit(long double value) const;
};

}  // namespace rz
