// The choice of a Google account as the sign-in screens see it: an interface
// in Qt Core only, so that the services and the screen states built on it
// link none of the browser, loopback and network code that makes the choice
// (google_sign_in.h).
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace venquil::backend::google {

// What an account choice gives the app: the two tokens the sign-in service
// signs in with. Secrets: they are never logged or shown.
struct GoogleTokens {
  QString accessToken;
  QString idToken;
  // Renews the access token; empty when Google gave none.
  QString refreshToken;
};

// The interactive choice of a Google account, behind an interface so that
// the sign-in service can be tested without a browser.
class GoogleAccountSignIn : public QObject {
  Q_OBJECT
 public:
  explicit GoogleAccountSignIn(QObject* parent = nullptr) : QObject(parent) {}
  ~GoogleAccountSignIn() override = default;

  // None when the user gave the choice up: refused consent in the browser,
  // or the app cancelled or closed the flow. Every other end without an
  // account (no client id in this build, no answer in time, an answer that
  // is not this sign-in's, a failed token exchange) throws BackendError with
  // a readable text.
  virtual QCoro::Task<std::optional<GoogleTokens>> chooseAccount() = 0;
  // Ends a choice in progress as cancelled; does nothing when none runs.
  virtual void cancel() = 0;
  // True while the app waits for the user in the browser.
  [[nodiscard]] virtual bool isWaiting() const = 0;

 Q_SIGNALS:
  void waitingChanged(bool waiting);
};

}  // namespace venquil::backend::google
