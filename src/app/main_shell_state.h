#pragma once
// What the main shell knows and does: which of the five work areas is
// selected, and the account menu's three actions.
#include <QCoro/QCoroTask>

#include "screens/screen_context.h"
#include "screens/screen_state.h"
#include "services/auth_service.h"

namespace venquil {

class MockDbService;

class MainShellState : public ScreenState {
  Q_OBJECT
 public:
  // Invoices, Clients, Products, Ledger, Settings.
  static constexpr int kDestinationCount = 5;

  // `context` and `store` must outlive this state.
  MainShellState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent = nullptr);

  [[nodiscard]] int selectedIndex() const { return selected_; }
  // An index outside 0..4 is ignored.
  void select(int index);

  // Each waits for the pushed screen to close, then asks the view to build
  // again: the profile or company may have changed.
  QCoro::Task<> onProfile();
  QCoro::Task<> onCompanySettings();
  // Clears the saved session, signs out and starts again from a fresh
  // start-up router. A failure to clear the session stops it there and is
  // thrown: the user stays logged in.
  QCoro::Task<> onLogout();

  // The menu's entries start these and do not wait; a failure becomes an
  // error notice instead of ending unseen.
  void logOut();
  void openProfile();
  void openCompanySettings();

 Q_SIGNALS:
  void selectedIndexChanged(int index);

 private:
  ScreenContext& context_;
  AuthService auth_;
  MockDbService& store_;
  int selected_ = 0;
};

}  // namespace venquil
