// The parameter dialog: one frame per parameter that the user has no stored
// value for (qryNullParams of the data module), shown modally through the UI
// layer. OK checks every frame first and then stores all answers into
// vyk_reports_user_params in one transaction; a frame whose answer cannot be
// taken shows why and keeps the dialog open.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset.h"
#include "platform/datetime.h"
#include "report/paramframe.h"

namespace rz {

// Kinds of ParamTypes entries besides the parameter types 0 to 8.
inline constexpr int16_t rptGrid = -1;
inline constexpr int16_t rptCombo = -2;

class TfrmUserParams {
 public:
  struct TButton {
    WideString Caption;
  };

  // Works on the data module's connection, which must be open.
  TfrmUserParams();
  ~TfrmUserParams();
  TfrmUserParams(const TfrmUserParams&) = delete;
  TfrmUserParams& operator=(const TfrmUserParams&) = delete;

  // Each creates the frame of entry CurrentParam from ParamNames and
  // ParamCaption (the choice frames also from ParamQueryId, ParamKey and
  // ParamVisible) and stores it in ParamFrames. Raises rz::Exception for a
  // frame name that is not a valid component name or is already used.
  void CreateHeader();
  void CreateString();
  void CreateInteger();
  void CreateDateTime();
  void CreateDate();
  void CreateTime();
  void CreateMoney();
  void CreateFloat();
  void CreateBoolean();
  void CreateBigInt();
  void CreateCombo();
  void CreateGrid();

  // Shows the dialog modally; true when it ends with OK.
  bool ShowModal();
  // The OK of the dialog model: true when every answer was taken and stored.
  bool btnOkClick(TDialogModel& dialog);
  void FormShow() {}

  // The parameter frames from the top of the dialog down, the header first.
  std::vector<TFrame*> FramesTopDown() const;
  // The dialog model that the UI layer shows: one field per parameter frame.
  TDialogModel Model();

  // Makes text usable as a file name: / \ : * ? " < > | and "." become
  // ( ) - # & ' [ ] ! and -.
  static WideString NormalizeFileName(const WideString& file_name);

  WideString Caption = u"Укажите необходимые параметры";
  int Width = 492;
  int Height = 66;
  TButton btnOk{u"Ок"};
  TButton btnCancel{u"Отмена"};
  TDbQuery sqlAddParams;
  std::unique_ptr<TfraHeader> fraHeader;

 private:
  struct TStoredRow {
    WideString Name, Value;
    bool Loop;
  };
  template <class Frame, class... Args>
  Frame& AddFrame(const WideString& prefix, Args&&... args);
  void CreateNumeric(const WideString& prefix, int decimals, long double minValue, long double maxValue);
  void CreateDateTimeFrame(const WideString& prefix, const WideString& format, bool dateKind);
  bool TakeAnswers(const TDialogModel& dialog, std::vector<TStoredRow>& rows);
  bool StoreRows(const std::vector<TStoredRow>& rows);

  std::vector<std::unique_ptr<TFrame>> FFrames;  // in creation order
  bool FStored = false;
};

// The dialog of the running call, while it exists.
extern TfrmUserParams* frmUserParams;

// Builds the dialog from qryNullParams, shows it and frees it; false unless
// it ended with OK. Raises rz::Exception when a frame cannot be built.
bool ExecuteUserParams();

// Test seam: the day the date frames start at (an empty function restores
// the system clock).
void SetUserParamsToday(std::function<TDateTime()> today);

}  // namespace rz
