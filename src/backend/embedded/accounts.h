// Accounts of the embedded backend: e-mail and password, and Google identities
// linked to them. The signed-in account is remembered in the file.
#pragma once

#include "backend/sign_in_service.h"

#include <QSet>
#include <QStringList>
#include <optional>

namespace venquil::backend::embedded {

class Engine;
struct Options;
struct GoogleIdClaims;
class Connection;

class EmbeddedSignInService : public SignInService {
 public:
  // Reads the account that was signed in when the program last ended.
  EmbeddedSignInService(Engine& engine, const Options& options);

  [[nodiscard]] std::optional<User> currentUser() const override { return user_; }
  [[nodiscard]] std::optional<QString> sessionNotice() const override { return sessionNotice_; }
  QCoro::Task<User> signInWithEmailAndPassword(QString email, QString password) override;
  QCoro::Task<User> createUserWithEmailAndPassword(QString email, QString password) override;
  QCoro::Task<> sendPasswordResetEmail(QString email) override;
  QCoro::Task<User> signInWithGoogle(QString accessToken, QString idToken) override;
  QCoro::Task<> signOut() override;

 private:
  static User linkGoogleAccount(Connection& c, const GoogleIdClaims& claims, const QSet<QString>& passwordProven);
  void signedIn(const User& user);

  Engine& engine_;
  int iterations_;
  QStringList audiences_;
  std::optional<User> user_;
  std::optional<QString> sessionNotice_;
  // Accounts whose password was given in this run: only these may be linked
  // to a Google identity.
  QSet<QString> passwordProven_;
};

}  // namespace venquil::backend::embedded
