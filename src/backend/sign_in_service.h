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

// What an account without an address is known by, lower-case: its
// companies are owned under it, so whoever names the account (the router,
// the sign-in screens) must use this one text.
inline constexpr QStringView kNoEmailAccount = u"google_user";
// The account's address lower-cased, or kNoEmailAccount.
[[nodiscard]] QString accountEmail(const User& user);

// Operations that fail throw BackendError with a text a user can read.
class SignInService : public QObject {
  Q_OBJECT
 public:
  using StateHandler = std::function<void(const std::optional<User>&)>;

  explicit SignInService(QObject* parent = nullptr) : QObject(parent) {}
  ~SignInService() override = default;

  // The signed-in user or none, without waiting.
  [[nodiscard]] virtual std::optional<User> currentUser() const = 0;

  // `handler` gets the state of this moment soon after the call, then every
  // later sign-in and sign-out in order, for as long as `context` lives or
  // until the connection is broken. Every value comes from the event loop,
  // never from inside this call or the one that signed in or out.
  QMetaObject::Connection subscribe(QObject* context, StateHandler handler);

  virtual QCoro::Task<User> signInWithEmailAndPassword(QString email, QString password) = 0;
  // The new account is signed in when this completes.
  virtual QCoro::Task<User> createUserWithEmailAndPassword(QString email, QString password) = 0;
  // Completes when a reset e-mail was accepted for sending.
  virtual QCoro::Task<> sendPasswordResetEmail(QString email) = 0;
  // The tokens a Google account sign-in gave the app.
  virtual QCoro::Task<User> signInWithGoogle(QString accessToken, QString idToken) = 0;
  virtual QCoro::Task<> signOut() = 0;

  // Set by the last sign-in that succeeded without being stored (a full
  // disk): the words that tell the user it will not be remembered.
  [[nodiscard]] virtual std::optional<QString> sessionNotice() const { return std::nullopt; }

 Q_SIGNALS:
  // Every sign-in and sign-out, from the event loop. Only this class emits
  // it: a subscriber that signs in again from its handler would otherwise
  // run inside the call that changed the state and see itself half done.
  void signInStateChanged(const std::optional<venquil::backend::User>& user, QPrivateSignal);

 protected:
  // Implementations call this at every sign-in and sign-out, after
  // currentUser() has changed.
  void announceSignInState(std::optional<User> user);

 private:
  // Counts the changes announced and delivered, so a subscriber does not
  // hear of a change older than the state it was first given.
  quint64 announced_ = 0;
  quint64 delivering_ = 0;
};

}  // namespace venquil::backend
