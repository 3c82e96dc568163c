// The reports page on its state: it follows the workspace, keeps the period
// per company for the run, and hands the report it shows to CSV and print.
#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QTemporaryDir>

#include "ledger_fixture.h"
#include "screens/ledger/chart_of_accounts_screen_state.h"
#include "screens/reports/reports_state.h"
#include "services/file_dialogs.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;

// Wraps a plain future in a task, the form test::await is given elsewhere. The future is taken by
// value, so the coroutine's frame keeps its own copy while it is suspended.
QCoro::Task<> finished(QFuture<void> future) { co_await future; }

// Stands in for the user at the save dialog: the test sets the answer beforehand and reads back
// the file name that was proposed.
class AnsweringDialogs : public FileDialogs {
 public:
  QCoro::Task<std::optional<QString>> openFile(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString proposedName, QString) override {
    proposed = proposedName;
    // A copy: the task's promise moves from what it is handed.
    std::optional<QString> chosen = answer;
    co_return chosen;
  }
  // Empty until a test sets it, which acts as a cancelled dialog.
  std::optional<QString> answer;
  QString proposed;
};

class RecordingPrinter : public ReportPrinter {
 public:
  // Keeps the report and the heading's company name for the test to compare, and finishes at once
  // without printing.
  QCoro::Task<void> print(reports::Report report, Heading heading) override {
    printed.append(report);
    headings.append(heading.companyName);
    co_return;
  }
  QList<reports::Report> printed;
  QStringList headings;
};

class ReportsStateTest : public test::LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    // The choices outlive a ReportsState, so one test's balance sheet for last year would
    // otherwise carry over into a test that expects the defaults.
    ReportsState::forgetChoices();
  }
  // Returns the page with its first report already computed. It holds pointers to the fixture's
  // dialogs and printer, which outlive it because the tests keep it in a local variable.
  std::unique_ptr<ReportsState> page() {
    auto state = std::make_unique<ReportsState>(context, store, &dialogs, &printer);
    settle(*state);
    return state;
  }
  // Asks for computed() anew on each call, so call it after the change whose result is wanted.
  static void settle(ReportsState& state) { await(finished(state.computed())); }
  // The report's bottom line's amount, in cents.
  static reports::Cents bottom(const ReportsState& state) {
    // Needs a settled report with at least one row whose last cell is an amount; std::get throws
    // for another kind of cell.
    return std::get<reports::Money>(state.report()->rows.last().cells.last()).cents;
  }

  AnsweringDialogs dialogs;
  RecordingPrinter printer;
};

// The test clock stands on 14 Nov 2023.
TEST_F(ReportsStateTest, TheReportFollowsTheEntriesAsTheyChange) {
  auto state = page();
  ASSERT_TRUE(state->report().has_value());
  EXPECT_EQ(state->report()->title, u"Profit and Loss"_s);
  // With the clock on 14 November, the default period is the whole month, including the days still
  // to come.
  EXPECT_EQ(state->period(), (reports::Period{QDate(2023, 11, 1), QDate(2023, 11, 30)}));
  EXPECT_EQ(bottom(*state), 0);
  await(store.addJournalEntry(entry(u"e1"_s, DateTime::local(2023, 11, 2))));
  settle(*state);
  // The entry is dated 2 November, inside the period, and brings 25.00, that is 2500 cents.
  EXPECT_EQ(bottom(*state), 2500);
  await(store.deleteJournalEntry(u"e1"_s));
  settle(*state);
  EXPECT_EQ(bottom(*state), 0);
}

TEST_F(ReportsStateTest, ThePeriodIsKeptPerCompanyForTheRun) {
  {
    // The inner scope destroys this state before the next is made, so what the second finds cannot
    // come from the first object.
    auto state = page();
    state->setKind(ReportKind::balanceSheet);
    state->setPeriodKind(reports::PeriodKind::lastYear);
    settle(*state);
    // Last year, seen from November 2023, is 2022, and a balance sheet names its closing day
    // instead of a range.
    EXPECT_EQ(state->report()->subtitle, u"As of 31 Dec 2022"_s);
  }
  auto again = page();
  EXPECT_EQ(again->choice().kind, ReportKind::balanceSheet);
  EXPECT_EQ(again->choice().period, reports::PeriodKind::lastYear);
  // Another company starts at the defaults, and coming back finds the choice.
  const Company other({.id = u"c2"_s, .name = u"Other"_s});
  store.setCurrentCompany(other);
  // The change of company reaches the state through the event queue, so the choice is read only
  // after delivery.
  test::deliverQueued();
  EXPECT_EQ(again->choice(), ReportChoice{});
  store.setCurrentCompany(company);
  test::deliverQueued();
  EXPECT_EQ(again->choice().period, reports::PeriodKind::lastYear);
}

TEST_F(ReportsStateTest, CsvGoesWhereTheUserSaysWithTheFiguresShown) {
  await(store.addJournalEntry(entry(u"e1"_s, DateTime::local(2023, 11, 2))));
  auto state = page();
  state->setKind(ReportKind::trialBalance);
  settle(*state);
  // A cancelled dialog writes nothing and says nothing.
  await(state->_saveCsv());
  EXPECT_TRUE(context.notices.empty());
  QTemporaryDir dir;
  dialogs.answer = dir.filePath(u"trial.csv"_s);
  await(state->_saveCsv());
  // The proposed name joins the report's title, with an underscore for the space, and the period's
  // last day.
  EXPECT_EQ(dialogs.proposed, u"Trial_Balance_2023-11-30.csv"_s);
  QFile file(*dialogs.answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Cash is debited and Sales credited by 2500 cents, so both totals are 25.00. Bank has no
  // movement but keeps its row with empty cells, and lines end in CRLF.
  EXPECT_EQ(file.readAll(), QByteArray("Code,Account,Debit,Credit\r\n"
                                       "1000,Cash,25.00,\r\n"
                                       "1010,Bank,,\r\n"
                                       "4000,Sales,,25.00\r\n"
                                       ",Total,25.00,25.00\r\n"));
  ASSERT_EQ(context.notices.size(), 1);
  EXPECT_EQ(context.notices.front().message, u"Report saved."_s);
  // A folder that cannot be written to is said so.
  dialogs.answer = dir.filePath(u"missing/folder/trial.csv"_s);
  await(state->_saveCsv());
  // Only the beginning is compared, since what follows the colon may differ between systems.
  EXPECT_TRUE(context.notices.back().message.startsWith(u"Could not save the report: "_s));
}

TEST_F(ReportsStateTest, PrintingHandsOverTheReportShownWithTheCompanysName) {
  auto state = page();
  state->setKind(ReportKind::salesByClient);
  settle(*state);
  await(state->_print());
  ASSERT_EQ(printer.printed.size(), 1);
  // Compares the whole report, so what is printed must equal what the page shows.
  EXPECT_EQ(printer.printed.first(), *state->report());
  EXPECT_EQ(printer.headings.first(), u"Acme"_s);
}

TEST_F(ReportsStateTest, TheChartShowsBalancesWithTheSignOfTheirTypeAndGroupTotals) {
  await(store.addJournalEntry(entry(u"e1"_s, DateTime::local(2023, 11, 2))));
  // Dated after today: not in today's balances.
  await(store.addJournalEntry(entry(u"e2"_s, DateTime::local(2023, 12, 2))));
  // Created after both entries exist, so its first balances must already leave out the December
  // one.
  ChartOfAccountsState chart(context, store);
  await(finished(chart.balancesDone()));
  QStringList shown;
  for (const ChartRow& row : chart.rows()) {
    ASSERT_TRUE(row.balance.has_value());
    shown << reports::moneyText(*row.balance);
  }
  // ASSET 25.00, Cash 25.00, Bank 0.00, REVENUE 25.00, Sales 25.00.
  EXPECT_EQ(shown, (QStringList{u"€25.00"_s, u"€25.00"_s, u"€0.00"_s, u"€25.00"_s, u"€25.00"_s}));
  await(store.deleteJournalEntry(u"e1"_s));
  await(finished(chart.balancesDone()));
  // Row 0 is the ASSET group's total and row 1 is Cash, back at zero once the entry is gone.
  EXPECT_EQ(reports::moneyText(*chart.rows().at(1).balance), u"€0.00"_s);
}

}  // namespace
}  // namespace venquil
