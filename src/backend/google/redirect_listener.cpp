#include "backend/google/redirect_listener.h"

#include "backend/backend_error.h"
#include "backend/google/redirect_request.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace venquil::backend::google {
namespace {

// After the system ran out of file handles, the next try waits this long
// rather than asking again at once.
constexpr std::chrono::milliseconds kAcceptRetryDelay(100);

QByteArray pageHtml(const RedirectPage& page) {
  const QString html = QStringLiteral(
                           "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<title>Venquil Accounts</title></head>\n"
                           "<body style=\"font-family: sans-serif; max-width: 32em; margin: 4em auto;\">\n"
                           "<h1>%1</h1>\n<p>%2</p>\n</body></html>\n")
                           .arg(page.heading.toHtmlEscaped(), page.message.toHtmlEscaped());
  return html.toUtf8();
}

RedirectPage plainPage(const char* status, const QString& heading) {
  return RedirectPage{.status = status, .heading = heading, .message = RedirectListener::returnToApp()};
}

}  // namespace

RedirectListener::RedirectListener(RedirectListenerLimits limits, Handler handler)
    : limits_(limits), handler_(std::move(handler)) {
  connect(&server_, &QTcpServer::newConnection, this, [this] { acceptConnections(); });
  // At the system's limit of open files QTcpServer stops accepting for good;
  // freeing a handle of our own and trying again later keeps the real
  // redirect able to connect.
  connect(&server_, &QTcpServer::acceptError, this, [this] {
    drop(leastLikelyBrowser());
    QTimer::singleShot(kAcceptRetryDelay, this, [this] { retryAccepting(); });
  });
}

RedirectListener::~RedirectListener() {
  server_.close();
  const auto waiting = std::exchange(waiting_, {});
  for (const QPointer<QTcpSocket>& socket : waiting)
    drop(socket);
  // A page written just before the flow ended must still reach the browser:
  // those sockets leave with a life of their own and end when it is sent or
  // their deadline passes.
  const auto closing = std::exchange(closing_, {});
  for (const QPointer<QTcpSocket>& socket : closing) {
    if (!socket) continue;
    disconnect(socket, nullptr, this, nullptr);
    socket->setParent(QCoreApplication::instance());
  }
}

QString RedirectListener::returnToApp() {
  return QStringLiteral("You can close this tab and return to Venquil Accounts.");
}

// The IPv4 loopback address only: no other machine can reach the redirect,
// and RFC 8252 prefers the literal address to "localhost".
void RedirectListener::listen() {
  if (!server_.listen(QHostAddress::LocalHost, 0)) {
    throw BackendError(
        codes::kUnavailable,
        QStringLiteral("Could not prepare Google sign-in on this computer (%1).").arg(server_.errorString()));
  }
  port_ = server_.serverPort();
}

void RedirectListener::close() {
  closed_ = true;
  server_.close();
}

void RedirectListener::retryAccepting() {
  if (!closed_ && server_.isListening()) server_.resumeAccepting();
}

void RedirectListener::acceptConnections() {
  const auto gone = [](const QPointer<QTcpSocket>& s) { return s.isNull(); };
  waiting_.removeIf(gone);
  closing_.removeIf(gone);
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    bool room = true;
    while (waiting_.size() + closing_.size() >= std::max(limits_.maxConnections, 1)) {
      QTcpSocket* victim = leastLikelyBrowser();
      if (victim == nullptr) {
        room = false;
        break;
      }
      drop(victim);
    }
    if (!room) {
      // Every place holds a request under way: the newcomer waits its turn
      // outside, as a browser that retries.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    waiting_.append(socket);
    // Qt stops reading from the system once this much is buffered, so a
    // sender without an end cannot fill the memory.
    socket->setReadBufferSize(kMaxRedirectRequestBytes + 1);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    // Tied to the socket, not to this object: an answered socket that
    // outlives the listener still ends in time.
    QTimer::singleShot(limits_.requestDeadline, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

// The browser sends its whole request at once, so a connection that has not
// even finished its request line is the likeliest stranger: the oldest such
// goes first, then an answered one still sending its page. One whose request
// line came is never let go for a newcomer: it may be the redirect itself,
// its headers on their way.
QTcpSocket* RedirectListener::leastLikelyBrowser() {
  const QList<QPointer<QTcpSocket>> waiting = waiting_;
  for (const QPointer<QTcpSocket>& socket : waiting) {
    // What the system holds for it is read first (and answered, if whole).
    if (socket && socket->bytesAvailable() == 0) socket->waitForReadyRead(0);
    if (!socket || !waiting_.contains(socket)) continue;
    if (!socket->peek(kMaxRedirectRequestBytes + 1).contains('\n')) return socket;
  }
  closing_.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull(); });
  return closing_.isEmpty() ? nullptr : closing_.constFirst().data();
}

void RedirectListener::readRequest(QTcpSocket* socket) {
  if (!waiting_.contains(socket)) return;
  const RedirectRequest request = parseRedirectRequest(socket->peek(kMaxRedirectRequestBytes + 1));
  switch (request.kind) {
    case RedirectRequest::Kind::incomplete:
      return;  // more to come
    case RedirectRequest::Kind::tooLarge:
      respond(socket, plainPage("431 Request Header Fields Too Large", QStringLiteral("Request too large")));
      return;
    case RedirectRequest::Kind::badRequest:
      respond(socket, plainPage("400 Bad Request", QStringLiteral("Bad request")));
      return;
    case RedirectRequest::Kind::notAllowed:
      respond(socket, plainPage("405 Method Not Allowed", QStringLiteral("Bad request")));
      return;
    case RedirectRequest::Kind::notFound:
      respond(socket, plainPage("404 Not Found", QStringLiteral("Not found")));
      return;
    case RedirectRequest::Kind::redirect:
      break;
  }
  const RedirectPage page = handler_(request.query);
  respond(socket, page);
}

void RedirectListener::respond(QTcpSocket* socket, const RedirectPage& page) {
  waiting_.removeOne(socket);
  closing_.append(socket);
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  const QByteArray body = pageHtml(page);
  QByteArray head = "HTTP/1.1 " + page.status + "\r\n";
  head += "Content-Type: text/html; charset=utf-8\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  // The address bar holds the one-time code: keep it out of caches and
  // out of any Referer.
  head += "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
  socket->write(head + body);
  // Into the system's buffer now: the flow this page ends may be deleted
  // before the event loop turns again.
  socket->flush();
  socket->disconnectFromHost();
}

void RedirectListener::drop(QTcpSocket* socket) {
  if (socket == nullptr) return;
  forget(socket);
  disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  socket->deleteLater();
}

void RedirectListener::forget(QTcpSocket* socket) {
  waiting_.removeOne(socket);
  closing_.removeOne(socket);
}

}  // namespace venquil::backend::google
