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
    Q_EMIT signInStateChanged(std::nullopt);
    co_return;
  }

 private:
  static backend::User refuse() {
    throw backend::BackendError(backend::codes::kOperationNotAllowed, QStringLiteral("Not in this test."));
  }
};

// Values in a map, kept as texts so tests read and seed them as such; `failOn`
// makes every write of that key fail, and `failRemoveOn` every removal of that
// key. The byte operations go through the text ones, so a test that slows or
// breaks `value` or `setValue` reaches every caller.
class MemoryPreferences : public backend::PreferencesStore {
 public:
  QMap<QString, QString> values;
  QString failOn;
  QString failRemoveOn;
  int writes = 0;

  virtual QCoro::Task<std::optional<QString>> value(QString key) {
    if (!values.contains(key)) co_return std::nullopt;
    co_return values.value(key);
  }
  virtual QCoro::Task<> setValue(QString key, QString value) {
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

  QCoro::Task<std::optional<QByteArray>> bytes(QString key) final {
    auto read = value(key);
    const std::optional<QString> text = co_await std::move(read);
    if (!text) co_return std::nullopt;
    co_return text->toUtf8();
  }
  QCoro::Task<> setBytes(QString key, QByteArray value) final {
    QString text = QString::fromUtf8(value);
    auto write = setValue(key, text);
    co_await std::move(write);
  }
};

}  // namespace venquil::test
