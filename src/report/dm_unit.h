// The data module of a report call: the report-bank connection, the fixed
// queries that read a report's definition and the user's stored parameters,
// one dynamic query per report table with its master/detail link, the
// binding of stored parameter values into those queries, the band tables of
// the template filler, and the engine's one error message box.
//
// Every operation that fails shows its message with ShowError, clears the call
// state's Success flag and returns; the caller then decides what runs next.
// Values of the call state (Server, Database, UserName, Password, ReportName,
// TableMode, ParamString) are read when an operation runs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dataset.h"
#include "platform/datetime.h"
#include "platform/memtable.h"

namespace rz {

// The dialog's insert into vyk_reports_user_params; bind param_while as the
// integer 0 or 1 (flags are integers in every bank).
inline constexpr std::u16string_view kAddParamsSql =
    u"INSERT INTO vyk_reports_user_params"
    u" (user_name, report_name, param_name, param_value, param_while, report_file)"
    u" VALUES (:user_name, :report_name, :param_name, :param_value, :param_while, :report_file)";
// The frames' choice query text: one row with query_sql, or none.
inline constexpr std::u16string_view kQueryTextSql =
    u"SELECT query_sql AS sql_text FROM vyk_reports_queries WHERE id = :query_id";

// A component name: a letter or "_" first, then letters, digits or "_".
bool IsValidComponentName(std::u16string_view name);

// A data source: a named view of one query, the master side of a link.
struct TDataSource {
  WideString Name;
  TDbQuery* DataSet = nullptr;
};

class Tdm {
 public:
  Tdm();
  ~Tdm();
  Tdm(const Tdm&) = delete;
  Tdm& operator=(const Tdm&) = delete;

  // The engine's error message box: error icon, the text, one button Close.
  static void ShowError(const WideString& text_err);

  void ConnectVyk();
  void DisconnectVyk();
  // The open connection; nullptr before ConnectVyk and after DisconnectVyk.
  TDbConnection* VykConnect() const { return FConnection.get(); }

  void OpenReport();
  void OpenReportTables();
  void OpenBands(int32_t sheet_num);
  void OpenNullParams();
  void OpenUserParamAndWhile();

  void CreateDinamicDS();
  void OpenDinamicDS();
  void CloseDinamicDS();

  // The smallest table number whose query has this name (exact); -1 if none.
  int32_t GetIdFromQueryName(const WideString& name) const;

  void CreateMemoryDS(int32_t id);
  void AppendMemoryDS(int32_t id, const WideString& table, const WideString& field, int32_t r,
                      int32_t c);

  // Reads fixed positions of dd.mm.yyyy hh:nn:ss (types 2, 3) or hh:nn:ss
  // (type 4); a piece that does not read as an integer takes its default, and
  // parts that form no valid date and time give 1900-01-01 00:00:00.
  static TDateTime GetDateTimeFromVykString(const WideString& vykdatetime, int16_t param_type);
  // The value a stored text binds as for a parameter type; nullopt for an
  // unknown type.
  static std::optional<TDbValue> ParamValueByType(const WideString& text, int32_t param_type);

  // The report's tables, 1 to TableCount(). The accessors raise rz::Exception
  // for a number without a table.
  int32_t TableCount() const { return static_cast<int32_t>(FQry.size()) - 1; }
  TDbQuery& Qry(int32_t table_num) const;
  const WideString& QryName(int32_t table_num) const;
  const TDataSource& Ds(int32_t table_num) const;

  // The band tables of the sheet being filled: entries 1 to length - 1.
  void SetMemLength(int32_t length);
  int32_t MemLength() const { return static_cast<int32_t>(FMem.size()); }
  TMemTable& Mem(int32_t band_num) const;

  TDbQuery qryReport, qryTables, qryBands, qryUserParams, qryUserWhile;
  TMemTable tabUserParams;
  TDbQuery qryNullParams;

 private:
  void Fail(const WideString& message);
  std::array<TDbQuery*, 6> FixedQueries();
  bool OpenFixed(TDbQuery& query, const WideString& failure);
  WideString LoginName();
  bool CreateTableQueries();
  bool LinkTableQueries();
  bool BindTableParams(TDbQuery& query, const WideString& masterKey);
  bool LocateStoredParam(const WideString& name);
  void ResetTableQueries(size_t length);
  void OpenUserWhile();

  std::unique_ptr<TDbConnection> FConnection;
  std::vector<std::unique_ptr<TDbQuery>> FQry;
  std::vector<WideString> FQryName;
  std::vector<TDataSource> FDs;
  std::vector<std::unique_ptr<TMemTable>> FMem;
};

// The data module of the running call; the runners create and free it.
extern std::unique_ptr<Tdm> dm;

}  // namespace rz
