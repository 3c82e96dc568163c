// One HTTP exchange with a deadline, and the backoff between tries, for the
// Firebase REST clients. What to retry is the caller's to decide: the sign-in
// endpoints and the database word their refusals differently.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace venquil::backend::firebase {

struct RetryPolicy {
  int attempts = 5;  // tries in all, the first one included
  std::chrono::milliseconds firstDelay{500};
  std::chrono::milliseconds maxDelay{16'000};

  // Before try `attempt` (2 for the first retry): doubling from firstDelay,
  // capped, then spread over 50-150 % so clients that failed together do
  // not come back together.
  [[nodiscard]] std::chrono::milliseconds delayBefore(int attempt) const;
};

struct HttpOptions {
  // The whole exchange, connection included; a server that has not answered
  // by then is given up on.
  std::chrono::milliseconds timeout{30'000};
  RetryPolicy retry;
};

struct HttpRequest {
  QByteArray method = "POST";
  QUrl url;
  QByteArray contentType = "application/json";
  QByteArray body;
  QByteArray bearer;  // empty: no Authorization header
  // An answer whose body grows past this is cut off and given up on: a
  // server that never ends its body must not fill the memory.
  qint64 maxBodyBytes = 16 * 1024 * 1024;
};

struct HttpReply {
  enum class Transport { ok, timedOut, failed, tooLarge };
  Transport transport = Transport::ok;
  QString transportError;  // Qt's words, for `failed`; ours for `tooLarge`
  int status = 0;          // the HTTP status when transport is ok
  QByteArray body;

  [[nodiscard]] bool reached() const { return transport == Transport::ok; }
  [[nodiscard]] bool succeeded() const { return reached() && status >= 200 && status < 300; }
};

// Never throws for what the network does: a timeout, a refused or dropped
// connection and every HTTP status come back in the reply. `network` must
// outlive the call.
QCoro::Task<HttpReply> exchange(QNetworkAccessManager& network, HttpRequest request, std::chrono::milliseconds timeout);

// Waits before a retry.
QCoro::Task<> pause(std::chrono::milliseconds delay);

// A server's address for the emulators and tests ("127.0.0.1:9099"): plain
// HTTP on that host.
QUrl origin(const QString& hostAndPort, const QString& productionOrigin);

}  // namespace venquil::backend::firebase
