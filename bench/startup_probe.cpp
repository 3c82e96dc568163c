// One start of a window, launched by startup_bench: prints the time from its
// launch to its first painted frame (as startup_bare does for a plain
// window), or the resident memory of the program
// with a large company open. Modes:
//   prepare FILE  writes the large company into FILE with a saved session
//   login FILE    the program on a data file without a session: the login screen
//   shell FILE    the program on FILE: the restored shell
//   visit FILE    the restored shell, then every area; prints resident memory
// The launch time comes from the driver in VENQUIL_LAUNCH_NS (the monotonic
// clock just before it started the process): it covers loading the
// libraries, which the process cannot see from inside.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/app_backend.h"
#include "app/app_startup.h"
#include "app/main_shell.h"
#include "app/main_shell_state.h"
#include "app/startup.h"
#include "app/venquil_accounts_app.h"
#include "first_paint.h"
#include "screens/auth/login_screen.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/chart_of_accounts_screen_state.h"
#include "screens/ledger/journal_entries_screen.h"
#include "ui/kit.h"
#include "ui/navigator.h"
#include "workspace_generator.h"

namespace {

using namespace venquil;
using bench::FirstPaint;

constexpr int kPasswordIterations = 1000;

// Turns the event loop until `done` or the time is up; the program itself
// links no test library, so neither does its measurement.
template <typename Done>
bool waitFor(Done done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}
void wait(int ms) {
  waitFor([] { return false; }, ms);
}

QCoro::Task<> prepare(QString path) {
  AppBackend backend(BackendOptions{.dataPath = path, .passwordHashIterations = kPasswordIterations});
  const QString email = QStringLiteral("owner@example.com");
  const QString password = QStringLiteral("secret12");
  co_await backend.signIn().createUserWithEmailAndPassword(email, password);
  const auto user = backend.signIn().currentUser();
  if (!user) throw std::runtime_error("the account did not sign in");
  const workspace::Workspace w = workspace::generate(1, workspace::Sizes{}, {.email = email, .uid = user->uid()});
  co_await workspace::writeDocuments(backend.documents(), w);
  MockDbService& store = backend.store();
  store.setCurrentUserEmail(email);
  store.setCurrentCompany(w.company);
  store.setCurrentStaff(w.staff.first());
  co_await store.saveSession();
}

// The failure's text, empty when the work succeeded.
QCoro::Task<QString> guarded(QCoro::Task<> task) {
  QString failure;
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  co_return failure;
}

struct Resident {
  long rssKb = 0;
  long hwmKb = 0;
};

Resident resident() {
  Resident r;
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return r;
  for (const QByteArray& line : status.readAll().split('\n')) {
    const auto kb = [&line] { return line.mid(6).trimmed().split(' ').first().toLong(); };
    if (line.startsWith("VmRSS:")) r.rssKb = kb();
    if (line.startsWith("VmHWM:")) r.hwmKb = kb();
  }
  return r;
}

MainShell* shellOf(ui::Navigator* nav) {
  QWidget* top = nav->top();
  if (auto* router = qobject_cast<AppStartup*>(top)) top = router->child();
  return qobject_cast<MainShell*>(top);
}

// Selects each area in turn and lets it paint; in the ledger, opens the
// journal list and comes back.
bool visitAll(VenquilAccountsApp& window) {
  ui::Navigator* nav = window.navigator();
  for (int area = 0; area < MainShellState::kDestinationCount; ++area) {
    MainShell* shell = shellOf(nav);
    if (shell == nullptr) return false;
    shell->state()->select(area);
    wait(200);
    if (auto* chart = qobject_cast<ChartOfAccountsScreen*>(shell->page())) {
      (void)chart->state()->_openJournal();
      if (!waitFor([&] { return qobject_cast<JournalEntriesScreen*>(nav->top()) != nullptr; }, 30000)) {
        return false;
      }
      wait(500);
      nav->pop();
      wait(200);
    }
  }
  return true;
}

int runVisit(const QString& path) {
  AppBackend backend(BackendOptions{.dataPath = path, .passwordHashIterations = kPasswordIterations});
  VenquilAccountsApp window(&backend);
  window.resize(1200, 800);
  window.show();
  if (!waitFor([&] { return shellOf(window.navigator()) != nullptr; }, 120000)) {
    std::fprintf(stderr, "the shell did not come back\n");
    return 1;
  }
  wait(500);
  const Resident loaded = resident();
  if (!visitAll(window)) {
    std::fprintf(stderr, "an area did not open\n");
    return 1;
  }
  const Resident visited = resident();
  const MockDbService& store = backend.store();
  const QString company = store.currentCompany() ? store.currentCompany()->id() : QString();
  std::printf("invoices %lld journal_entries %lld\n",
              static_cast<long long>(store.getInvoicesForCompany(company).size()),
              static_cast<long long>(store.getJournalEntriesForCompany(company).size()));
  std::printf("loaded_rss_kb %ld loaded_hwm_kb %ld visited_rss_kb %ld visited_hwm_kb %ld\n", loaded.rssKb, loaded.hwmKb,
              visited.rssKb, visited.hwmKb);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  useOneHeap();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  if (path.isEmpty()) {
    std::fprintf(stderr, "usage: %s prepare FILE | login FILE | shell FILE | visit FILE\n", argv[0]);
    return 2;
  }
  ui::installKit(app);
  if (mode == "prepare") {
    QString failure;
    bool done = false;
    QCoro::connect(guarded(prepare(path)), &app, [&](QString error) {
      failure = std::move(error);
      done = true;
    });
    waitFor([&] { return done; }, 3600000);
    if (!failure.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(failure));
    return failure.isEmpty() ? 0 : 1;
  }
  if (mode == "visit") return runVisit(path);
  if (mode != "login" && mode != "shell") return 2;

  // As the program starts: the backend first, then the window.
  AppBackend backend(BackendOptions{.dataPath = path, .passwordHashIterations = kPasswordIterations});
  std::unique_ptr<QObject> paint;
  if (mode == "login") {
    paint = std::make_unique<FirstPaint<LoginScreen>>(bench::printFirstFrame);
  } else {
    paint = std::make_unique<FirstPaint<MainShell>>(bench::printFirstFrame);
  }
  VenquilAccountsApp window(&backend);
  window.resize(1200, 800);
  window.show();
  return QApplication::exec();
}
