// The filter of the journal and of the chart of accounts, on their states.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <functional>

#include "ledger_fixture.h"
#include "screens/ledger/chart_of_accounts_screen_state.h"
#include "screens/ledger/journal_entries_screen_state.h"

namespace venquil {
namespace {

using test::await;

// Runs the filters directly on the states, without views. The base provides the accounts but no
// entries, so each journal test adds its own with the words it searches for.
class LedgerFilterTest : public test::LedgerFixture {
 protected:
  // Lets the event loop run in slices of about 10 ms until the condition holds or five seconds
  // have passed. The condition is asked once more at the end, so a timeout returns false and a
  // last-moment success still counts.
  template <typename Done>
  static bool waitUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }

  static QStringList ids(const JournalEntriesState::Shown& entries) {
    QStringList out;
    for (qsizetype row = 0; row < entries.size(); ++row)
      out << entries.at(row).id();
    return out;
  }

  // A row without an account is a heading and is written as its type's text. Headings and accounts
  // thus form one flat sequence, such as "ASSET Cash Bank".
  static QStringList rowTexts(const QList<ChartRow>& rows) {
    QStringList texts;
    for (const ChartRow& row : rows)
      texts.append(row.account ? row.account->name() : ChartOfAccountsState::typeText(row.type));
    return texts;
  }
};

TEST_F(LedgerFilterTest, TheJournalShowsTheEntriesTheTypedTextFindsNewestFirst) {
  // The dates do not follow the ids: e2 is from March, e3 from February and e1 from January, so
  // newest first reads "e2 e3 e1".
  await(store.addJournalEntry(entry(QStringLiteral("e1"), DateTime::local(2024, 1, 5), QStringLiteral("Café rent"))));
  await(store.addJournalEntry(entry(QStringLiteral("e2"), DateTime::local(2024, 3, 9), QStringLiteral("Sale"))));
  await(store.addJournalEntry(entry(QStringLiteral("e3"), DateTime::local(2024, 2, 1), QStringLiteral("Cafe tips"))));
  JournalEntriesState journal(context, store);
  int resets = 0;
  QObject::connect(&journal, &JournalEntriesState::entriesChanged, [&] { ++resets; });
  // The entries share the same two lines of 2500 cents on a1 and a3, so an amount or an account
  // name finds all three. Only the descriptions tell them apart: "cafe ti" fits "Cafe tips" but
  // not "Café rent".
  const std::pair<const char*, const char*> cases[] = {
      {"CAFÉ", "e3 e1"},          {"cafe ti", "e3"},  // typing on
      {"caf", "e3 e1"},                               // and back
      {"€25.00", "e2 e3 e1"},                         // the lines' amounts as shown
      {"name of a3", "e2 e3 e1"},                     // the lines' accounts
      {"nothing like it", ""},    {"", "e2 e3 e1"},
  };
  for (const auto& [typed, shown] : cases) {
    journal.setFilter(QString::fromUtf8(typed));
    // Read straight after setFilter, with no wait: the new rows must be there when the call
    // returns.
    EXPECT_EQ(ids(journal.entries()).join(QLatin1Char(' ')), QString::fromUtf8(shown)) << typed;
  }
  // One signal for each text. Each of the seven differs from the one before it, and the last, the
  // empty text, counts too because it replaces "nothing like it".
  EXPECT_EQ(resets, static_cast<int>(std::size(cases)));
}

TEST_F(LedgerFilterTest, AFilteredJournalFollowsTheWorkspaceAndKeepsEveryEntryForLater) {
  await(store.addJournalEntry(entry(QStringLiteral("e1"), DateTime::local(2024, 1, 5), QStringLiteral("Rent"))));
  JournalEntriesState journal(context, store);
  journal.setFilter(QStringLiteral("tips"));
  // The store holds "Rent" at this point, so the emptiness comes from the filter and not from a
  // lack of entries.
  EXPECT_TRUE(journal.entries().isEmpty());
  await(store.addJournalEntry(entry(QStringLiteral("e2"), DateTime::local(2024, 2, 1), QStringLiteral("Tips"))));
  await(store.addJournalEntry(entry(QStringLiteral("e3"), DateTime::local(2024, 3, 1), QStringLiteral("Wages"))));
  // The size of one stands for both additions: "Tips" has come in and "Wages" has stayed out.
  ASSERT_TRUE(waitUntil([&] { return journal.entries().size() == 1; }));
  EXPECT_EQ(ids(journal.entries()), QStringList{QStringLiteral("e2")});
  // Cleared, every entry shows in its place, those added meanwhile too.
  journal.setFilter(QString());
  EXPECT_EQ(ids(journal.entries()), (QStringList{QStringLiteral("e3"), QStringLiteral("e2"), QStringLiteral("e1")}));
}

TEST_F(LedgerFilterTest, TheJournalShowsWhatAFreshScanShowsWhileTypingOnAndWhileEntriesChange) {
  // Eight entries on 1 to 8 January whose words overlap: "caf" fits e1, e2 and e6 but not
  // "Coffee", and "ren" fits e1 and e5. Narrowing and widening the text therefore changes the set
  // each time.
  const std::pair<const char*, const char*> made[] = {
      {"e1", "Café rent"},    {"e2", "Cafe tips"},     {"e3", "Sale"},      {"e4", "Wages March"},
      {"e5", "Rent deposit"}, {"e6", "Tips jar café"}, {"e7", "Sales tax"}, {"e8", "Coffee beans"},
  };
  int day = 0;
  for (const auto& [id, description] : made)
    await(store.addJournalEntry(
        entry(QString::fromUtf8(id), DateTime::local(2024, 1, ++day), QString::fromUtf8(description))));

  // Every worker of the pool kept busy: the journal's texts cannot be made
  // before the entries below change, and must not then be taken for theirs.
  QThreadPool& pool = *QThreadPool::globalInstance();
  // The blocked tasks hold a reference to this, so it is declared outside the loop that starts
  // them.
  QSemaphore release;
  for (int i = 0; i < pool.maxThreadCount(); ++i)
    pool.start([&release] { release.acquire(); });
  JournalEntriesState journal(context, store);
  // Confirms that the texts are still to be made, without which the changes below would not test
  // what happens when they come late.
  EXPECT_FALSE(journal.isIndexed());
  // An addition, an update and a deletion follow, so each kind of change happens while the texts
  // are pending.
  await(store.addJournalEntry(entry(QStringLiteral("e9"), DateTime::local(2024, 2, 1), QStringLiteral("Cafe mugs"))));
  // No value means no error. The entry loses "Café" and moves from 1 to 4 January; a text made
  // from its old form would still find it under "caf".
  EXPECT_FALSE(
      await(store.updateJournalEntry(entry(QStringLiteral("e1"), DateTime::local(2024, 1, 4), QStringLiteral("Rent"))))
          .has_value());
  EXPECT_FALSE(await(store.deleteJournalEntry(QStringLiteral("e3"))).has_value());
  // Hands out one permit for each task started above, so the whole pool becomes free to make the
  // texts.
  release.release(pool.maxThreadCount());
  ASSERT_TRUE(waitUntil([&] { return journal.isIndexed(); }));

  // The yardstick: a new state has no earlier filter to narrow from and no changes to catch up
  // with, so its rows depend only on the store and the typed text.
  const auto freshScan = [this](const QString& typed) {
    JournalEntriesState fresh(context, store);
    fresh.setFilter(typed);
    return ids(fresh.entries());
  };
  using Step = std::function<void()>;
  // Each step is a text and a change made just before it. Where the text repeats the previous one,
  // the change is the only thing that can alter the rows.
  const std::pair<const char*, Step> steps[] = {
      {"caf", {}},
      {"cafe", {}},  // typing on looks among those shown
      {"cafe t", {}},
      {"cafe t",
       [&] {
         // Noon on 3 January falls among the dates already present, so the new entry belongs in
         // the middle of the order and not at an end.
         await(store.addJournalEntry(
             entry(QStringLiteral("e10"), DateTime::local(2024, 1, 3, 12), QStringLiteral("Café tea"))));
       }},
      {"cafe t", [&] { EXPECT_FALSE(await(store.deleteJournalEntry(QStringLiteral("e6"))).has_value()); }},
      {"cafe t",
       [&] {
         // Moves e4 from 4 January to 1 March and adds words to it, so its place and its match can
         // both change in one update.
         EXPECT_FALSE(await(store.updateJournalEntry(entry(QStringLiteral("e4"), DateTime::local(2024, 3, 1),
                                                           QStringLiteral("Wages, café staff tips"))))
                          .has_value());
       }},
      {"caf", {}},  // and back
      {"ren", {}},
      {"ren", [&] { EXPECT_FALSE(await(store.deleteJournalEntry(QStringLiteral("e1"))).has_value()); }},
      {"", {}},
      {"t", {}},
  };
  for (const auto& [typed, change] : steps) {
    // Steps written with {} hold an empty function, which tests false; calling it would throw.
    if (change) change();
    // The fresh state reads the store as it is now, so the open journal must first receive the
    // notices still queued for it.
    test::deliverQueued();
    journal.setFilter(QString::fromUtf8(typed));
    EXPECT_EQ(ids(journal.entries()), freshScan(QString::fromUtf8(typed))) << typed;
  }
}

TEST_F(LedgerFilterTest, TheChartKeepsTheHeadingsOfTheAccountsFound) {
  ChartOfAccountsState chart(context, store);
  int changes = 0;
  QObject::connect(&chart, &ChartOfAccountsState::changed, [&] { ++changes; });
  // A heading stays only while an account under it is shown: "40" fits the code 4000 and leaves
  // REVENUE with Sales, "asset" fits the type and keeps both its accounts, and "zz" removes the
  // headings too.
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
  // Five texts but four signals, as setting the text already in place announces nothing.
  EXPECT_EQ(changes, 4);  // the first text was the one it had
}

}  // namespace
}  // namespace venquil
