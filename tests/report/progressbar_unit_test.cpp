/*
 * Checks what a TfrmProgressBar sends to the user interface, using a scripted one that records
 * events in call order. Captions and steps send nothing by themselves; their values travel with
 * the next repaint.
 */
#include "report/progressbar_unit.h"

#include <gtest/gtest.h>

#include "platform/ui_scripted.h"

namespace rz {
namespace {

class ProgressBarTest : public ::testing::Test {
 protected:
  // SetUI owns the object; FUI is a view that ends with TearDown.
  void SetUp() override { FPrevious = SetUI(std::unique_ptr<TUserInterface>(FUI = new TScriptedUI)); }
  void TearDown() override { SetUI(std::move(FPrevious)); }
  TScriptedUI* FUI = nullptr;
  std::unique_ptr<TUserInterface> FPrevious;
};

TEST_F(ProgressBarTest, ShowRepaintStepAndClose) {
  {
    // The inner block destroys the form before the events are read, so its close event is among
    // them.
    TfrmProgressBar form;
    EXPECT_TRUE(FUI->Events().empty());  // created hidden
    form.labReportName.Caption = u"Продажи";
    form.prbReport.Max = 2;
    form.prbReport.Step = 1;
    form.Show();
    form.labReportFile.Caption = u"Формируется файл: a.xls";
    form.FormRepaint();
    form.prbReport.StepIt();
    form.prbReport.StepIt();
    form.prbReport.StepIt();  // stays at the maximum
    form.FormRepaint();
  }  // freed while shown: closed
  const auto& e = FUI->Events();
  // One show, an update and a pump for each of two repaints, and one close: 1 + 2 * 2 + 1 = 6.
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].Kind, TUiEventKind::ueProgressShow);
  EXPECT_EQ(e[0].Progress, (TProgressState{u"   Формируется отчет:", u"Продажи", u"", 0, 2, 0}));
  EXPECT_EQ(e[1].Kind, TUiEventKind::ueProgressUpdate);
  EXPECT_EQ(e[1].Progress.FileLabel, u"Формируется файл: a.xls");
  EXPECT_EQ(e[2].Kind, TUiEventKind::uePump);
  EXPECT_EQ(e[3].Progress.Position, 2);
  EXPECT_EQ(e[4].Kind, TUiEventKind::uePump);
  EXPECT_EQ(e[5].Kind, TUiEventKind::ueProgressClose);
}

TEST_F(ProgressBarTest, HiddenWindowOnlyPumps) {
  TfrmProgressBar form;
  form.FormRepaint();
  form.Close();
  ASSERT_EQ(FUI->Events().size(), 1u);
  EXPECT_EQ(FUI->Events()[0].Kind, TUiEventKind::uePump);
}

}  // namespace
}  // namespace rz
