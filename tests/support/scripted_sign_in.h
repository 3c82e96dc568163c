// A sign-in service whose answers the test writes: it records each call,
// signs in or refuses as told, and can hold its answers until the test
// releases them, to look at a screen while a call is running.
#pragma once

#include "backend/backend_error.h"
#include "backend/google/account_choice.h"
#include "backend/sign_in_service.h"

#include <QCoro/QCoroSignal>
#include <QStringList>

namespace venquil::test {

class ScriptedSignInService : public backend::SignInService {
  Q_OBJECT
 public:
  // "signIn ann@example.com| pw", "register ...", "reset ...", "google <access>".
  QStringList calls;
  // The user an operation signs in; none refuses it.
  std::optional<backend::User> answer;
  bool refuseReset = false;
  // When set, what a refused operation throws instead of its usual refusal.
  std::optional<backend::BackendError> refusal;
  // While set, answers wait for release().
  bool hold = false;

  void release() { Q_EMIT released(); }

  [[nodiscard]] std::optional<backend::User> currentUser() const override { return user_; }

  QCoro::Task<backend::User> signInWithEmailAndPassword(QString email, QString password) override {
    calls << QStringLiteral("signIn %1|%2").arg(email, password);
    auto task = signIn();
    backend::User user = co_await std::move(task);
    co_return user;
  }
  QCoro::Task<backend::User> createUserWithEmailAndPassword(QString email, QString password) override {
    calls << QStringLiteral("register %1|%2").arg(email, password);
    auto task = signIn();
    backend::User user = co_await std::move(task);
    co_return user;
  }
  QCoro::Task<> sendPasswordResetEmail(QString email) override {
    calls << QStringLiteral("reset %1|").arg(email);
    if (hold) {
      auto released = waitForRelease();
      co_await std::move(released);
    }
    if (refuseReset) {
      if (refusal) throw *refusal;
      throw backend::BackendError(backend::codes::kInvalidEmail, QStringLiteral("Bad address."));
    }
  }
  QCoro::Task<backend::User> signInWithGoogle(QString accessToken, QString) override {
    calls << QStringLiteral("google ") + accessToken;
    auto task = signIn();
    backend::User user = co_await std::move(task);
    co_return user;
  }
  QCoro::Task<> signOut() override {
    user_.reset();
    announceSignInState(std::nullopt);
    co_return;
  }

  // Changes who is signed in, as another window or the router's tests need.
  void setUser(std::optional<backend::User> user) {
    user_ = std::move(user);
    announceSignInState(user_);
  }

 Q_SIGNALS:
  void released();

 private:
  QCoro::Task<backend::User> signIn() {
    if (hold) {
      auto released = waitForRelease();
      co_await std::move(released);
    }
    if (!answer && refusal) throw *refusal;
    if (!answer) throw backend::BackendError(backend::codes::kInvalidCredential, QStringLiteral("Wrong password."));
    // A local: g++ 12 releases a data member named in co_return once too often.
    backend::User user = *answer;
    setUser(user);
    co_return user;
  }

  QCoro::Task<> waitForRelease() {
    auto signal = qCoro(this, &ScriptedSignInService::released);
    co_await signal;
  }

  std::optional<backend::User> user_;
};

// A Google account choice that answers at once: the tokens, or none as if
// the user closed the browser.
class ScriptedGoogle : public backend::google::GoogleAccountSignIn {
  Q_OBJECT
 public:
  std::optional<backend::google::GoogleTokens> tokens;
  QCoro::Task<std::optional<backend::google::GoogleTokens>> chooseAccount() override { co_return tokens; }
  void cancel() override {}
  [[nodiscard]] bool isWaiting() const override { return false; }
};

}  // namespace venquil::test
