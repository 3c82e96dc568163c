// The window on years of books: a company with 10,000 invoices and 100,000
// journal entries comes back at start-up and every area opens, scrolls and
// closes while the event loop keeps turning. No step is
// held to a time: only a stall long enough for the user to see the window
// freeze fails it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>

#include "app/app_backend.h"
#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/chart_of_accounts_screen_state.h"
#include "screens/ledger/journal_entries_screen.h"
#include "support/async.h"
#include "support/event_loop_checker.h"
#include "support/window_driver.h"
#include "workspace_generator.h"

namespace venquil {
namespace {

using test::shown;

// The full company of years of books (it takes seconds to write).
constexpr workspace::Sizes kSizes{};
// Long enough to pass on a loaded machine, short enough that a window that
// freezes while it reads or paints the whole company does not.
constexpr qint64 kStallMs = 1'000;

// Writes the company as its owner would have left it: signed in, with the
// company and the owner's profile chosen, so that the next start restores it.
QCoro::Task<> writeCompanyWithSession(QString path) {
  AppBackend backend(BackendOptions{.dataPath = path, .passwordHashIterations = 1000});
  const QString email = QStringLiteral("owner@example.com");
  const QString password = QStringLiteral("secret12");
  co_await backend.signIn().createUserWithEmailAndPassword(email, password);
  const auto user = backend.signIn().currentUser();
  if (!user) throw std::runtime_error("the owner did not sign in");
  const workspace::Workspace w = workspace::generate(5, kSizes, {.email = email, .uid = user->uid()});
  co_await workspace::writeDocuments(backend.documents(), w);
  MockDbService& store = backend.store();
  store.setCurrentUserEmail(email);
  store.setCurrentCompany(w.company);
  store.setCurrentStaff(w.staff.first());
  co_await store.saveSession();
}

// Runs `step` (which turns the loop itself while it waits) and fails the test
// when the loop stood still for longer than kStallMs meanwhile.
void expectLoopTurns(const char* name, const std::function<void()>& step) {
  test::EventLoopChecker checker;
  step();
  QTest::qWait(50);
  EXPECT_GT(checker.turns(), 0) << name;
  EXPECT_LT(checker.longestGapMs(), kStallMs) << name << ": the event loop stood still";
  // Not a budget: the figure for whoever measures by hand.
  std::printf("[  pause   ] %s: longest %lld ms\n", name, static_cast<long long>(checker.longestGapMs()));
}

// The view of the page with the most rows: the area's list.
QAbstractItemView* mainList(QWidget* page) {
  QAbstractItemView* best = nullptr;
  for (QAbstractItemView* view : page->findChildren<QAbstractItemView*>()) {
    if (!view->isVisible() || view->model() == nullptr) continue;
    if (best == nullptr || view->model()->rowCount() > best->model()->rowCount()) best = view;
  }
  return best;
}

// Pages down the list and back to its top, painting each step.
void scrollThrough(QAbstractItemView* view) {
  QScrollBar* bar = view->verticalScrollBar();
  for (int i = 0; i < 20; ++i) {
    bar->setValue(bar->value() + bar->pageStep());
    view->viewport()->repaint();
    QCoreApplication::processEvents();
  }
  bar->setValue(bar->maximum());
  QTest::qWait(20);
  bar->setValue(0);
  QTest::qWait(20);
}

TEST(LargeCompanyWindow, EveryAreaOpensAndScrollsWhileTheEventLoopKeepsTurning) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  test::await(writeCompanyWithSession(dir.filePath(QStringLiteral("data.sqlite"))));

  std::unique_ptr<test::AppRun> app;
  expectLoopTurns("restoring the shell", [&] {
    app = std::make_unique<test::AppRun>(dir);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app->nav()) != nullptr; }, 60000));
  });
  MainShell* shell = shown<MainShell>(app->nav());
  ASSERT_NE(shell, nullptr);
  const QString companyId = app->backend.store().currentCompany()->id();
  // The shell shows first; the company's records arrive behind it.
  expectLoopTurns("the records arriving behind the shell", [&] {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return app->backend.store().getJournalEntriesForCompany(companyId).size() == kSizes.journalEntries &&
                 app->backend.store().workspace().loadingCompanyId().isEmpty();
        },
        60000));
    QTest::qWait(200);
  });

  const char* areas[] = {"Invoices", "Clients", "Products", "Ledger", "Settings"};
  for (int area = 0; area < MainShellState::kDestinationCount; ++area) {
    SCOPED_TRACE(areas[area]);
    expectLoopTurns(areas[area], [&] {
      shell->state()->select(area);
      QTest::qWait(100);
    });
    ASSERT_NE(shell->page(), nullptr);
    if (QAbstractItemView* list = mainList(shell->page())) {
      expectLoopTurns("scrolling", [&] { scrollThrough(list); });
    }
    if (auto* chart = qobject_cast<ChartOfAccountsScreen*>(shell->page())) {
      expectLoopTurns("the journal", [&] {
        (void)chart->state()->_openJournal();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return qobject_cast<JournalEntriesScreen*>(app->nav()->top()) != nullptr; }, 30000));
        QTest::qWait(100);
      });
      auto* journal = qobject_cast<JournalEntriesScreen*>(app->nav()->top());
      ASSERT_NE(journal, nullptr);
      EXPECT_GT(journal->list()->model()->rowCount(), 0);
      expectLoopTurns("scrolling the journal", [&] { scrollThrough(journal->list()); });
      expectLoopTurns("leaving the journal", [&] {
        app->nav()->pop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app->nav()) != nullptr; }, 10000));
        QTest::qWait(100);
      });
    }
  }
}

}  // namespace
}  // namespace venquil
