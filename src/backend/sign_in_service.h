// Who is signed in, and the operations that change it. The app follows the
// sign-in state through subscribe(); the store asks currentUser() when it
// needs the account id of the records it writes.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace venquil::backend {

class User {
 public:
  User() = default;
  User(QString uid, std::optional<QString> email) : uid_(std::move(uid)), email_(std::move(email)) {}

  // Never empty; unique and stable per account.
  [[nodiscard]] const QString& uid() const { return uid_; }
  // None for an account that has no address.
  [[nodiscard]] const std::optional<QString>& email() const { return email_; }

  bool operator==(const User&) const = default;

 private:
  QString uid_;
  std::optional<QString> email_;
};

// Operations that fail throw BackendError with a text a user can read.
class SignInService : public QObject {
  Q_OBJECT
 public:
  using StateHandler = std::function<void(const std::optional<User>&)>;

  explicit SignInService(QObject* parent = nullptr) : QObject(parent) {}
  ~SignInService() override = default;

  // The signed-in user or none, without waiting.
  [[nodiscard]] virtual std::optional<User> currentUser() const = 0;

  // `handler` gets one value soon after this call (from the event loop, never
  // from inside it) and one more at every sign-in and sign-out, for as long
  // as `context` lives or until the connection is broken. A sign-in or
  // sign-out that happens before the first value arrives takes its place, so
  // the first value is never older than a later one.
  QMetaObject::Connection subscribe(QObject* context, StateHandler handler);

  virtual QCoro::Task<User> signInWithEmailAndPassword(QString email, QString password) = 0;
  // The new account is signed in when this completes.
  virtual QCoro::Task<User> createUserWithEmailAndPassword(QString email, QString password) = 0;
  // Completes when a reset e-mail was accepted for sending.
  virtual QCoro::Task<> sendPasswordResetEmail(QString email) = 0;
  // The tokens a Google account sign-in gave the app.
  virtual QCoro::Task<User> signInWithGoogle(QString accessToken, QString idToken) = 0;
  virtual QCoro::Task<> signOut() = 0;

 Q_SIGNALS:
  // Emitted by implementations at every sign-in and sign-out.
  void signInStateChanged(const std::optional<venquil::backend::User>& user);
};

}  // namespace venquil::backend
