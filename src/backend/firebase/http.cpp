/*
 * Sends one HTTP request through Qt and turns its outcome into an HttpReply, as a coroutine that
 * waits for the reply's finished signal. Besides the reply's own end, the deadline timer or a body
 * over the limit can end the wait: each sets a flag and aborts the reply, which finishes it. The
 * flags are read before the reply's status and body. The retry delay and the pause that sleeps
 * stand apart, as exchange makes a single try.
 */
#include "backend/firebase/http.h"

#include "backend/reply_length.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace venquil::backend::firebase {

// With the defaults, try 2 has a base of 500 ms and try 5 one of 500 << 3 = 4,000 ms. The clamp
// keeps the shift in range, and a try below 2 gets firstDelay. The spread comes after the cap, so
// a base of 16,000 ms can become nearly 24,000 ms.
std::chrono::milliseconds RetryPolicy::delayBefore(int attempt) const {
  const int doublings = std::clamp(attempt - 2, 0, 20);
  const auto base = std::min<long long>(maxDelay.count(), firstDelay.count() << doublings);
  const double spread = 0.5 + QRandomGenerator::global()->generateDouble();
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(base) * spread));
}

QCoro::Task<HttpReply> exchange(QNetworkAccessManager& network, HttpRequest request,
                                std::chrono::milliseconds timeout) {
  QNetworkRequest r(request.url);
  if (!request.body.isEmpty() || request.method != "GET") {
    r.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
  }
  if (!request.bearer.isEmpty()) r.setRawHeader("Authorization", "Bearer " + request.bearer);
  // A token sent to one host must never follow a redirect to another.
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

  QPointer<QNetworkReply> reply = network.sendCustomRequest(r, request.method, request.body);
  // Owned here whatever happens to the manager's children.
  const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(),
                                                                       [](QNetworkReply* p) { p->deleteLater(); });
  // Shared with the lambdas, which stay connected until the reply is really deleted and so may
  // outlive this coroutine's frame.
  auto timedOut = std::make_shared<bool>(false);
  auto tooLarge = std::make_shared<bool>(false);
  const qint64 maxBody = request.maxBodyBytes;
  const auto overLimit = [reply, tooLarge, maxBody](qint64 size) {
    if (size <= maxBody || *tooLarge || !reply) return;
    *tooLarge = true;
    reply->abort();
  };
  // A declared length over the limit is refused before a byte of the body.
  QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), [reply, overLimit] {
    if (!reply) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) overLimit(length.toLongLong());
  });
  // Counts what really arrives, for answers that declare no length or a wrong one.
  QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                   [overLimit](qint64 received, qint64) { overLimit(received); });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, reply.data(), [reply, timedOut] {
    *timedOut = true;
    if (reply) reply->abort();
  });
  deadline.start(timeout);
  // A reply that has already finished does not emit the signal again, so waiting for it would
  // never end.
  if (!reply->isFinished()) {
    auto finished = qCoro(reply.data(), &QNetworkReply::finished);
    co_await std::move(finished);
  }
  deadline.stop();

  HttpReply answer;
  // These two checks have to come first. An aborted reply carries OperationCanceledError, which is
  // not among the errors tested below, so with a status already in, a partial body would pass for
  // a whole answer.
  if (*tooLarge) {
    answer.transport = HttpReply::Transport::tooLarge;
    answer.transportError = QStringLiteral("the answer is larger than %1 MB")
                                .arg(QString::number(static_cast<double>(maxBody) / (1 << 20), 'g', 3));
    co_return answer;
  }
  if (*timedOut) {
    answer.transport = HttpReply::Transport::timedOut;
    co_return answer;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  answer.body = reply->readAll();
  // An error after a complete status line is an HTTP error the body words;
  // without one, or with a body cut short, the connection failed.
  const QNetworkReply::NetworkError error = reply->error();
  const bool cutShort = error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::ProtocolFailure ||
                        error == QNetworkReply::UnknownNetworkError;
  const bool lengthShort = error == QNetworkReply::NoError && bodyCutShort(*reply, answer.body.size());
  if (!status.isValid() || cutShort || lengthShort) {
    answer.transport = HttpReply::Transport::failed;
    answer.transportError =
        lengthShort ? QStringLiteral("the connection closed before the whole answer came") : reply->errorString();
    answer.body.clear();
    co_return answer;
  }
  answer.status = status.toInt();
  co_return answer;
}

QCoro::Task<> pause(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) co_return;
  auto wait = QCoro::sleepFor(delay);
  co_await std::move(wait);
}

QUrl origin(const QString& hostAndPort, const QString& productionOrigin) {
  if (hostAndPort.isEmpty()) return QUrl(productionOrigin);
  return QUrl(QStringLiteral("http://") + hostAndPort);
}

}  // namespace venquil::backend::firebase
