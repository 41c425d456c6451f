/*
 * Asks the user for missing report parameters in a modal dialog and stores the answers in the bank
 * through one transaction. ExecuteUserParams walks qryNullParams and fills the shared Param arrays
 * row by row; the Create methods read the entry that CurrentParam selects and register their frame
 * in it. Model turns the frames into dialog fields, and the OK handler leads back through
 * btnOkClick to TakeAnswers and then StoreRows. An array entry therefore has to be filled before
 * its frame is created, and the arrays must keep their size until the dialog is gone.
 */
#include "report/userparams_unit.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "report/dm_unit.h"
#include "report/frame_choice.h"
#include "report/frame_datetime.h"
#include "report/frame_numeric.h"
#include "report/main_vars.h"

namespace rz {

TfrmUserParams* frmUserParams = nullptr;

namespace {

std::function<TDateTime()> GToday;

TDateTime Today() { return GToday ? GToday() : Date(); }

// The form's constructor calls this in its initializer list, so a missing data module or
// connection raises before any frame exists and before ExecuteUserParams dereferences dm.
TDbConnection* DialogConnection() {
  if (!dm || !dm->VykConnect()) throw Exception(u"Нет подключения к Банку отчетов для окна параметров.");
  return dm->VykConnect();
}

// Folds one UTF-16 unit to one, so names of different length can never match; "Str_City" and
// "str_city" count as the same name.
bool SameComponentName(const WideString& a, const WideString& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return u_foldCase(x, U_FOLD_CASE_DEFAULT) == u_foldCase(y, U_FOLD_CASE_DEFAULT);
         });
}

WideString Quoted(const WideString& text) { return u"\"" + text + u"\""; }

// The limits of the money spin edit.
constexpr long double kMoneyLimit = 922337203685477.63L;
// The limits of the 64-bit spin edit: 2^63 + 512 in extended precision.
constexpr long double kBigIntLimit = 9223372036854775808.0L + 512;

}  // namespace

TfrmUserParams::TfrmUserParams() : sqlAddParams(u"sqlAddParams", DialogConnection()) {
  sqlAddParams.SetSQL(WideString(kAddParamsSql));
}

TfrmUserParams::~TfrmUserParams() {
  // The call state keeps its arrays, but no reference to a freed frame.
  for (TFrame*& frame : ParamFrames)
    if (std::any_of(FFrames.begin(), FFrames.end(), [&](const auto& own) { return own.get() == frame; }))
      frame = nullptr;
}

// Both name checks run before anything is constructed, so a refused name leaves FFrames and
// ParamFrames as they were. The prefix is part of the name: parameter "City" may exist as Str_City
// and Int_City, but not twice as Str_City. TakeAnswers finds fields by this name and relies on it
// being unique.
template <class Frame, class... Args>
Frame& TfrmUserParams::AddFrame(const WideString& prefix, Args&&... args) {
  const WideString name = prefix + ParamNames.at(static_cast<std::size_t>(CurrentParam));
  if (!IsValidComponentName(name)) throw Exception(u"Недопустимое имя компонента " + Quoted(name));
  for (const auto& frame : FFrames)
    if (SameComponentName(frame->Name, name)) throw Exception(u"Компонент с именем " + Quoted(name) + u" уже существует");
  auto frame = std::make_unique<Frame>(name, std::forward<Args>(args)...);
  Frame& made = *frame;
  made.SetCaption(ParamCaption);
  // ParamFrames only borrows the pointer. FFrames owns the frame, and moving the unique_ptr does
  // not move the frame, so the entry and the returned reference stay valid.
  ParamFrames.at(static_cast<std::size_t>(CurrentParam)) = frame.get();
  FFrames.push_back(std::move(frame));
  return made;
}

void TfrmUserParams::CreateHeader() { fraHeader = std::make_unique<TfraHeader>(); }

void TfrmUserParams::CreateString() { AddFrame<TfraString>(u"Str_"); }

void TfrmUserParams::CreateNumeric(const WideString& prefix, int decimals, long double minValue,
                                   long double maxValue) {
  TfraNumeric& frame = AddFrame<TfraNumeric>(prefix);
  frame.edParam.ValueType = decimals == 0 ? TfraNumeric::TValueType::vtInteger : TfraNumeric::TValueType::vtFloat;
  frame.edParam.MinValue = minValue;
  frame.edParam.MaxValue = maxValue;
  frame.edParam.Decimal = decimals;
  frame.edParam.Value = 0;
}

void TfrmUserParams::CreateInteger() { CreateNumeric(u"Int_", 0, -2147483648.0L, 2147483647.0L); }
void TfrmUserParams::CreateMoney() { CreateNumeric(u"Mon_", 2, -kMoneyLimit, kMoneyLimit); }
void TfrmUserParams::CreateFloat() { CreateNumeric(u"Flo_", 18, 0, 0); }
void TfrmUserParams::CreateBigInt() { CreateNumeric(u"BInt_", 0, -kBigIntLimit, kBigIntLimit); }

// The date-and-time frame passes dateKind as true too; only its Format adds the time part.
void TfrmUserParams::CreateDateTimeFrame(const WideString& prefix, const WideString& format, bool dateKind) {
  TfraDateTime& frame = AddFrame<TfraDateTime>(prefix);
  frame.edParam.Kind = dateKind ? TfraDateTime::TDateTimeKind::dtkDate : TfraDateTime::TDateTimeKind::dtkTime;
  frame.edParam.Format = format;
  frame.edParam.DateTime = Today();  // at 00:00:00
  frame.edParam.CalendarDate = Today();
}

void TfrmUserParams::CreateDateTime() { CreateDateTimeFrame(u"DtTm_", u"dd.MM.yyyy hh:mm:ss", true); }
void TfrmUserParams::CreateDate() { CreateDateTimeFrame(u"Date_", u"dd.MM.yyyy", true); }
void TfrmUserParams::CreateTime() { CreateDateTimeFrame(u"Time_", u"hh:mm:ss", false); }

void TfrmUserParams::CreateBoolean() { AddFrame<TfraBoolean>(u"Bool_"); }

// AddFrame has registered the frame before the lookup opens, so if OpenLookup raises, the form
// still owns the frame and its destructor clears the entry.
void TfrmUserParams::CreateCombo() {
  AddFrame<TfraCombo>(u"Comb_", DialogConnection()).OpenLookup(ParamQueryId, ParamKey, ParamVisible);
}

void TfrmUserParams::CreateGrid() {
  TfraGrid& frame = AddFrame<TfraGrid>(u"Grid_", DialogConnection());
  frame.EditorTop = 15;
  frame.OpenChoices(ParamQueryId, ParamKey, ParamVisible);
}

// Parameters run from the last entry to the first: with entries 0, 1 and 2 the result is header,
// 2, 1, 0. Entries without a frame are skipped.
std::vector<TFrame*> TfrmUserParams::FramesTopDown() const {
  std::vector<TFrame*> frames;
  if (fraHeader) frames.push_back(fraHeader.get());
  for (auto it = ParamFrames.rbegin(); it != ParamFrames.rend(); ++it)
    if (*it) frames.push_back(*it);
  return frames;
}

TDialogModel TfrmUserParams::Model() {
  TDialogModel dialog;
  dialog.Caption = Caption;
  for (const TFrame* frame : FramesTopDown())
    if (frame != fraHeader.get()) dialog.Fields.push_back(frame->Field());
  // The handler captures this, so the model must not outlive the form.
  dialog.OnOk = [this](TDialogModel& shown) { return btnOkClick(shown); };
  return dialog;
}

bool TfrmUserParams::ShowModal() {
  TDialogModel dialog = Model();
  FormShow();
  // FStored is required besides mrOk, so a dialog that ends with OK without having run the handler
  // counts as not answered.
  return UI().ShowDialog(UIOwner(), dialog) == TModalResult::mrOk && FStored;
}

bool TfrmUserParams::btnOkClick(TDialogModel& dialog) {
  if (FStored) return true;  // the answers are in the bank already
  std::vector<TStoredRow> rows;
  // The rows are local to one click: a refused answer discards what was collected, and the next OK
  // starts from an empty list.
  if (!TakeAnswers(dialog, rows) || !StoreRows(rows)) return false;
  FStored = true;
  return true;
}

// From the top of the dialog down; the first answer that cannot be taken is
// shown and stops the walk.
bool TfrmUserParams::TakeAnswers(const TDialogModel& dialog, std::vector<TStoredRow>& rows) {
  // The test comes before the decrement, so the body sees size-1 down to 0 and an empty array is
  // never entered.
  for (std::size_t i = ParamFrames.size(); i-- > 0;) {
    TFrame* frame = ParamFrames[i];
    if (!frame) continue;
    const auto shown = std::find_if(dialog.Fields.begin(), dialog.Fields.end(),
                                    [&](const TDialogField& f) { return f.Name == frame->Name; });
    // A field that the dialog no longer contains is answered from the frame's own Field().
    const TFrameAnswer answer = frame->TakeAnswer(shown != dialog.Fields.end() ? *shown : frame->Field());
    if (!answer.Problem.empty()) {
      Tdm::ShowError(answer.Problem);
      return false;
    }
    // One answer may hold several values, and each becomes a row with the same name and loop flag;
    // no values means no row.
    for (const WideString& value : answer.Values) rows.push_back({ParamNames[i], value, ParamLoops[i]});
  }
  return true;
}

// All rows or none: a failure rolls back what was inserted.
bool TfrmUserParams::StoreRows(const std::vector<TStoredRow>& rows) {
  TDbConnection* connection = DialogConnection();
  try {
    connection->StartTransaction();
    for (const TStoredRow& row : rows) {
      sqlAddParams.SetParam(u"user_name", TDbValue::OfText(UserName));
      sqlAddParams.SetParam(u"report_name", TDbValue::OfText(ReportName));
      sqlAddParams.SetParam(u"param_name", TDbValue::OfText(row.Name));
      sqlAddParams.SetParam(u"param_value", TDbValue::OfText(row.Value));
      sqlAddParams.SetParam(u"param_while", TDbValue::OfInt32(row.Loop ? 1 : 0));
      // The joined text is normalized, report name included: "Sales" with the value "01.02.2024"
      // gives "Sales_01-02-2024".
      sqlAddParams.SetParam(u"report_file", TDbValue::OfText(NormalizeFileName(ReportName + u"_" + row.Value)));
      sqlAddParams.ExecSQL();
    }
    connection->Commit();
    return true;
  } catch (const Exception& e) {
    try {
      // StartTransaction itself may have failed, hence the check. An error from the rollback is
      // swallowed so that the user sees the one that caused it.
      if (connection->InTransaction()) connection->Rollback();
    } catch (const Exception&) {
    }
    Tdm::ShowError(u"Не удалось сохранить выбранные параметры\n\r" + e.Message());
    Success = false;
    return false;
  }
}

WideString TfrmUserParams::NormalizeFileName(const WideString& file_name) {
  static constexpr std::pair<char16_t, char16_t> kSteps[] = {
      {u'/', u'('}, {u'\\', u')'}, {u':', u'-'}, {u'*', u'#'}, {u'?', u'&'},
      {u'"', u'\''}, {u'<', u'['}, {u'>', u']'}, {u'|', u'!'}, {u'.', u'-'},
  };
  WideString name = file_name;
  // No replacement character is itself replaced by another step, so the order of the steps does
  // not matter: "a/b:c" becomes "a(b-c".
  for (const auto& [replaced, by] : kSteps) std::replace(name.begin(), name.end(), replaced, by);
  return name;
}

namespace {

WideString Text(const TDbQuery& q, std::u16string_view field) { return VarToStr(q.FieldByName(field)); }

void CreateTypedFrame(TfrmUserParams& form, int32_t type) {
  switch (type) {
    case 1: return form.CreateInteger();
    case 2: return form.CreateDateTime();
    case 3: return form.CreateDate();
    case 4: return form.CreateTime();
    case 5: return form.CreateMoney();
    case 6: return form.CreateFloat();
    case 7: return form.CreateBoolean();
    case 8: return form.CreateBigInt();
    // Type 0 and any number without a case get a text frame.
    default: return form.CreateString();
  }
}

void BuildTypedFrame(TfrmUserParams& form, const TDbQuery& q, std::size_t i) {
  form.Height += 40;
  CurrentParam = static_cast<int32_t>(i);
  const int32_t type = q.FieldByName(u"param_type").AsInteger();
  ParamTypes[i] = static_cast<int16_t>(type);
  ParamNames[i] = Text(q, u"param_name");
  ParamLoops[i] = q.FieldByName(u"param_while").AsBoolean();
  // Only a null caption falls back to the name; name, caption and CurrentParam must be set before
  // the frame is created, because AddFrame reads them.
  ParamCaption = q.FieldByName(u"param_caption").IsNull() ? ParamNames[i] : Text(q, u"param_caption");
  CreateTypedFrame(form, type);
}

void BuildChoiceFrame(TfrmUserParams& form, const TDbQuery& q, std::size_t i, int& width) {
  ParamCaption = Text(q, u"param_caption");
  ParamQueryId = q.FieldByName(u"param_query").AsInteger();
  ParamKey = Text(q, u"param_key");
  ParamVisible = q.FieldByName(u"param_visible").AsBoolean();
  CurrentParam = static_cast<int32_t>(i);
  ParamNames[i] = Text(q, u"param_name");
  // param_while decides both the control and the stored loop flag: a grid's rows are saved with 1,
  // a combo's with 0.
  const bool grid = q.FieldByName(u"param_while").AsBoolean();
  form.Height += grid ? 220 : 40;
  ParamTypes[i] = grid ? rptGrid : rptCombo;
  ParamLoops[i] = grid;
  // The width only grows: from 300, a combo makes it 400, a grid 500, and a later combo leaves it
  // at 500.
  width = std::max(width, grid ? 500 : 400);
  if (grid)
    form.CreateGrid();
  else
    form.CreateCombo();
}

void BuildFrames(TfrmUserParams& form, TDbQuery& q, int& width) {
  // The builders index the arrays unchecked, so the count must cover every row the loop visits.
  // Assigning also drops entries left from an earlier call.
  const std::size_t count = q.RecordCount();
  ParamFrames.assign(count, nullptr);
  ParamNames.assign(count, {});
  ParamTypes.assign(count, 0);
  ParamLoops.assign(count, false);
  std::size_t i = 0;
  for (q.First(); !q.Eof(); q.Next(), ++i) {
    const Variant query = q.FieldByName(u"param_query");
    if (query.IsNull() || query.AsInteger() <= 0)
      BuildTypedFrame(form, q, i);
    else
      BuildChoiceFrame(form, q, i, width);
  }
}

}  // namespace

bool ExecuteUserParams() {
  struct TCurrent {
    explicit TCurrent(TfrmUserParams* form) { frmUserParams = form; }
    ~TCurrent() { frmUserParams = nullptr; }
  };
  TfrmUserParams form;
  // Declared after the form and so destroyed before it: frmUserParams is null again by the time
  // the form goes, also when building a frame raises.
  const TCurrent current(&form);
  int width = 300;
  BuildFrames(form, dm->qryNullParams, width);
  form.CreateHeader();
  form.Width = width;
  return form.ShowModal();
}

void SetUserParamsToday(std::function<TDateTime()> today) { GToday = std::move(today); }

}  // namespace rz
