#pragma once
// The start-up router's state: it follows the sign-in state and decides what
// the root page shows. A signed-in user's saved session is restored once per
// account, however often the state is asked.
#include <QObject>
#include <QPointer>
#include <optional>

#include "backend/sign_in_service.h"
#include "services/mock_db_service.h"

namespace venquil {

class AppStartupState : public QObject {
  Q_OBJECT
 public:
  enum class Phase {
    waiting,      // no sign-in state yet
    signedOut,    // the login screen
    restoring,    // the saved session is being restored
    restored,     // the main shell
    notRestored,  // the company selection for routedEmail()
    unavailable,  // the backend did not start: nothing can be signed in to
  };
  Q_ENUM(Phase)

  // Without a sign-in service (the backend failed to start) the state stays
  // unavailable. Both must outlive this state.
  AppStartupState(backend::SignInService* signIn, MockDbService* store, QObject* parent = nullptr);

  // Subscribes to the sign-in state; the first update arrives from the event loop.
  void start();

  [[nodiscard]] Phase phase() const { return phase_; }
  // The lower-cased address of the account routed last (empty when signed out).
  [[nodiscard]] const QString& routedEmail() const { return email_; }
  [[nodiscard]] const std::optional<QString>& routedUid() const { return uid_; }

  // One sign-in state update; public so tests can drive it directly.
  void onSignInState(const std::optional<backend::User>& user);

 Q_SIGNALS:
  void phaseChanged(venquil::AppStartupState::Phase phase);

 private:
  void setPhase(Phase phase);
  void onRestored(quint64 generation, bool restored);

  QPointer<backend::SignInService> signIn_;
  MockDbService* store_;
  Phase phase_;
  std::optional<QString> uid_;
  QString email_;
  // Which restore the current account waits for; an answer for an account
  // that has since signed out or changed is dropped.
  quint64 generation_ = 0;
  std::optional<bool> restoreResult_;
};

}  // namespace venquil
