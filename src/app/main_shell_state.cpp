#include "app/main_shell_state.h"

#include <QPointer>
#include <exception>

#include "backend/backend_error.h"
#include "services/mock_db_service.h"

namespace venquil {
MainShellState::MainShellState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent)
    : ScreenState(context, parent), context_(context), auth_(std::move(auth)), store_(store) {}

void MainShellState::select(int index) {
  if (index < 0 || index >= kDestinationCount || index == selected_) return;
  selected_ = index;
  Q_EMIT selectedIndexChanged(index);
}

QCoro::Task<> MainShellState::onProfile() {
  // The avatar and the pages follow what the pushed page saves through the
  // workspace's notices: nothing is rebuilt when it closes.
  auto closed = context_.push(routes::ProfileSettings{});
  co_await std::move(closed);
}

QCoro::Task<> MainShellState::onCompanySettings() {
  auto closed = context_.push(routes::CompanySettings{});
  co_await std::move(closed);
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
  coro::detach(context_.replaceAll(next));
}

void MainShellState::logOut() {
  launch([this] { return attempt([this] { return onLogout(); }, QStringLiteral("Could not log out: ")); });
}

void MainShellState::openProfile() {
  launch([this] { return attempt([this] { return onProfile(); }, QStringLiteral("Could not open your profile: ")); });
}

void MainShellState::openCompanySettings() {
  launch([this] {
    return attempt([this] { return onCompanySettings(); }, QStringLiteral("Could not open the company settings: "));
  });
}

}  // namespace venquil
