// A sign-in service and a preferences store in memory, for tests of what
// stands on them.
#pragma once

#include "backend/backend_error.h"
#include "backend/preferences_store.h"
#include "backend/sign_in_service.h"

#include <QMap>
#include <QStringList>

namespace venquil::test {

// Whoever the test says is signed in; the operations that would talk to an
// account service are not for these tests.
class FakeSignInService : public backend::SignInService {
 public:
  std::optional<backend::User> user;

  [[nodiscard]] std::optional<backend::User> currentUser() const override { return user; }
  QCoro::Task<backend::User> signInWithEmailAndPassword(QString, QString) override { co_return refuse(); }
  QCoro::Task<backend::User> createUserWithEmailAndPassword(QString, QString) override { co_return refuse(); }
  QCoro::Task<> sendPasswordResetEmail(QString) override {
    refuse();
    co_return;
  }
  QCoro::Task<backend::User> signInWithGoogle(QString, QString) override { co_return refuse(); }
  QCoro::Task<> signOut() override {
    user.reset();
    announceSignInState(std::nullopt);
    co_return;
  }

 private:
  static backend::User refuse() {
    throw backend::BackendError(backend::codes::kOperationNotAllowed, QStringLiteral("Not in this test."));
  }
};

// Values in a map; `failOn` makes every write of that key fail, and
// `failRemoveOn` every removal of that key.
class MemoryPreferences : public backend::PreferencesStore {
 public:
  QMap<QString, QString> values;
  QString failOn;
  QString failRemoveOn;
  int writes = 0;

  QCoro::Task<std::optional<QString>> value(QString key) override {
    if (!values.contains(key)) co_return std::nullopt;
    co_return values.value(key);
  }
  QCoro::Task<> setValue(QString key, QString value) override {
    ++writes;
    if (key == failOn)
      throw backend::BackendError(backend::codes::kResourceExhausted, QStringLiteral("The disk is full."));
    values.insert(key, value);
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    if (key == failRemoveOn)
      throw backend::BackendError(backend::codes::kResourceExhausted, QStringLiteral("The disk is full."));
    values.remove(key);
    co_return;
  }
};

}  // namespace venquil::test
