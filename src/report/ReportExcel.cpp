/*
 * Drives one report call from connection to cleanup on a new global data module. RunCall makes dm,
 * runs either the table steps or the string steps, then closes the queries and the connection. A
 * step reports failure by clearing the shared Success flag, so the steps after it are gated on
 * that flag and their order matters: connect, report, tables, parameters, dynamic queries. The
 * table route rebinds the queries and fills one output file per loop row, while the string route
 * fills a single file. ReportFile, ReportExt, Success and dm are globals, so one call at a time
 * can use them.
 */
#include "report/ReportExcel.h"

#include <unicode/uchar.h>

#include <new>

#include "platform/ui.h"
#include "report/dm_unit.h"
#include "report/main_vars.h"
#include "report/openresult.h"
#include "report/progressbar_unit.h"
#include "report/userparams_unit.h"

namespace rz {

WideString ReportExt;

namespace {

std::function<void()> GFillTemplateStep;
std::function<void()> GShowUserParamsStep;

void Fail(const WideString& message) {
  Tdm::ShowError(message);
  Success = false;
}

// Runs body; an exception that escapes it is shown like a failed step.
void Contained(const std::function<void()>& body) {
  try {
    body();
  } catch (const Exception& e) {
    Fail(e.Message());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand before the general
    // one or it would never be reached.
    Fail(u"Недостаточно памяти");
  } catch (const std::exception& e) {
    Fail(Utf8ToWide(e.what()));
  } catch (...) {
    Fail(u"Неизвестная ошибка");
  }
}

bool IsPathDelimiter(char16_t c) { return c == u'/' || c == u'\\' || c == u':'; }

// Position of the extension's point, or npos.
std::size_t ExtStart(const WideString& fileName) {
  // The scan runs backwards and stops at the first delimiter, so a point in a folder name is not
  // taken: "a.b/file" gives npos, "a.b/file.xls" gives 8.
  for (std::size_t i = fileName.size(); i-- > 0;) {
    if (fileName[i] == u'.') return i;
    if (IsPathDelimiter(fileName[i])) break;
  }
  return WideString::npos;
}

WideString Text(const Variant& value) { return VarToStr(value); }

// Appends a stored parameter row (qryUserParams or a loop row) to tabUserParams.
void AppendUserParam(const TDbQuery& row) {
  dm->tabUserParams.Append({TDbValue::OfText(Text(row.FieldByName(u"param_name"))),
                            TDbValue::OfInt32(row.FieldByName(u"param_type").AsInteger()),
                            TDbValue::OfText(Text(row.FieldByName(u"param_value"))),
                            TDbValue::OfText(Text(row.FieldByName(u"param_equal")))});
}

void CopyUserParams() {
  for (dm->qryUserParams.First(); !dm->qryUserParams.Eof(); dm->qryUserParams.Next())
    AppendUserParam(dm->qryUserParams);
}

// Deletes the one row that Locate finds; a name that is not in the table leaves it as it is.
void RemoveUserParam(const WideString& name) {
  if (dm->tabUserParams.Locate(u"param_name", TDbValue::OfText(name))) dm->tabUserParams.Delete();
}

void CallFillTemplate() { GFillTemplateStep ? GFillTemplateStep() : FillTemplate(); }
void CallShowUserParams() { GShowUserParamsStep ? GShowUserParamsStep() : ShowUserParams(); }

void OpenSavedResult() {
  // The two parts are joined as they stand, so ReportPath has to bring its own trailing delimiter.
  if (Success && OpenResult) OpenResultByExt(ReportPath + ReportFile, ReportExt);
}

// Needs the loop rows open, because the bar's range is their count: BuildLoopRow makes one step
// per row.
void CreateProgress(std::unique_ptr<TfrmProgressBar>& progress) {
  progress = std::make_unique<TfrmProgressBar>();
  progress->labReportName.Caption = Text(dm->qryReport.FieldByName(u"report_fullname"));
  progress->prbReport.Min = 0;
  progress->prbReport.Max = static_cast<int>(dm->qryUserWhile.RecordCount());
  progress->prbReport.Step = 1;
}

// The output file of the current loop row: its report_file, which must be a
// bare file name, with the template's extension.
void TakeLoopFileName() {
  // The stored name's own extension is replaced: "sales.tmp" with the template "Form.XLSX" gives
  // ".xlsx" and then "sales.xlsx". The check comes after ReportFile is set, so a refused name
  // stays there, but Success is false and nothing is filled.
  const WideString stored = Text(dm->qryUserWhile.FieldByName(u"report_file"));
  ReportExt = LowerFileExt(Text(dm->qryReport.FieldByName(u"report_templ_excel")));
  ReportFile = ChangeFileExt(stored, ReportExt);
  if (!IsBareFileName(stored))
    Fail(u"Недопустимое имя файла отчета \"" + stored +
         u"\": имя файла не может содержать папку, диск или \"..\"");
}

void BuildLoopRow(TfrmProgressBar* progress) {
  // A row of the same name, copied from the stored parameters or left by an earlier loop row, must
  // go first. Otherwise the lookup by name could find the old value instead of the one appended
  // below.
  RemoveUserParam(Text(dm->qryUserWhile.FieldByName(u"param_name")));
  TakeLoopFileName();
  if (progress) {
    progress->labReportFile.Caption = u"Формируется файл: " + ReportFile;
    progress->FormRepaint();
  }
  AppendUserParam(dm->qryUserWhile);
  // Binding reads tabUserParams, so the queries can open only after this row's parameter is in it.
  dm->OpenDinamicDS();
  // Success is not set again between loop rows: after a row fails, the later ones are walked but
  // not filled.
  if (Success) CallFillTemplate();
  OpenSavedResult();
  // Closing drops this row's results but keeps the query objects, which the next row opens with
  // its own values.
  dm->CloseDinamicDS();
  if (progress) {
    progress->prbReport.StepIt();
    progress->FormRepaint();
  }
}

void TableSteps(std::unique_ptr<TfrmProgressBar>& progress) {
  dm->ConnectVyk();
  if (Success) dm->OpenReport();
  if (Success) dm->OpenReportTables();
  if (Success) dm->OpenNullParams();
  // The dialog stores its answers as user parameters, so it must run before the next step reads
  // the stored rows.
  if (Success && dm->qryNullParams.RecordCount() > 0) CallShowUserParams();
  if (Success) dm->OpenUserParamAndWhile();
  if (Success) dm->CreateDinamicDS();
  if (!Success) return;
  if (ShowProgress) CreateProgress(progress);
  CopyUserParams();
  if (progress) progress->Show();
  for (dm->qryUserWhile.First(); !dm->qryUserWhile.Eof(); dm->qryUserWhile.Next()) BuildLoopRow(progress.get());
  // Frees the window as soon as the rows are done; after an exception RunCall does it instead.
  progress.reset();
}

void StringSteps() {
  dm->ConnectVyk();
  if (Success) dm->OpenReport();
  if (Success) dm->OpenReportTables();
  if (Success) dm->CreateDinamicDS();
  if (Success) dm->OpenDinamicDS();
  // Here the extension comes from the requested file itself, not from the template as for loop
  // rows.
  ReportExt = LowerFileExt(ReportFile);
  if (Success) CallFillTemplate();
  OpenSavedResult();
}

// Runs the steps of a call on a new data module; whatever happens, the
// queries are closed, the progress window freed and the connection closed.
void RunCall(const std::function<void(std::unique_ptr<TfrmProgressBar>&)>& steps) {
  Success = true;
  // Declared outside the guarded body so that the cleanup can still free the window after an
  // exception.
  std::unique_ptr<TfrmProgressBar> progress;
  Contained([&] {
    dm = std::make_unique<Tdm>();
    steps(progress);
  });
  // The cleanup has its own guard: an exception in it is shown too, and the module is still
  // destroyed below.
  Contained([&] {
    progress.reset();
    if (dm) {
      dm->CloseDinamicDS();
      dm->DisconnectVyk();
    }
  });
  dm.reset();
}

}  // namespace

void RunReportTable() { RunCall(TableSteps); }

void RunReportString() {
  RunCall([](std::unique_ptr<TfrmProgressBar>&) { StringSteps(); });
}

void ShowCallError(const WideString& message) { Tdm::ShowError(message); }

void ShowUserParams() {
  if (!ExecuteUserParams()) Success = false;
}

void SetFillTemplateStep(std::function<void()> step) { GFillTemplateStep = std::move(step); }
void SetShowUserParamsStep(std::function<void()> step) { GShowUserParamsStep = std::move(step); }

WideString LowerFileExt(const WideString& fileName) {
  const std::size_t dot = ExtStart(fileName);
  if (dot == WideString::npos) return {};
  WideString ext = fileName.substr(dot);
  // Case is mapped one UTF-16 unit at a time, so the extension keeps its length.
  for (char16_t& c : ext) c = static_cast<char16_t>(u_tolower(c));
  return ext;
}

WideString ChangeFileExt(const WideString& fileName, const WideString& ext) {
  // npos is larger than any size, so the minimum keeps the whole name when there is no extension;
  // "a.b.xls" keeps "a.b".
  return fileName.substr(0, std::min(ExtStart(fileName), fileName.size())) + ext;
}

bool IsBareFileName(const WideString& name) {
  if (name == u"." || name == u"..") return false;
  if (name.find_first_of(u"/\\") != WideString::npos) return false;
  // A drive is a letter before a colon, so "C:x" is refused and "1:x" is not.
  const bool drive = name.size() >= 2 && name[1] == u':' && u_isalpha(name[0]);
  return !drive;
}

}  // namespace rz
