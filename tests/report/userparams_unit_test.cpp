/*
 * Drives the report's parameter dialog from scripted answers against a real query bank, once per
 * database backend. SetUp stores the parameter definitions, Run loads the answer script and shows
 * the dialog, and the tests then read the stored rows, the shown messages and the dialog's result.
 * What exists just while the dialog is open is copied out in the OnShow callback, which therefore
 * has to be set before Run. Two tests go through RunReportTable instead, to see how stored answers
 * become report files. The last test checks the file name replacements alone, without a bank.
 */
#include "report/userparams_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "../dbtest_support.h"
#include "platform/sqliteconnection.h"
#include "platform/ui_scripted.h"
#include "report/ReportExcel.h"
#include "report/dm_unit.h"
#include "report/frame_choice.h"
#include "report/frame_numeric.h"
#include "report/main_vars.h"
#include "userparams_support.h"

namespace rz {
namespace {

using test::TStoredParam;

// The data table of the report; its choice query is the bank's query 1.
const char* const kDialogTable = R"(
INSERT INTO vyk_reports_queries (id, query_name, query_sql) VALUES (2, 'vals', 'SELECT :cust AS cust, :s AS s');
INSERT INTO vyk_reports_tables (id, report_id, table_num, query_id, master_num) VALUES (1, 1, 1, 2, NULL);
)";

// Every kind of frame, stored in an order unlike param_num.
const char* const kDialogParams = R"(
INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_caption, param_type, param_query,
  param_key, param_visible, param_while, param_equal) VALUES
  (1, 12, 'cust', 'Покупатели', 0, 1, 'id', 1, 1, NULL),
  (1, 1, 's', 'Строка', 0, NULL, NULL, 1, 0, NULL),
  (1, 3, 'dt', 'Дата и время', 2, NULL, NULL, 1, 0, NULL),
  (1, 2, 'i', NULL, 1, 0, NULL, 1, 0, NULL),
  (1, 4, 'd', 'Дата', 3, NULL, NULL, 1, 0, NULL),
  (1, 5, 't', 'Время', 4, -1, NULL, 1, 0, NULL),
  (1, 6, 'm', 'Сумма', 5, NULL, NULL, 1, 0, NULL),
  (1, 7, 'f', 'Доля', 6, NULL, NULL, 1, 0, NULL),
  (1, 8, 'b', 'Флаг', 7, NULL, NULL, 1, 0, NULL),
  (1, 9, 'bi', 'Большое', 8, NULL, NULL, 1, 0, NULL),
  (1, 10, 'x', 'Прочее', 42, NULL, NULL, 1, 0, NULL),
  (1, 11, 'region', NULL, 0, 1, 'id', 0, 0, NULL),
  (1, 13, 'same', 'Не спрашивается', 0, NULL, NULL, 1, 0, 's');
)";

// Value copy of the compared parts of a dialog field, so a test can check them after the dialog
// has closed. Selected holds row positions counted from 0: {4} is the fifth row.
struct TShownFrame {
  WideString Name, Caption;
  TDialogFieldKind Kind;
  WideString Value;
  std::vector<std::size_t> Selected;
  bool operator==(const TShownFrame&) const = default;
};

class UserParamsTest : public test::UserParamsBankTest {
 protected:
  void SetUp() override {
    UserParamsBankTest::SetUp();
    // A skip raised in the base SetUp ends just that function, so this one has to stop by itself
    // before it touches the bank.
    if (IsSkipped()) return;
    Exec(Utf8ToWide(kDialogTable));
    Exec(Utf8ToWide(kDialogParams));
  }

  // Builds and shows the dialog for the definitions, as the runner does.
  bool Run(std::string_view answers) {
    // The script is read line by line as frame name = value, with ok or cancel as the closing
    // commands. After a refused ok it goes on with the lines that follow, so one script can fail,
    // correct itself and succeed.
    UseAnswers(answers);
    return Show();
  }

  static std::vector<TShownFrame> Shown(const TDialogModel& dialog) {
    std::vector<TShownFrame> shown;
    for (const auto& f : dialog.Fields) shown.push_back({f.Name, f.Caption, f.Kind, f.Value, f.Selected});
    return shown;
  }

  // Answers for every frame but the grid.
  static constexpr std::string_view kTyped =
      "Str_s=Отчет/1\nInt_i=-2147483648\nDtTm_dt=31.12.2017 23:59:58\nDate_d=01.02.2018\n"
      "Time_t=07:30:00\nMon_m=1234.567\nFlo_f=0.1\nBool_b=true\nBInt_bi=9007199254740993\n"
      "Str_x=a\"b\nComb_region=#2\n";
};

TEST_P(UserParamsTest, FramesFollowParamNumFromTheTopWithTheirKindsAndStartValues) {
  using K = TDialogFieldKind;
  std::vector<TShownFrame> shown;
  std::vector<std::tuple<WideString, int, int, int>> layout;  // name, width, height, editor top
  int width = 0, height = 0;
  // Sizes and names are copied as values because the frame pointers are gone once Run returns, as
  // the last check of this test shows.
  OnShow = [&](const TDialogModel& dialog) {
    shown = Shown(dialog);
    for (const TFrame* f : frmUserParams->FramesTopDown()) layout.emplace_back(f->Name, f->Width, f->Height, f->EditorTop);
    width = frmUserParams->Width;
    height = frmUserParams->Height;
    EXPECT_EQ(dialog.Caption, u"Укажите необходимые параметры");
  };
  EXPECT_FALSE(Run("cancel\n"));
  // A param_query of NULL, 0 or -1 gives a typed editor, and the unknown type 42 falls back to
  // text. With a real choice query, param_while decides between grid (1) and combo (0). Captions
  // get a leading blank and a closing colon; a missing caption is replaced by the name for i, but
  // stays empty for the combo.
  EXPECT_EQ(shown, (std::vector<TShownFrame>{
                       {u"Str_s", u" Строка: ", K::ftText, u"", {}},
                       {u"Int_i", u" i: ", K::ftInteger, u"0", {}},
                       {u"DtTm_dt", u" Дата и время: ", K::ftDateTime, u"24.12.2026 00:00:00", {}},
                       {u"Date_d", u" Дата: ", K::ftDate, u"24.12.2026", {}},
                       {u"Time_t", u" Время: ", K::ftTime, u"00:00:00", {}},
                       {u"Mon_m", u" Сумма: ", K::ftNumber, u"0", {}},
                       {u"Flo_f", u" Доля: ", K::ftNumber, u"0", {}},
                       {u"Bool_b", u" Флаг: ", K::ftBoolean, u"false", {}},
                       {u"BInt_bi", u" Большое: ", K::ftInteger, u"0", {}},
                       {u"Str_x", u" Прочее: ", K::ftText, u"", {}},
                       {u"Comb_region", u" : ", K::ftChoice, u"", {4}},  // the last row starts chosen
                       {u"Grid_cust", u" Покупатели: ", K::ftMultiChoice, u"", {}},
                   }));
  // The header plus twelve frames: of the thirteen definitions, the one with param_equal gets no
  // frame.
  ASSERT_EQ(layout.size(), 13u);
  EXPECT_EQ(layout[0], std::make_tuple(WideString(u"fraHeader"), 300, 10, 12));
  EXPECT_EQ(layout[1], std::make_tuple(WideString(u"Str_s"), 451, 40, 12));
  // The added blank and colon count too: the bare caption has 12 characters, the decorated one 15,
  // so the editor moves down from 12 to 14.
  EXPECT_EQ(layout[3], std::make_tuple(WideString(u"DtTm_dt"), 301, 40, 14));  // caption over 12 characters
  EXPECT_EQ(layout[12], std::make_tuple(WideString(u"Grid_cust"), 451, 220, 15));
  EXPECT_EQ(width, 500);
  // Eleven frames of 40 and the grid of 220 on top of a fixed 66 give 726. The header's height of
  // 10 is not added separately.
  EXPECT_EQ(height, 66 + 11 * 40 + 220);
  // The parameter arrays run from the highest param_num down, the reverse of the order on screen.
  // The three arrays share their indexes, so position 0 is the grid in each of them.
  EXPECT_EQ(ParamNames, (std::vector<WideString>{u"cust", u"region", u"x", u"bi", u"b", u"f", u"m", u"t", u"d",
                                                 u"dt", u"i", u"s"}));
  // For choice parameters the stored type 0 is replaced by rptGrid or rptCombo; typed ones keep
  // their number, even the unknown 42.
  EXPECT_EQ(ParamTypes, (std::vector<int16_t>{rptGrid, rptCombo, 42, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(ParamLoops, (std::vector<bool>{true, false, false, false, false, false, false, false, false, false,
                                           false, false}));
  // Names, types and loop flags outlive the dialog, but no frame pointer may be left behind.
  EXPECT_TRUE(std::all_of(ParamFrames.begin(), ParamFrames.end(), [](TFrame* f) { return f == nullptr; }));
}

TEST_P(UserParamsTest, FramesCarryTheirEditorSettings) {
  struct Limits {
    WideString Name;
    long double Min, Max;
    int Decimals;
    bool operator==(const Limits&) const = default;
  };
  std::vector<Limits> limits;
  TfraCombo::TLookupCombo lookup;
  std::vector<int> widths;
  std::vector<bool> gridColumns;
  OnShow = [&](const TDialogModel&) {
    for (const TFrame* f : frmUserParams->FramesTopDown()) {
      // Frames are told apart by their class. The definitions hold one combo and one grid, so
      // single variables are enough for those, while numeric frames are collected in screen order.
      if (const auto* n = dynamic_cast<const TfraNumeric*>(f))
        limits.push_back({n->Name, n->edParam.MinValue, n->edParam.MaxValue, n->edParam.Decimal});
      if (const auto* combo = dynamic_cast<const TfraCombo*>(f)) {
        lookup = combo->edParam;
        widths = combo->DisplayWidths;
      }
      if (const auto* g = dynamic_cast<const TfraGrid*>(f)) gridColumns = g->ColumnVisible;
    }
  };
  Run("cancel\n");
  EXPECT_EQ(lookup.KeyField, u"id");
  EXPECT_EQ(lookup.ListField, u"name");  // the key column is hidden
  // Both widths are the longest text plus 3: a one-digit id gives 4, and the 12 characters of the
  // longest name give 15.
  EXPECT_EQ(widths, (std::vector<int>{4, 15}));  // "Запад/Восток" is the longest name
  // Just the visible column counts, at 7 per unit of width: 7 * 15 = 105. The hidden key column
  // adds nothing.
  EXPECT_EQ(lookup.DropDownWidth, 7 * 15);
  EXPECT_EQ(lookup.DropDownCount, 10);
  // Unlike the combo, the grid shows its key column.
  EXPECT_EQ(gridColumns, (std::vector<bool>{true, true}));
  // Equal limits of 0 mean no limit, since 0.1 and -1.5E-7 are accepted elsewhere for Flo_f. The
  // limits of BInt_bi lie 512 beyond the 64-bit range, so they alone would let 9223372036854775808
  // through; the refusal tested below needs a check of its own.
  EXPECT_EQ(limits, (std::vector<Limits>{{u"Int_i", -2147483648.0L, 2147483647.0L, 0},
                                         {u"Mon_m", -922337203685477.63L, 922337203685477.63L, 2},
                                         {u"Flo_f", 0, 0, 18},
                                         {u"BInt_bi", -9223372036854776320.0L, 9223372036854776320.0L, 0}}));
}

TEST_P(UserParamsTest, OkStoresTheValueTextOfEachKind) {
  TFormatSettings settings = FormatSettings();
  settings.DecimalSeparator = u',';
  settings.ShortDateFormat = u"M/d/yyyy";  // the stored dates ignore it
  // Must come before Run, because the value texts are formatted with these settings. Answers are
  // written with a decimal point, yet 0.1 is stored as 0,1.
  SetFormatSettings(settings);
  // Repeated answers for the grid add rows to the selection instead of replacing it, so 3 and then
  // #1 store two rows.
  ASSERT_TRUE(Run(std::string(kTyped) + "Grid_cust=3\nGrid_cust=#1\nok\n"));
  EXPECT_TRUE(FUi->Messages().empty());
  // Rows are expected in name order, not in dialog order. The number is the loop flag, and the
  // last text is the file name part with forbidden characters replaced. 9007199254740993 is 2^53 +
  // 1, which a detour through double would change. 1234.567 is rounded to two decimals.
  EXPECT_EQ(StoredRows(), (std::vector<TStoredParam>{
                              {u"b", u"true", 0, u"dlg_true"},
                              {u"bi", u"9007199254740993", 0, u"dlg_9007199254740993"},
                              {u"cust", u"1", 1, u"dlg_1"},
                              {u"cust", u"3", 1, u"dlg_3"},
                              {u"d", u"01.02.2018", 0, u"dlg_01-02-2018"},
                              {u"dt", u"31.12.2017 23:59:58", 0, u"dlg_31-12-2017 23-59-58"},
                              {u"f", u"0,1", 0, u"dlg_0,1"},
                              {u"i", u"-2147483648", 0, u"dlg_-2147483648"},
                              {u"m", u"1234,57", 0, u"dlg_1234,57"},
                              {u"region", u"2", 0, u"dlg_2"},
                              {u"s", u"Отчет/1", 0, u"dlg_Отчет(1"},
                              {u"t", u"07:30:00", 0, u"dlg_07-30-00"},
                              {u"x", u"a\"b", 0, u"dlg_a'b"},
                          }));
}

TEST_P(UserParamsTest, UntouchedFramesStoreTheirStartValues) {
  // The grid has no start selection, so one row must be picked or ok would be refused.
  ASSERT_TRUE(Run("Grid_cust=#5\nok\n"));
  const auto rows = StoredRows();
  // The marker keeps a missing row apart from a stored empty string, which is what s gives.
  auto value = [&](const WideString& name) {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.Name == name; });
    return it == rows.end() ? WideString(u"<none>") : it->Value;
  };
  EXPECT_EQ(value(u"dt"), u"24.12.2026");  // midnight: the date alone, which binds as midnight
  EXPECT_EQ(value(u"d"), u"24.12.2026");
  EXPECT_EQ(value(u"t"), u"00:00:00");
  EXPECT_EQ(value(u"b"), u"false");
  EXPECT_EQ(value(u"region"), u"5");  // the last row of the lookup query
  EXPECT_EQ(value(u"s"), u"");
  EXPECT_EQ(value(u"i"), u"0");
  EXPECT_EQ(value(u"same"), u"<none>");  // param_equal: never asked
  // Eleven single values plus one grid row.
  EXPECT_EQ(rows.size(), 12u);
}

TEST_P(UserParamsTest, NoGridRowKeepsTheDialogOpenAndTheCorrectionStoresOnce) {
  ASSERT_TRUE(Run(std::string(kTyped) + "ok\nGrid_cust=2\nok\n"));
  // The message takes the caption without its closing colon and blank, but keeps the leading
  // blank.
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"Не выбран параметр \" Покупатели\""});
  const auto rows = StoredRows();
  EXPECT_EQ(rows.size(), 12u);
  // Had the refused ok already written something, s would be here twice.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.Name == u"s"; }), 1);
}

TEST_P(UserParamsTest, ComboWithoutRowsIsNotChosen) {
  // A combo normally starts on its last row, so it can be unchosen just when its query returns
  // nothing. The other definitions go too, since the empty grid would be refused as well.
  Exec(u"DELETE FROM rz_items WHERE id > 0; DELETE FROM vyk_reports_params WHERE param_name <> 'region'");
  EXPECT_FALSE(Run("ok\ncancel\n"));
  EXPECT_EQ(FUi->Messages(), std::vector<WideString>{u"Не выбран параметр \" \""});  // the caption " : "
  EXPECT_TRUE(StoredRows().empty());
}

TEST_P(UserParamsTest, CancelStoresNothingAndShowsNothing) {
  // Eleven frames are changed before the cancel, so any value written ahead of ok would show up as
  // a row.
  EXPECT_FALSE(Run(std::string(kTyped) + "cancel\n"));
  EXPECT_TRUE(FUi->Messages().empty());
  EXPECT_TRUE(StoredRows().empty());
}

TEST_P(UserParamsTest, AnswersThatDoNotFitTheirFrameAreRefused) {
  struct Case {
    const char* answer;
    const char* message;
  };
  // The numbers sit just outside a limit or use a notation that is not taken: hexadecimal, a
  // decimal comma, a one-digit hour. 31.02.2018 has the right shape but is no calendar day, and a
  // date without a time does not fit a date-time frame.
  const Case cases[] = {
      {"Int_i=2147483648", "Неверное значение параметра \" i\"\n\rОжидается целое число от -2147483648 до 2147483647."},
      {"Int_i=$10", "Неверное значение параметра \" i\"\n\rОжидается целое число от -2147483648 до 2147483647."},
      {"BInt_bi=9223372036854775808",
       "Неверное значение параметра \" Большое\"\n\rОжидается целое число от -9223372036854775808 до "
       "9223372036854775807."},
      {"Mon_m=1e15", "Неверное значение параметра \" Сумма\"\n\rОжидается число от -922337203685477.63 до 922337203685477.63."},
      {"Flo_f=1,5", "Неверное значение параметра \" Доля\"\n\rОжидается число."},
      {"Date_d=31.02.2018", "Неверное значение параметра \" Дата\"\n\rОжидается дата в виде дд.мм.гггг."},
      {"Time_t=9:05:00", "Неверное значение параметра \" Время\"\n\rОжидается время в виде чч:мм:сс."},
      {"DtTm_dt=31.12.2017", "Неверное значение параметра \" Дата и время\"\n\rОжидается дата и время в виде дд.мм.гггг чч:мм:сс."},
      {"Bool_b=да", "Неверное значение параметра \" Флаг\"\n\rОжидается true или false."},
  };
  for (const auto& c : cases) {
    // Messages pile up from run to run, and each case expects exactly one.
    FUi->Clear();
    // A grid row is chosen so that the unfitting answer is the sole reason for refusing ok; cancel
    // then ends the script.
    EXPECT_FALSE(Run(std::string(c.answer) + "\nGrid_cust=1\nok\ncancel\n")) << c.answer;
    EXPECT_EQ(FUi->Messages(), std::vector<WideString>{Utf8ToWide(c.message)}) << c.answer;
    EXPECT_TRUE(StoredRows().empty()) << c.answer;
  }
  // The accepted side of the same rules: an exponent, and the lowest 64-bit number exactly on its
  // limit.
  EXPECT_TRUE(Run("Flo_f=-1.5E-7\nBInt_bi=-9223372036854775808\nGrid_cust=1\nok\n"));
  const auto rows = StoredRows();
  // The point stays in the value and becomes a dash in the file name part alone.
  EXPECT_NE(std::find(rows.begin(), rows.end(), TStoredParam{u"f", u"-1.5E-7", 0, u"dlg_-1-5E-7"}), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      TStoredParam{u"bi", u"-9223372036854775808", 0, u"dlg_-9223372036854775808"}),
            rows.end());
}

TEST_P(UserParamsTest, FramesThatCannotBeBuiltFailTheBuilding) {
  struct Case {
    const char* change;
    const char* message;
  };
  // Frame names must be valid component names and unique without regard to case, so Str_S collides
  // with Str_s. With param_num 20, S comes ahead of s in the downward order of the arrays, and the
  // message names Str_s.
  const Case cases[] = {
      {"UPDATE vyk_reports_params SET param_name = 'a b' WHERE param_name = 's'",
       "Недопустимое имя компонента \"Str_a b\""},
      {"UPDATE vyk_reports_params SET param_name = 'S', param_num = 20 WHERE param_name = 'x'",
       "Компонент с именем \"Str_s\" уже существует"},
      {"UPDATE vyk_reports_params SET param_query = 99 WHERE param_name = 'region'",
       "Не удалось выполнить запрос выбора для параметра \" \"\n\rНет текста запроса с id 99 в Банке отчетов."},
      {"UPDATE vyk_reports_params SET param_key = 'code' WHERE param_name = 'cust'",
       "В запросе выбора для параметра \" Покупатели\" нет поля \"code\""},
  };
  for (const auto& c : cases) {
    // The changes of the previous case persist in the bank, so the definitions are restored before
    // the next one is applied.
    Exec(u"DELETE FROM vyk_reports_params");
    Exec(Utf8ToWide(kDialogParams));
    Exec(Utf8ToWide(c.change));
    // Caught by hand because the message text is compared; reaching the line after Run means that
    // nothing was thrown.
    try {
      Run("cancel\n");
      ADD_FAILURE() << c.change;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), Utf8ToWide(c.message));
    }
    dm.reset();
    // A form whose building failed halfway must not stay reachable once dm is dropped.
    EXPECT_EQ(frmUserParams, nullptr);
  }
}

TEST_P(UserParamsTest, NullTypeOfATypedParameterIsAConversionFailure) {
  // This parameter has no choice query, so its editor depends on param_type. NULL is not read as
  // type 0, which would give a text frame.
  Exec(u"UPDATE vyk_reports_params SET param_type = NULL WHERE param_name = 'i'");
  EXPECT_THROW(Run("cancel\n"), EConvertError);
  dm.reset();
}

TEST_P(UserParamsTest, RunnerShowsTheDialogAndBuildsOneFilePerChosenRow) {
  Exec(u"DELETE FROM vyk_reports_params WHERE param_name NOT IN ('cust', 's')");
  std::vector<std::pair<WideString, WideString>> filled;  // file, bound cust
  // The step replaces the filling of the template and notes, for each file, the value bound in the
  // open data query. This shows that file name and data belong to the same chosen row.
  SetFillTemplateStep([&] { filled.emplace_back(ReportFile, VarToStr(dm->Qry(1).FieldByName(u"cust"))); });
  UseAnswers("Str_s=x\nGrid_cust=2\nGrid_cust=5\nok\n");
  RunReportTable();
  EXPECT_TRUE(Success);
  EXPECT_TRUE(FUi->Messages().empty());
  EXPECT_EQ(FUi->EventsOf(TUiEventKind::ueDialog).size(), 1u);
  // Sorted because the order in which the files are built is not part of what is checked.
  std::sort(filled.begin(), filled.end());
  // Just the loop parameter enters the file name; the value x of s does not.
  EXPECT_EQ(filled, (std::vector<std::pair<WideString, WideString>>{{u"dlg_2.xls", u"2"}, {u"dlg_5.xls", u"5"}}));

  // The answers are stored: the next call asks nothing.
  FUi->Clear();
  RunReportTable();
  EXPECT_TRUE(FUi->EventsOf(TUiEventKind::ueDialog).empty());

  // Without stored answers the dialog comes up again. A cancelled run ends unsuccessfully, but
  // without a message and without a file.
  Exec(u"DELETE FROM vyk_reports_user_params");
  filled.clear();
  UseAnswers("cancel\n");
  RunReportTable();
  EXPECT_FALSE(Success);
  EXPECT_TRUE(FUi->Messages().empty());
  EXPECT_TRUE(filled.empty());
  // The installed step refers to the local vector, so it has to be removed before the test
  // returns.
  SetFillTemplateStep({});
}

TEST_P(UserParamsTest, TypedLoopParameterAloneNamesTheFile) {
  // A loop parameter without a choice query stays a single text editor and gives one value. The
  // data query is rewritten because cust no longer has a definition to bind from.
  Exec(u"DELETE FROM vyk_reports_params WHERE param_name <> 's';"
       u"UPDATE vyk_reports_params SET param_while = 1;"
       u"UPDATE vyk_reports_queries SET query_sql = 'SELECT :s AS s' WHERE id = 2");
  std::vector<WideString> files;
  SetFillTemplateStep([&] { files.push_back(ReportFile); });
  UseAnswers("Str_s=12/2017\nok\n");
  RunReportTable();
  SetFillTemplateStep({});
  // The slash of the answer turns into an opening parenthesis, while the point of the extension,
  // added afterwards, is kept.
  EXPECT_EQ(files, std::vector<WideString>{u"dlg_12(2017.xls"});
  EXPECT_EQ(StoredRows(), (std::vector<TStoredParam>{{u"s", u"12/2017", 1, u"dlg_12(2017"}}));
}

TEST_P(UserParamsTest, FailedInsertLeavesNoRowsAndASecondOkStoresOnce) {
  // Both branches make the database itself refuse the value boom: SQLite through a trigger,
  // Postgres through a check constraint.
  if (GetParam() == test::TBankBackend::SQLite)
    ExecOne(u"CREATE TRIGGER refuse BEFORE INSERT ON vyk_reports_user_params WHEN NEW.param_value = 'boom'"
            u" BEGIN SELECT RAISE(ABORT, 'refused'); END");
  else
    ExecOne(u"ALTER TABLE vyk_reports_user_params ADD CONSTRAINT refuse CHECK (param_value <> 'boom')");
  // The grid rows come before the failing string at the bottom.
  EXPECT_TRUE(Run("Grid_cust=1\nStr_x=boom\nok\nStr_x=fine\nok\n"));
  ASSERT_EQ(FUi->Messages().size(), 1u);
  // A search limited to position 0 is a prefix test; what follows the line break differs between
  // the databases.
  EXPECT_EQ(FUi->Messages()[0].rfind(u"Не удалось сохранить выбранные параметры\n\r", 0), 0u);
  // Success is separate from the dialog's result: Run returned true after the second ok, yet this
  // flag is false.
  EXPECT_FALSE(Success);
  const auto rows = StoredRows();
  EXPECT_EQ(rows.size(), 12u);
  // The cust row was inserted ahead of the failing string. A single one here means that the first
  // attempt was undone completely.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.Name == u"cust"; }), 1);
}

TEST_P(UserParamsTest, HostCallbacksReceiveTheDialogAsJson) {
  Exec(u"DELETE FROM vyk_reports_params WHERE param_name NOT IN ('cust', 'dt')");
  struct THost {
    std::vector<std::string> Json;
  } host;
  RzUiCallbacks callbacks{};
  callbacks.context = &host;
  // A lambda without captures converts to the C function pointer, so its state travels through
  // context. The JSON text is copied at once into the host's own strings.
  callbacks.show_dialog = [](void* context, uint32_t, const char* json, RzDialogAnswerProc answer, void* token) {
    auto& h = *static_cast<THost*>(context);
    h.Json.push_back(json);
    // Returning 1 means ok. As no grid row was answered, the dialog is refused and the callback
    // runs a second time, now with answers.
    if (h.Json.size() == 1) return 1;  // OK without a grid row: refused
    answer(token, "DtTm_dt", "05.06.2019 10:11:12");
    answer(token, "Grid_cust", "4");
    return 1;
  };
  UseHostCallbacks(callbacks);
  ASSERT_TRUE(Show());
  // Stops the test here if the count is off, since the checks below index into the list.
  ASSERT_EQ(host.Json.size(), 2u);
  EXPECT_NE(host.Json[0].find(R"({"name":"DtTm_dt","caption":" Дата и время: ","kind":"datetime","value":"24.12.2026 00:00:00")"),
            std::string::npos);
  EXPECT_NE(host.Json[0].find(R"("name":"Grid_cust","caption":" Покупатели: ","kind":"multichoice")"), std::string::npos);
  EXPECT_NE(host.Json[0].find(R"("rows":[["1","Север"],["2","Юг"])"), std::string::npos);
  EXPECT_EQ(StoredRows(), (std::vector<TStoredParam>{{u"cust", u"4", 1, u"dlg_4"},
                                                     {u"dt", u"05.06.2019 10:11:12", 0, u"dlg_05-06-2019 10-11-12"}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, UserParamsTest,
                         ::testing::Values(test::TBankBackend::SQLite, test::TBankBackend::Postgres),
                         test::BankBackendName);

// Each forbidden character is replaced by exactly one other, so the length stays the same. Points
// are replaced as well, which is why an extension has to be added after this step.
TEST(NormalizeFileName, ReplacesWhatFileNamesCannotHold) {
  struct Case {
    WideString text, normalized;
  };
  const Case cases[] = {
      {u"Отчет_12/2017", u"Отчет_12(2017"},
      {u"a.b:c", u"a-b-c"},
      {u"a\\b*c?d", u"a)b#c&d"},
      {u"\"q\"", u"'q'"},
      {u"<x>|y", u"[x]!y"},
      {u"..", u"--"},
      {u"Aa", u"Aa"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(TfrmUserParams::NormalizeFileName(c.text), c.normalized) << WideToUtf8(c.text);
}

}  // namespace
}  // namespace rz
