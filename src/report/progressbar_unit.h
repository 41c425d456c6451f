// The progress window of a report call: the report's title, a bar over the
// output files and the name of the file being built. Property changes are
// shown by FormRepaint, which also lets pending window messages run.
#pragma once

#include "platform/ui.h"

namespace rz {

class TfrmProgressBar {
 public:
  struct TLabel {
    WideString Caption;
  };
  struct TProgressBar {
    int Min = 0;
    int Max = 100;
    int Step = 10;
    int Position = 0;
    void StepIt();  // advances by Step, not beyond Max
  };

  TfrmProgressBar() = default;  // created hidden
  ~TfrmProgressBar();           // a window still shown is closed
  TfrmProgressBar(const TfrmProgressBar&) = delete;
  TfrmProgressBar& operator=(const TfrmProgressBar&) = delete;

  void Show();   // not modal, owned by the application's window
  void Close();
  void FormRepaint();
  bool Visible() const { return FVisible; }
  TProgressState State() const;

  WideString Caption = u"   Формируется отчет:";
  TLabel labReportName;
  TProgressBar prbReport;
  TLabel labReportFile;

 private:
  bool FVisible = false;
};

}  // namespace rz
