#include "app/main_shell_state.h"

#include <QPointer>
#include <exception>

#include "backend/backend_error.h"
#include "core/log.h"
#include "services/mock_db_service.h"

namespace venquil {
namespace {

QString describeError(const std::exception& error) {
  if (const auto* backend = dynamic_cast<const backend::BackendError*>(&error)) return backend->text();
  return QString::fromUtf8(error.what());
}

}  // namespace

MainShellState::MainShellState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent)
    : ScreenState(parent), context_(context), auth_(std::move(auth)), store_(store) {}

void MainShellState::select(int index) {
  if (index < 0 || index >= kDestinationCount || index == selected_) return;
  selected_ = index;
  Q_EMIT selectedIndexChanged(index);
}

QCoro::Task<> MainShellState::pushAndRebuild(Route route) {
  QPointer<MainShellState> self(this);
  auto closed = context_.push(std::move(route));
  co_await std::move(closed);
  // Gone when the pushed screen replaced the whole stack (a deleted company).
  if (!self) co_return;
  Q_EMIT rebuildRequested();
}

QCoro::Task<> MainShellState::onProfile() {
  const Route route = routes::ProfileSettings{};
  return pushAndRebuild(route);
}

QCoro::Task<> MainShellState::onCompanySettings() {
  const Route route = routes::CompanySettings{};
  return pushAndRebuild(route);
}

QCoro::Task<> MainShellState::onLogout() {
  QPointer<MainShellState> self(this);
  // The router may end this state while the sign-out runs: what is needed
  // after that is held here.
  MockDbService* store = &store_;
  AuthService auth = auth_;
  auto clear = store->clearSession();
  co_await std::move(clear);
  auto signOut = auth.signOut();
  co_await std::move(signOut);
  if (!self) co_return;
  const Route next = routes::AppStartup{};
  (void)context_.replaceAll(next);
}

QCoro::Task<> MainShellState::reportFailure(QCoro::Task<> task, QString what) {
  QPointer<MainShellState> self(this);
  QString failure;
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    failure = describeError(error);
  }
  if (failure.isEmpty()) co_return;
  const QString message = QStringLiteral("%1: %2").arg(what, failure);
  if (!self) {
    // No screen is left to say it on.
    logLine(message);
    co_return;
  }
  context_.showError(message);
}

void MainShellState::logOut() { (void)reportFailure(onLogout(), QStringLiteral("Could not log out")); }

void MainShellState::openProfile() { (void)reportFailure(onProfile(), QStringLiteral("Could not open your profile")); }

void MainShellState::openCompanySettings() {
  (void)reportFailure(onCompanySettings(), QStringLiteral("Could not open the company settings"));
}

}  // namespace venquil
