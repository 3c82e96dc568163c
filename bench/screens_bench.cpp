// The create-company authorisation with many owner and admin profiles: the
// PIN checks (a full PBKDF2 each) run on a worker, so the window's event loop
// keeps turning. Reports the wall time of the step and the longest gap
// between two turns of the event loop meanwhile. Then the company list with
// many companies, from the screen's making to its first picture. Last, adding
// a staff member (the acting admin's PIN checked, the new one hashed, both
// on a worker) with the same gap measured, and the staff page with many
// members to its first picture.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "core/pin_hash.h"
#include "screens/company/company_selection_screen.h"
#include "screens/staff/staff_management_screen.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "ui/kit.h"

namespace {

using namespace venquil;

void BM_AuthorizationWithManyProfiles(benchmark::State& state) {
  test::ensureApplication();
  const int profiles = static_cast<int>(state.range(0));
  test::StoreOverFakes<> fakes;
  MockDbService& store = fakes.store;
  backend::SignInService& signIn = fakes.signIn;
  const QString owner = QStringLiteral("ann@example.com");
  const Company company = test::await(store.createCompany(QStringLiteral("Acme"), owner));
  for (int i = 0; i < profiles; ++i) {
    test::await(store.addStaff(Staff({.id = QStringLiteral("s%1").arg(i),
                                      .companyId = company.id(),
                                      .name = QStringLiteral("Owner %1").arg(i),
                                      .role = i % 2 ? QStringLiteral("admin") : QStringLiteral("owner"),
                                      .pin = QStringLiteral("%1").arg(1000 + i)})));
  }
  test::RecordingContext context;
  CompanySelectionState screen(context, AuthService(signIn, nullptr), store, owner);
  test::await(screen._loadCompanies());

  double longestGapMs = 0;
  for (auto _ : state) {
    CreateCompanyState* dialog = screen._createCompany();
    // No profile has this PIN: every one is checked.
    dialog->authorizationPin()->setText(QStringLiteral("0000"));
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
      sinceTick.restart();
    });
    ticker.start();
    test::await(dialog->next());
    ticker.stop();
    benchmark::DoNotOptimize(dialog->step());
    dialog->close();
  }
  state.counters["longest_event_loop_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_AuthorizationWithManyProfiles)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CompanyListFirstPicture(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  test::StoreOverFakes<> fakes;
  MockDbService& store = fakes.store;
  backend::SignInService& signIn = fakes.signIn;
  const QString owner = QStringLiteral("ann@example.com");
  for (int i = 0; i < count; ++i)
    test::await(store.createCompany(QStringLiteral("Company %1").arg(i), owner));
  test::RecordingContext context;
  for (auto _ : state) {
    // The companies are in memory: the list shows without a wait.
    CompanySelectionScreen screen(context, AuthService(signIn, nullptr), store, owner);
    screen.resize(900, 700);
    benchmark::DoNotOptimize(screen.grab());
  }
}
BENCHMARK(BM_CompanyListFirstPicture)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AddStaffMember(benchmark::State& state) {
  test::ensureApplication();
  test::StoreOverFakes<> fakes;
  MockDbService& store = fakes.store;
  store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
  const Company company = test::await(store.createCompany(QStringLiteral("Acme"), QStringLiteral("ann@example.com")));
  store.setCurrentCompany(company);
  const Staff owner = test::await(store.addStaff(Staff({.id = QStringLiteral("s1"),
                                                        .companyId = company.id(),
                                                        .name = QStringLiteral("Ann"),
                                                        .role = QStringLiteral("owner"),
                                                        .pin = QStringLiteral("2468")})));
  store.setCurrentStaff(owner);
  test::RecordingContext context;
  StaffManagementState screen(context, store);

  double longestGapMs = 0;
  for (auto _ : state) {
    AddStaffState* dialog = screen._showAddStaffDialog();
    dialog->adminPin()->setText(QStringLiteral("2468"));
    dialog->name()->setText(QStringLiteral("Bo"));
    dialog->pin()->setText(QStringLiteral("1357"));
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
      sinceTick.restart();
    });
    ticker.start();
    test::await(dialog->_add());
    ticker.stop();
    benchmark::DoNotOptimize(dialog->isClosed());
  }
  state.counters["longest_event_loop_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_AddStaffMember)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StaffPageFirstPicture(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  test::StoreOverFakes<> fakes;
  MockDbService& store = fakes.store;
  store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
  const Company company({.id = QStringLiteral("c1"), .name = QStringLiteral("Acme")});
  store.setCurrentCompany(company);
  // A stored hash is kept as it is: the members cost no key derivation here.
  const QString pin = hashPin(QStringLiteral("1357"), 1000);
  for (int i = 0; i < count; ++i) {
    test::await(store.addStaff(Staff({.id = QString::number(i),
                                      .companyId = company.id(),
                                      .name = QStringLiteral("Member %1").arg(i),
                                      .role = i == 0 ? QStringLiteral("owner") : QStringLiteral("Staff"),
                                      .pin = pin})));
  }
  store.setCurrentStaff(store.allStaff().first());
  test::RecordingContext context;
  for (auto _ : state) {
    StaffManagementScreen screen(context, store);
    screen.resize(900, 700);
    benchmark::DoNotOptimize(screen.grab());
  }
}
BENCHMARK(BM_StaffPageFirstPicture)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
