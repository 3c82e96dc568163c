// A server on 127.0.0.1 that misbehaves on purpose, for the tests that make
// sure a client gives up with a clear error instead of hanging or filling
// the memory: a body that never ends, one that comes a byte at a time, a
// connection that is never answered, or whatever whole answer a handler
// makes up. Requests are read as LoopbackHttpServer reads them.
#pragma once

#include "support/loopback_http_server.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace venquil::test {

struct HostileAnswer {
  enum class Kind {
    whole,    // status, headers and body, then the connection closes
    endless,  // status and headers, then `body` over and over, as fast as it goes
    drip,     // status and headers, then one byte of `body` each `every`
    silent,   // nothing at all: the connection stays open
  };
  Kind kind = Kind::whole;
  int status = 200;
  QByteArray contentType = "application/json";
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  std::chrono::milliseconds every{50};

  static HostileAnswer whole(int status, QByteArray body = {}) {
    return HostileAnswer{.kind = Kind::whole, .status = status, .body = std::move(body)};
  }
  static HostileAnswer endless(QByteArray repeated) {
    return HostileAnswer{.kind = Kind::endless, .body = std::move(repeated)};
  }
  static HostileAnswer drip(QByteArray body) { return HostileAnswer{.kind = Kind::drip, .body = std::move(body)}; }
  static HostileAnswer silent() { return HostileAnswer{.kind = Kind::silent}; }
};

class HostileHttpServer : public QObject {
 public:
  using Handler = std::function<HostileAnswer(const HttpRequest&)>;

  explicit HostileHttpServer(Handler handler) : handler_(std::move(handler)) {
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }

  [[nodiscard]] QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }

  int requests = 0;
  qint64 bytesSent = 0;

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
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffers_.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    ++requests;
    answer(socket, handler_(request));
  }

  void answer(QTcpSocket* socket, const HostileAnswer& a) {
    if (a.kind == HostileAnswer::Kind::silent) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " Hostile\r\n";
    head += "Content-Type: " + a.contentType + "\r\n";
    for (const auto& [name, value] : a.headers)
      head += name + ": " + value + "\r\n";
    if (a.kind == HostileAnswer::Kind::whole) {
      head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    }
    // Without a length the body runs until the connection closes.
    head += "Connection: close\r\n\r\n";
    write(socket, head);
    switch (a.kind) {
      case HostileAnswer::Kind::whole:
        write(socket, a.body);
        socket->disconnectFromHost();
        break;
      case HostileAnswer::Kind::endless: {
        // Topped up whenever the kernel took what was queued: as fast as
        // the client reads, never more than a little ahead of it.
        const QByteArray piece =
            a.body.repeated(std::max<qsizetype>(1, (256 * 1024) / std::max<qsizetype>(1, a.body.size())));
        const auto topUp = [this, socket, piece] {
          while (socket->bytesToWrite() < 1024 * 1024)
            write(socket, piece);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
        break;
      }
      case HostileAnswer::Kind::drip: {
        auto* timer = new QTimer(socket);
        auto at = std::make_shared<qsizetype>(0);
        const QByteArray body = a.body;
        connect(timer, &QTimer::timeout, socket, [this, socket, body, at] {
          if (body.isEmpty()) return;
          write(socket, body.mid(*at % body.size(), 1));
          ++*at;
        });
        timer->start(a.every);
        break;
      }
      case HostileAnswer::Kind::silent:
        break;
    }
  }

  void write(QTcpSocket* socket, const QByteArray& bytes) {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    bytesSent += socket->write(bytes);
  }

  Handler handler_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QTcpServer server_;
};

}  // namespace venquil::test
