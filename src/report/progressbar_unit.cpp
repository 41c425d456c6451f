/*
 * Keeps the progress window's properties locally and passes them to the user interface as one
 * TProgressState snapshot. Changing a property shows nothing until Show or FormRepaint sends the
 * next snapshot.
 */
#include "report/progressbar_unit.h"

#include <algorithm>

namespace rz {

void TfrmProgressBar::TProgressBar::StepIt() { Position = std::min(Position + Step, Max); }

TfrmProgressBar::~TfrmProgressBar() {
  try {
    Close();
  } catch (...) {
    // A failing interface must not escape a destructor.
  }
}

TProgressState TfrmProgressBar::State() const {
  return {Caption, labReportName.Caption, labReportFile.Caption, prbReport.Min, prbReport.Max, prbReport.Position};
}

void TfrmProgressBar::Show() {
  if (FVisible) return;
  UI().ProgressShow(UIOwner(), State());
  // Set only after ProgressShow returns, so a failed show leaves the object hidden.
  FVisible = true;
}

void TfrmProgressBar::Close() {
  if (!FVisible) return;
  // Cleared before the call, so the destructor does not close again after ProgressClose has
  // thrown.
  FVisible = false;
  UI().ProgressClose();
}

void TfrmProgressBar::FormRepaint() {
  if (FVisible) UI().ProgressUpdate(State());
  // Messages are processed even while the window is hidden.
  UI().ProcessMessages();
}

}  // namespace rz
