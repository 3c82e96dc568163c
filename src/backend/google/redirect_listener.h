// The loopback end of the browser's round trip through Google. Any program on
// this machine can reach the port too, so the listener answers everyone with
// a page and holds on to no one: a bounded number of connections, each for a
// few seconds at most, one request each.
#pragma once

#include "backend/google/google_sign_in.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>
#include <chrono>
#include <functional>

class QTcpSocket;

namespace venquil::backend::google {

// The answer to one request: the status line and the page's two texts.
struct RedirectPage {
  QByteArray status;
  QString heading;
  QString message;
};

class RedirectListener : public QObject {
 public:
  // Called for every GET of the root path with its query; what it returns is
  // sent before the connection closes. It may close the listener.
  using Handler = std::function<RedirectPage(const QUrlQuery& query)>;

  RedirectListener(RedirectListenerLimits limits, Handler handler);
  // Answers still on their way are sent; unanswered connections are dropped.
  ~RedirectListener() override;

  // On 127.0.0.1 and a port the system chooses. Throws BackendError.
  void listen();
  [[nodiscard]] quint16 port() const { return port_; }
  // Takes no more connections; those already open are still answered.
  void close();

  // The text that sends the user back from the browser.
  static QString returnToApp();

 private:
  void acceptConnections();
  void readRequest(QTcpSocket* socket);
  void respond(QTcpSocket* socket, const RedirectPage& page);
  void drop(QTcpSocket* socket);
  [[nodiscard]] QTcpSocket* leastLikelyBrowser();
  void forget(QTcpSocket* socket);
  void retryAccepting();

  RedirectListenerLimits limits_;
  Handler handler_;
  quint16 port_ = 0;
  bool closed_ = false;
  // Unanswered connections, oldest first.
  QList<QPointer<QTcpSocket>> waiting_;
  // Answered connections still sending their page.
  QList<QPointer<QTcpSocket>> closing_;
  // Last, so that it and its sockets go first.
  QTcpServer server_;
};

}  // namespace venquil::backend::google
