// Google Drive's part in tests: the few calls of its v3 interface the
// backups use, on a loopback server, checking what the real one would and
// failing as a test scripts.
#pragma once

#include "support/fake_google.h"
#include "support/loopback_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <algorithm>

namespace venquil::test {

// Keeps files in memory and answers list, download and upload requests for them over HTTP. A
// request goes through guarded, which hands out a scripted answer if one fits, then checks the
// token, then calls the handler. A multipart upload is stored in one request, while a resumable
// one opens a session that later chunk requests fill up to the announced total; both end in
// finish. The server's handlers hold this object's address, so it must stay where it was made.
class FakeDrive {
 public:
  struct File {
    QString id;
    QString name;
    QByteArray content;
    bool trashed = false;
  };
  QList<File> files;
  // The access token it accepts.
  QString validToken = fake_google::kAccessToken;
  // Answers given before the real ones, each once, to the first request
  // whose "METHOD /path" starts with the key.
  QList<std::pair<QByteArray, HttpResponse>> scripted;
  // From the chunk request with this number (from 1) on, every chunk
  // request is cut off until the client asks how far the upload got (the
  // network library itself sends a cut request again at least once); the
  // first `keptOfDropped` bytes of the first cut one are kept.
  int dropChunk = 0;
  // Counted from the first byte the session does not have yet, so it comes on top of what earlier
  // chunks brought.
  qint64 keptOfDropped = 0;
  int dropped = 0;

  // Counts stored and cut chunks, repeats included, but neither questions about the state nor
  // chunks refused for their range.
  int chunkRequests = 0;
  QList<QByteArray> uploadTypes;  // of each upload started, in order
  LoopbackHttpServer server;

  FakeDrive() {
    server.on("/drive/v3/files", [this](const HttpRequest& r) { return guarded(r, &FakeDrive::list); });
    server.onPrefix("/drive/v3/files/", [this](const HttpRequest& r) { return guarded(r, &FakeDrive::get); });
    server.on("/upload/drive/v3/files", [this](const HttpRequest& r) { return guarded(r, &FakeDrive::upload); });
    server.onPrefix("/upload/drive/v3/files/", [this](const HttpRequest& r) { return guarded(r, &FakeDrive::upload); });
    server.onPrefix("/upload/session/", [this](const HttpRequest& r) { return guarded(r, &FakeDrive::chunk); });
  }

  [[nodiscard]] QUrl host() const { return server.url(QString()); }

  // Nests the reason in a list of errors beside the code and message. It is public, so a test can
  // script an answer of the same form as the refusals made here.
  static HttpResponse error(int status, const QString& reason, const QString& message) {
    const QJsonObject body{
        {QStringLiteral("error"),
         QJsonObject{{QStringLiteral("code"), status},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("errors"), QJsonArray{QJsonObject{{QStringLiteral("reason"), reason},
                                                                       {QStringLiteral("message"), message}}}}}}};
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
  }

 private:
  struct Session {
    QString fileId;  // empty: a new file
    QString name;
    qint64 total = 0;
    QByteArray received;
  };
  QMap<QString, Session> sessions_;
  // Counts only files made by uploads: the first gets the id file-1.
  int made_ = 0;
  // Set by the chunk whose number is dropChunk and cleared when the client asks for the state; in
  // between, every chunk with a valid range is cut.
  bool dropping_ = false;

  using Handler = std::optional<HttpResponse> (FakeDrive::*)(const HttpRequest&);

  std::optional<HttpResponse> guarded(const HttpRequest& r, Handler handler) {
    const QByteArray line = r.method + ' ' + r.path;
    // Scripted answers come before the token check, so they reach a request with a bad token too.
    // Taking the entry out of the list makes it answer only once; of two entries that fit, the
    // earlier in the list goes first.
    for (qsizetype i = 0; i < scripted.size(); ++i) {
      if (line.startsWith(scripted[i].first)) return scripted.takeAt(i).second;
    }
    if (r.headers.value("authorization") != "Bearer " + validToken.toUtf8()) {
      return error(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));
    }
    return (this->*handler)(r);
  }

  static QJsonObject idOf(const File& f) {
    return QJsonObject{{QStringLiteral("id"), f.id}, {QStringLiteral("name"), f.name}};
  }

  std::optional<HttpResponse> list(const HttpRequest& r) {
    if (r.method != "GET") return error(405, QStringLiteral("badMethod"), QStringLiteral("GET only"));
    const QString q = r.queryValue(QStringLiteral("q"));
    const QString prefix = QStringLiteral("name = '");
    const QString suffix = QStringLiteral("' and trashed = false");
    if (!q.startsWith(prefix) || !q.endsWith(suffix) || r.queryValue(QStringLiteral("spaces")) != u"drive" ||
        r.queryValue(QStringLiteral("fields")) != u"files(id)") {
      return error(400, QStringLiteral("invalidQuery"), QStringLiteral("unexpected query: ") + q);
    }
    // For "name = 'a.json' and trashed = false" the prefix has 8 characters and the suffix 21,
    // which leaves 35 - 8 - 21 = 6 for a.json. The name is compared as it stands in the query,
    // with no escapes undone.
    const QString name = q.mid(prefix.size(), q.size() - prefix.size() - suffix.size());
    QJsonArray found;
    for (const File& f : files) {
      // Names need not be unique: every match is listed, in the order of files, and no match gives
      // an empty list with status 200.
      if (f.name == name && !f.trashed) found.append(QJsonObject{{QStringLiteral("id"), f.id}});
    }
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("files"), found}}).toJson());
  }

  std::optional<HttpResponse> get(const HttpRequest& r) {
    // 16 is the length of "/drive/v3/files/"; what follows is the percent-encoded id.
    const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(r.path.mid(16)));
    if (r.method != "GET" || r.queryValue(QStringLiteral("alt")) != u"media")
      return error(400, QStringLiteral("badRequest"), QStringLiteral("media downloads only"));
    for (const File& f : files) {
      // A trashed file is still served by its id; only the listing leaves it out.
      if (f.id == id) return HttpResponse{.status = 200, .contentType = "application/json", .body = f.content};
    }
    return error(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + id + u'.');
  }

  // The pointer goes into files, so it must not be kept past a change to that list.
  File* find(const QString& id) {
    for (File& f : files) {
      if (f.id == id) return &f;
    }
    return nullptr;
  }

  // POST /upload/drive/v3/files or PATCH /upload/drive/v3/files/<id>.
  std::optional<HttpResponse> upload(const HttpRequest& r) {
    // "/upload/drive/v3/files" has 22 characters, so a longer path carries a slash and then, from
    // 23 on, the id of the file to replace.
    const bool update = r.path.size() > 22;
    const QString id = update ? QString::fromUtf8(QByteArray::fromPercentEncoding(r.path.mid(23))) : QString();
    if (r.method != (update ? "PATCH" : "POST"))
      return error(405, QStringLiteral("badMethod"), QStringLiteral("unexpected method"));
    if (update && find(id) == nullptr) return error(404, QStringLiteral("notFound"), QStringLiteral("no such file"));
    const QByteArray type = r.query.queryItemValue(QStringLiteral("uploadType")).toUtf8();
    // Noted before the type is checked, so an unknown type is recorded too.
    uploadTypes.append(type);
    if (type == "multipart") {
      const auto [name, content] = multipart(r);
      if (name.isEmpty()) return error(400, QStringLiteral("badContent"), QStringLiteral("not a multipart upload"));
      return finish(id, name, content);
    }
    if (type == "resumable") {
      const QJsonObject metadata = QJsonDocument::fromJson(r.body).object();
      // Sessions are never removed, so the size plus one is a key not yet in use.
      const QString key = QString::number(sessions_.size() + 1);
      sessions_.insert(key, Session{.fileId = id,
                                    .name = metadata.value(QStringLiteral("name")).toString(),
                                    .total = r.headers.value("x-upload-content-length").toLongLong()});
      HttpResponse answer{.status = 200};
      answer.headers.append({"Location", server.url(QStringLiteral("/upload/session/") + key).toEncoded()});
      return answer;
    }
    return error(400, QStringLiteral("badUploadType"), QStringLiteral("unknown upload type"));
  }

  // An empty id makes a new file; the id of a stored one replaces its name and content in place
  // and keeps the id.
  HttpResponse finish(const QString& id, const QString& name, const QByteArray& content) {
    if (File* existing = id.isEmpty() ? nullptr : find(id)) {
      existing->name = name;
      existing->content = content;
      return HttpResponse::json(200, QJsonDocument(idOf(*existing)).toJson());
    }
    files.append(File{.id = QStringLiteral("file-%1").arg(++made_), .name = name, .content = content});
    return HttpResponse::json(200, QJsonDocument(idOf(files.last())).toJson());
  }

  // The metadata's name and the media of a multipart/related body.
  static std::pair<QString, QByteArray> multipart(const HttpRequest& r) {
    const QByteArray type = r.headers.value("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/related") || at < 0) return {};
    // Everything after "boundary=" is taken, so the boundary must be the last parameter and stand
    // without quotes.
    const QByteArray boundary = "--" + type.mid(at + 9);
    QList<QByteArray> pieces;
    qsizetype from = 0;
    while (true) {
      const qsizetype start = r.body.indexOf(boundary, from);
      if (start < 0) break;
      const qsizetype next = r.body.indexOf(boundary, start + boundary.size());
      if (next < 0) break;
      // Each piece lies between two boundaries, less the line break after the first and the one
      // before the second. In "--b", CRLF, "X", CRLF, "--b--" the next boundary is at 8, so one
      // byte is taken from 5 on: X.
      pieces.append(r.body.mid(start + boundary.size() + 2, next - start - boundary.size() - 2 - 2));
      from = next;
    }
    if (pieces.size() != 2 || !r.body.endsWith(boundary + "--\r\n")) return {};
    const auto bodyOf = [](const QByteArray& piece) { return piece.mid(piece.indexOf("\r\n\r\n") + 4); };
    if (!pieces[0].startsWith("Content-Type: application/json") ||
        !pieces[1].startsWith("Content-Type: application/json"))
      return {};
    const QString name = QJsonDocument::fromJson(bodyOf(pieces[0])).object().value(QStringLiteral("name")).toString();
    return {name, bodyOf(pieces[1])};
  }

  std::optional<HttpResponse> chunk(const HttpRequest& r) {
    const QString key = QString::fromUtf8(r.path.mid(16));
    if (r.method != "PUT" || !sessions_.contains(key))
      return error(404, QStringLiteral("notFound"), QStringLiteral("no such upload"));
    Session& s = sessions_[key];
    const QByteArray range = r.headers.value("content-range");
    const auto state = [&s]() -> HttpResponse {
      // 308 says the upload is not complete. The range names the last byte held, not the count:
      // 262144 bytes give bytes=0-262143. With nothing held there is no last byte to name, so the
      // header is left out.
      HttpResponse answer{.status = 308};
      if (!s.received.isEmpty())
        answer.headers.append({"Range", "bytes=0-" + QByteArray::number(s.received.size() - 1)});
      return answer;
    };
    if (range == "bytes */" + QByteArray::number(s.total)) {
      dropping_ = false;
      // The bytes kept of a cut chunk may have completed the content, so this question can be what
      // stores the file.
      if (s.received.size() == s.total) return finish(s.fileId, s.name, s.received);
      return state();
    }
    const qsizetype dash = range.indexOf('-');
    const qint64 first = range.mid(6, dash - 6).toLongLong();
    // Bytes sent again that it already has must be the same bytes.
    const qint64 overlap = s.received.size() - first;
    // A chunk may start before the end of what is held but not after it, and every chunk but the
    // last must be a multiple of 256 KiB. With 262144 bytes held and 524288 sent as "bytes
    // 0-524287/600000", the overlap is 262144; if those bytes agree, only the second half is new.
    if (!range.startsWith("bytes ") || overlap < 0 || overlap > r.body.size() ||
        s.received.mid(first) != r.body.left(overlap) || !range.endsWith('/' + QByteArray::number(s.total)) ||
        (first + r.body.size() < s.total && r.body.size() % (256 * 1024) != 0)) {
      return error(400, QStringLiteral("badRange"), QStringLiteral("unexpected range ") + QString::fromLatin1(range));
    }
    ++chunkRequests;
    if (chunkRequests == dropChunk) dropping_ = true;
    if (dropping_) {
      // Only the first cut chunk leaves bytes behind; its repeats, cut as well, add nothing, so
      // the client finds the same state however often it tried.
      if (dropped++ == 0) s.received += r.body.mid(overlap, keptOfDropped);
      return HttpResponse{.drop = true};
    }
    s.received += r.body.mid(overlap);
    if (s.received.size() == s.total) return finish(s.fileId, s.name, s.received);
    return state();
  }
};

}  // namespace venquil::test
