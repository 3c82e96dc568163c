// A small HTTP/1.1 server on 127.0.0.1 for tests that play a web service's
// part: one handler per path, every request written down. Enough of HTTP for
// the clients under test (Content-Length bodies, one request per
// connection), nothing more.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace venquil::test {

struct HttpRequest {
  QByteArray method;
  QByteArray path;
  QUrlQuery query;
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;

  // The body read as application/x-www-form-urlencoded.
  [[nodiscard]] QUrlQuery form() const {
    QByteArray text = body;
    text.replace('+', ' ');
    return QUrlQuery(QString::fromLatin1(text));
  }
  [[nodiscard]] QString queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
  [[nodiscard]] QString formValue(const QString& key) const { return form().queryItemValue(key, QUrl::FullyDecoded); }
};

struct HttpResponse {
  int status = 200;
  QByteArray contentType = "text/plain";
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;
  // Sent this long after the request came, as a slow server would.
  std::chrono::milliseconds delay{0};
  // The connection is cut instead of answered, as a network that drops would.
  bool drop = false;

  static HttpResponse redirect(const QUrl& to) {
    HttpResponse r{.status = 302};
    r.headers.append({"Location", to.toEncoded()});
    return r;
  }
  static HttpResponse json(int status, QByteArray body) {
    return HttpResponse{.status = status, .contentType = "application/json", .body = std::move(body)};
  }
};

class LoopbackHttpServer : public QObject {
 public:
  // None leaves the request unanswered, as a server that hangs would.
  using Handler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

  LoopbackHttpServer() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { buffers_.remove(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }

  [[nodiscard]] QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }
  void on(const QByteArray& path, Handler handler) { handlers_.insert(path, std::move(handler)); }
  // For every path that starts with `prefix` and has no handler of its own;
  // the longest prefix wins.
  void onPrefix(const QByteArray& prefix, Handler handler) { prefixes_.insert(prefix, std::move(handler)); }

  QList<HttpRequest> requests;

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    HttpRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    const qsizetype mark = target.indexOf('?');
    request.path = mark < 0 ? target : target.left(mark);
    if (mark >= 0) request.query = QUrlQuery(QString::fromLatin1(target.mid(mark + 1)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0)
        request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length) return;  // body still coming
    request.body = buffer.mid(headerEnd + 4, length);
    buffers_.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    requests.append(request);

    const Handler* handler = nullptr;
    if (const auto exact = handlers_.constFind(request.path); exact != handlers_.constEnd()) {
      handler = &*exact;
    } else {
      for (auto it = prefixes_.constBegin(); it != prefixes_.constEnd(); ++it) {
        if (request.path.startsWith(it.key())) handler = &*it;  // keys ascend: the longest match comes last
      }
    }
    std::optional<HttpResponse> response =
        handler == nullptr ? std::optional(HttpResponse{.status = 404, .body = "not found"}) : (*handler)(request);
    if (!response) return;
    if (response->drop) {
      socket->abort();
      return;
    }
    if (response->delay.count() > 0) {
      QTimer::singleShot(response->delay, socket, [socket, answer = *response] { send(socket, answer); });
    } else {
      send(socket, *response);
    }
  }

  static void send(QTcpSocket* socket, const HttpResponse& response) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
      out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n" + response.body;
    socket->write(out);
    socket->disconnectFromHost();
  }

  QMap<QByteArray, Handler> handlers_;
  QMap<QByteArray, Handler> prefixes_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  // Last, so that it and its sockets go first: a socket says it disconnected
  // while it is destroyed, and the handler uses the members above.
  QTcpServer server_;
};

}  // namespace venquil::test
