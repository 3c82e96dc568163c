// The filter of the journal and of the chart of accounts, on their states.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "ledger_fixture.h"
#include "screens/ledger/chart_of_accounts_screen_state.h"
#include "screens/ledger/journal_entries_screen_state.h"

namespace venquil {
namespace {

using test::await;

class LedgerFilterTest : public test::LedgerFixture {
 protected:
  template <typename Done>
  static bool waitUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }

  static QStringList ids(const QList<JournalEntry>& entries) {
    QStringList shown;
    for (const JournalEntry& entry : entries)
      shown.append(entry.id());
    return shown;
  }

  static QStringList rowTexts(const QList<ChartRow>& rows) {
    QStringList texts;
    for (const ChartRow& row : rows)
      texts.append(row.account ? row.account->name() : ChartOfAccountsState::typeText(row.type));
    return texts;
  }
};

TEST_F(LedgerFilterTest, TheJournalShowsTheEntriesTheTypedTextFindsNewestFirst) {
  await(store.addJournalEntry(entry(QStringLiteral("e1"), DateTime::local(2024, 1, 5), QStringLiteral("Café rent"))));
  await(store.addJournalEntry(entry(QStringLiteral("e2"), DateTime::local(2024, 3, 9), QStringLiteral("Sale"))));
  await(store.addJournalEntry(entry(QStringLiteral("e3"), DateTime::local(2024, 2, 1), QStringLiteral("Cafe tips"))));
  JournalEntriesState journal(context, store);
  int resets = 0;
  QObject::connect(&journal, &JournalEntriesState::entriesChanged, [&] { ++resets; });
  const std::pair<const char*, const char*> cases[] = {
      {"CAFÉ", "e3 e1"},          {"cafe ti", "e3"},  // typing on
      {"caf", "e3 e1"},                               // and back
      {"€25.00", "e2 e3 e1"},                         // the lines' amounts as shown
      {"name of a3", "e2 e3 e1"},                     // the lines' accounts
      {"nothing like it", ""},    {"", "e2 e3 e1"},
  };
  for (const auto& [typed, shown] : cases) {
    journal.setFilter(QString::fromUtf8(typed));
    EXPECT_EQ(ids(journal.entries()).join(QLatin1Char(' ')), QString::fromUtf8(shown)) << typed;
  }
  EXPECT_EQ(resets, static_cast<int>(std::size(cases)));
}

TEST_F(LedgerFilterTest, AFilteredJournalFollowsTheWorkspaceAndKeepsEveryEntryForLater) {
  await(store.addJournalEntry(entry(QStringLiteral("e1"), DateTime::local(2024, 1, 5), QStringLiteral("Rent"))));
  JournalEntriesState journal(context, store);
  journal.setFilter(QStringLiteral("tips"));
  EXPECT_TRUE(journal.entries().isEmpty());
  await(store.addJournalEntry(entry(QStringLiteral("e2"), DateTime::local(2024, 2, 1), QStringLiteral("Tips"))));
  await(store.addJournalEntry(entry(QStringLiteral("e3"), DateTime::local(2024, 3, 1), QStringLiteral("Wages"))));
  ASSERT_TRUE(waitUntil([&] { return journal.entries().size() == 1; }));
  EXPECT_EQ(ids(journal.entries()), QStringList{QStringLiteral("e2")});
  // Cleared, every entry shows in its place, those added meanwhile too.
  journal.setFilter(QString());
  EXPECT_EQ(ids(journal.entries()), (QStringList{QStringLiteral("e3"), QStringLiteral("e2"), QStringLiteral("e1")}));
}

TEST_F(LedgerFilterTest, TheChartKeepsTheHeadingsOfTheAccountsFound) {
  ChartOfAccountsState chart(context, store);
  int changes = 0;
  QObject::connect(&chart, &ChartOfAccountsState::changed, [&] { ++changes; });
  const std::pair<const char*, const char*> cases[] = {
      {"", "ASSET Cash Bank REVENUE Sales"},
      {"cash", "ASSET Cash"},
      {"40", "REVENUE Sales"},       // the code
      {"asset", "ASSET Cash Bank"},  // the type
      {"zz", ""},
  };
  for (const auto& [typed, shown] : cases) {
    chart.setFilter(QString::fromUtf8(typed));
    EXPECT_EQ(rowTexts(chart.rows()).join(QLatin1Char(' ')), QString::fromUtf8(shown)) << typed;
  }
  EXPECT_EQ(changes, 4);  // the first text was the one it had
}

}  // namespace
}  // namespace venquil
