// The parameter dialog on the terminal front end, typed into a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ui_terminal.h"
#include "userparams_support.h"

namespace rz {
namespace {

using test::TStoredParam;

// Both parameters of the report; the second is a grid over the bank's items.
const char* const kTerminalParams = R"(
INSERT INTO vyk_reports_params (report_id, param_num, param_name, param_caption, param_type, param_query,
  param_key, param_visible, param_while) VALUES
  (1, 2, 'cust', 'Покупатели', 0, 1, 'id', 0, 1),
  (1, 1, 's', 'Строка', 0, NULL, NULL, 1, 0);
)";

// A pseudo-terminal whose far side the test types into and reads back; the
// near side is what the terminal front end reads from and writes to.
class TPseudoTerminal {
 public:
  TPseudoTerminal() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) throw Exception("no pseudo-terminal");
    const int slave = open(ptsname(FMaster), O_RDWR | O_NOCTTY);
    if (slave < 0) throw Exception("cannot open the pseudo-terminal");
    In = fdopen(dup(slave), "r");
    Out = fdopen(slave, "w");
    FReader = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(FMaster, buffer, sizeof buffer)) > 0) FShown.append(buffer, static_cast<std::size_t>(n));
    });
  }
  ~TPseudoTerminal() {
    CloseNearSide();
    close(FMaster);
  }
  TPseudoTerminal(const TPseudoTerminal&) = delete;
  TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

  void Type(const std::string& keys) { ASSERT_EQ(write(FMaster, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Everything the terminal showed: prompts and the echo of what was typed.
  const std::string& Shown() {
    CloseNearSide();
    return FShown;
  }

  std::FILE* In = nullptr;
  std::FILE* Out = nullptr;

 private:
  void CloseNearSide() {
    if (In) std::fclose(In);
    if (Out) std::fclose(Out);
    In = Out = nullptr;
    if (FReader.joinable()) FReader.join();  // the far side reads EIO once the near side is closed
  }

  int FMaster = -1;
  std::thread FReader;
  std::string FShown;
};

class UserParamsTerminalTest : public test::UserParamsBankTest {
 protected:
  void SetUp() override {
    UserParamsBankTest::SetUp();
    Exec(Utf8ToWide(kTerminalParams));
  }
};

TEST_P(UserParamsTerminalTest, TypedFrameAndGridAnsweredOnATerminal) {
  TPseudoTerminal terminal;
  SetUI(std::make_unique<TTerminalUI>(terminal.In, terminal.Out, 80));
  terminal.Type("привет\n9\n2-4\n");
  EXPECT_TRUE(Show());
  const std::string shown = terminal.Shown();
  for (const char* expected :
       {"Укажите необходимые параметры", " Строка: ", "  значение [", " Покупатели: ", "  1. Север",
        "  5. Урал", "строки (например 2,5 или 2-4) [", "неверный номер строки"})
    EXPECT_NE(shown.find(expected), std::string::npos) << expected << "\n" << shown;
  EXPECT_EQ(shown.find("1 | Север"), std::string::npos) << "the key column is hidden";
  EXPECT_EQ(StoredRows(), (std::vector<TStoredParam>{{u"cust", u"2", 1, u"dlg_2"},
                                                     {u"cust", u"3", 1, u"dlg_3"},
                                                     {u"cust", u"4", 1, u"dlg_4"},
                                                     {u"s", u"привет", 0, u"dlg_привет"}}));
}

TEST_P(UserParamsTerminalTest, PointCancelsOnATerminal) {
  TPseudoTerminal terminal;
  SetUI(std::make_unique<TTerminalUI>(terminal.In, terminal.Out, 80));
  terminal.Type("привет\n.\n");
  EXPECT_FALSE(Show());
  EXPECT_TRUE(StoredRows().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, UserParamsTerminalTest, ::testing::Values(test::TBankBackend::SQLite),
                         test::BankBackendName);

}  // namespace
}  // namespace rz
