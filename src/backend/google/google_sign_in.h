// Google account sign-in for an installed desktop app (RFC 8252): the user
// chooses an account in the system browser, Google redirects the browser to a
// listener on 127.0.0.1, and the code it carries is exchanged for tokens,
// bound to this process by PKCE (RFC 7636) and a state value, and the id
// token to this sign-in by a nonce.
#pragma once

#include "backend/google/account_choice.h"
#include "backend/google/browser_opener.h"
#include "backend/google/id_token_claims.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>

namespace venquil::backend::google {

class LoopbackFlow;

inline constexpr std::chrono::milliseconds kDefaultChoiceTimeout = std::chrono::minutes(5);
inline constexpr std::chrono::milliseconds kTokenRequestTimeout = std::chrono::seconds(30);

// How much the loopback listener lets whoever reaches its port hold.
struct RedirectListenerLimits {
  // Browsers open two or three connections at most; the rest are strangers.
  int maxConnections = 16;
  // A browser sends its request at once; whoever has not sent a whole request
  // by then is dropped, so a slow sender cannot hold a connection either.
  std::chrono::milliseconds requestDeadline = std::chrono::seconds(5);
};

struct GoogleSignInOptions {
  // Empty: every choice fails without opening the browser.
  QString clientId;
  // Sent to the token endpoint only when not empty.
  QString clientSecret;
  QUrl authorizationEndpoint;
  QUrl tokenEndpoint;
  // Space-separated; empty asks for the account's identity and address.
  QString scopes;
  // How long the app waits for the browser to come back.
  std::chrono::milliseconds timeout = kDefaultChoiceTimeout;
  RedirectListenerLimits listener;

  // The values fixed when the program was built.
  static GoogleSignInOptions fromBuildSettings();
};

// The audiences whose Google id tokens the sign-in service should accept:
// the app's client id and the server client id of the build, where set.
QStringList googleAudiencesFromBuildSettings();

// The loopback flow. One choice at a time: a new one cancels the one before.
class LoopbackGoogleSignIn : public GoogleAccountSignIn {
  Q_OBJECT
 public:
  // `browser` must outlive this object. The endpoints must be https, except
  // on the loopback address, where tests play Google's part.
  LoopbackGoogleSignIn(GoogleSignInOptions options, BrowserOpener& browser, QObject* parent = nullptr);
  // A choice still waiting ends as cancelled.
  ~LoopbackGoogleSignIn() override;

  QCoro::Task<std::optional<GoogleTokens>> chooseAccount() override;
  void cancel() override;
  [[nodiscard]] bool isWaiting() const override { return !flow_.isNull(); }

  [[nodiscard]] bool isConfigured() const { return !options_.clientId.isEmpty(); }

  // The scopes asked for unless the options name others: the account's
  // identity and its address, nothing more.
  static QString scopes();

 private:
  void setFlow(LoopbackFlow* flow);

  GoogleSignInOptions options_;
  BrowserOpener& browser_;
  QPointer<LoopbackFlow> flow_;
};

}  // namespace venquil::backend::google
