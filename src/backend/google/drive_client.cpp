/*
 * Sends the four Drive calls as coroutines and turns their answers into results or a BackendError.
 * Each public call checks the API address, builds a Request and hands it to send, directly or
 * through upload; send obtains the token, runs sendOnce per attempt and decides on renewal, retry
 * and pause. sendOnce reports trouble as fields of a Response with status 0 instead of throwing,
 * so that the layers above can choose between retrying and failing. One shared Budget follows a
 * call through its attempts, pauses and chunks, and limits their total time.
 */
#include "backend/google/drive_client.h"

#include "backend/backend_error.h"
#include "backend/google/build_settings.h"
#include "backend/google/drive_answers.h"
#include "backend/reply_length.h"
#include "core/json.h"

#include <rapidjson/document.h>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <memory>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace venquil::backend::google {
namespace {

// Decides whether plain http is acceptable for a host. The name localhost is matched as text;
// anything else must parse as an IP address in the loopback range, so a host name that merely
// resolves to this machine does not count.
bool isLoopbackHost(const QString& host) {
  if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// The token travels with every request: TLS only, except on this machine.
void checkHost(const QUrl& url) {
  const bool secure = url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host()));
  if (!url.isValid() || url.host().isEmpty() || !secure) {
    throw BackendError(codes::kInvalidArgument,
                       QStringLiteral("Google Drive is set up with an unusable address (it must be https)."));
  }
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

// Makes an id a single path segment: a slash in it becomes %2F and cannot lead to another
// resource. The encoded form is pure ASCII, so Latin-1 loses nothing.
QString pathPart(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// Builds the JSON object with the file's name through the JSON library, so quotes and backslashes
// in the name come out escaped. Both upload ways send it.
QByteArray metadata(const QString& name) {
  json::Document doc(rapidjson::kObjectType);
  json::Value value = json::textValue(name, doc.GetAllocator());
  doc.AddMember("name", value, doc.GetAllocator());
  return QByteArray::fromStdString(json::toCompact(doc));
}

}  // namespace

// Takes only the address from the build; the limits and times keep the defaults of the struct.
DriveClientOptions DriveClientOptions::fromBuildSettings() {
  DriveClientOptions options;
  options.apiHost = QUrl(QString::fromUtf8(build::kApiHost).trimmed());
  return options;
}

DriveClient::DriveClient(DriveClientOptions options, ApiAuthorization& auth, QObject* parent)
    : QObject(parent), options_(std::move(options)), auth_(auth) {}

// The time one call may take, counted from its first request (the account
// choice before it is the user's time) and growing with the bytes it moves.
struct DriveClient::Budget {
  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds base;
  // Bytes per second that earn extra time. It is a divisor in left(), so it must not be 0;
  // newBudget() sees to that.
  qint64 rate = 1;
  // Empty until the first request goes out; until then left() gives the full base time.
  std::optional<Clock::time_point> started;
  qint64 moved = 0;

  // Called for every attempt, but only the first call sets the clock, so retries and later chunks
  // do not get a fresh allowance.
  void start() {
    if (!started) started = Clock::now();
  }
  // Gives the time still allowed, negative once the end has passed. With a base of 120 s and a
  // rate of 262144, 10 MiB moved adds 10485760 * 1000 / 262144 = 40000 ms, so the call may last
  // 160 s. Multiplying before dividing keeps fractions of a second.
  [[nodiscard]] std::chrono::milliseconds left() const {
    if (!started) return base;
    const Clock::time_point end = *started + base + std::chrono::milliseconds(moved * 1000 / rate);
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  }
  [[nodiscard]] bool spent() const { return left().count() <= 0; }
};

// Creates the budget of one public call, to be shared by all its requests. The lower bounds keep
// the base time positive and the rate usable as a divisor.
std::shared_ptr<DriveClient::Budget> DriveClient::newBudget() const {
  auto budget = std::make_shared<Budget>();
  budget->base = std::max(options_.callDeadline, std::chrono::milliseconds(1));
  budget->rate = std::max<qint64>(options_.minimumRate, 1);
  return budget;
}

BackendError DriveClient::outOfTime() const {
  return {codes::kUnavailable, QStringLiteral("Google Drive took too long to answer. Please try again.")};
}

// Puts a path under the API address, keeping any path the address already has, and appends the
// query. The path must arrive percent-encoded where needed, as pathPart() does it.
QUrl DriveClient::url(const QString& path, const QList<std::pair<QString, QString>>& query) const {
  QUrl out = options_.apiHost;
  QString base = out.path();
  if (!base.endsWith(u'/')) base += u'/';
  // TolerantMode keeps existing escapes such as %2F; DecodedMode would turn their percent sign
  // into %25.
  out.setPath(base + path, QUrl::TolerantMode);
  QString text;
  for (const auto& [key, value] : query) {
    if (!text.isEmpty()) text += u'&';
    // Key and value are escaped separately, so an & or = inside a value cannot split the query.
    text += QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
  }
  out.setQuery(text, QUrl::StrictMode);
  return out;
}

// Tells whether repeating the same request may help. send() asks it for its own retries,
// uploadResumable() for a failed chunk.
bool DriveClient::isTransient(const Response& r) const {
  // A connection cut or stalled may go better next time; a host that is not
  // found, a refused connection or a failed TLS check will not.
  if (r.status == 0) {
    switch (r.error) {
      case QNetworkReply::RemoteHostClosedError:
      case QNetworkReply::TimeoutError:
      case QNetworkReply::OperationCanceledError:  // the stall timeout ends a request so
      case QNetworkReply::TemporaryNetworkFailureError:
      case QNetworkReply::NetworkSessionFailedError:
      case QNetworkReply::UnknownNetworkError:
      case QNetworkReply::ProxyConnectionClosedError:
      case QNetworkReply::ProxyTimeoutError:
        // An answer over the size limit is aborted by sendOnce() and so also looks like a
        // cancelled operation; a repeat would only hit the limit again.
        return !r.tooLarge;
      default:
        return false;
    }
  }
  if (r.status >= 500 || r.status == 429) return true;
  // A 403 usually means a lack of permission, which no repeat cures; only the two rate-limit
  // reasons in the error body make it worth another try.
  if (r.status == 403) {
    const QString reason = driveError(r.body).reason;
    return reason == u"userRateLimitExceeded" || reason == u"rateLimitExceeded";
  }
  return false;
}

// Gives the pause before retry number `attempt`, counted from 0. It doubles from the first pause
// up to the cap: with 1000 and 32000 ms, attempt 0 waits 500 to 1000 ms, attempt 3 waits 4000 to
// 8000 ms, and from attempt 5 on it is 16000 to 32000 ms. The shift stops at 20 so that a high
// attempt number cannot overflow it.
std::chrono::milliseconds DriveClient::backoff(int attempt) const {
  const qint64 first = std::max<qint64>(options_.firstBackoff.count(), 1);
  const qint64 cap = std::max<qint64>(options_.maxBackoff.count(), first);
  const qint64 full = std::min<qint64>(cap, first << std::min(attempt, 20));
  // Anywhere in the upper half, so that many clients do not come back at once.
  const qint64 wait = full / 2 + QRandomGenerator::global()->bounded(full / 2 + 1);
  return std::chrono::milliseconds(wait);
}

// Makes one attempt and waits for its end. Status 0 in the result means there is no usable HTTP
// answer; the failure text and the flags then say why. It takes its arguments by value because
// they must live on across the suspension.
QCoro::Task<DriveClient::Response> DriveClient::sendOnce(Request request, QString token) {
  // The client can be destroyed while the reply is awaited. The pointer is then null, and the
  // coroutine ends without touching members.
  QPointer<DriveClient> self(this);
  QNetworkRequest req(request.url);
  for (const auto& [name, value] : request.headers)
    req.setRawHeader(name, value);
  if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  // A redirect would carry the token somewhere else.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setTransferTimeout(static_cast<int>(options_.stallTimeout.count()));
  if (request.verb != "GET") req.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
  QNetworkReply* raw =
      request.verb == "GET" ? network_.get(req) : network_.sendCustomRequest(req, request.verb, request.body);
  // The reply is deleted from the event loop, not on the spot, since this coroutine may be resumed
  // from within one of the reply's own signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
  auto tooLarge = std::make_shared<bool>(false);
  const qint64 limit = options_.maxDownloadBytes;
  const std::shared_ptr<Budget> budget = request.budget;
  auto outOfTime = std::make_shared<bool>(false);
  QTimer deadline;
  deadline.setSingleShot(true);
  if (budget) {
    budget->start();
    // Re-armed for the time left, which the bytes moved meanwhile extend.
    connect(&deadline, &QTimer::timeout, raw, [raw, budget, outOfTime, &deadline] {
      // The timer was set for the time left at that moment. If 10 MiB arrived since, at 262144
      // bytes per second, 40 s are left and the timer runs again instead of ending the request.
      if (!budget->spent()) {
        deadline.start(budget->left());
        return;
      }
      *outOfTime = true;
      raw->abort();
    });
    // A budget already used up gives a negative time; it is raised to 0, so the timer fires at the
    // next turn of the event loop.
    deadline.start(std::max(budget->left(), std::chrono::milliseconds(0)));
  }
  auto received = std::make_shared<qint64>(0);
  // Progress reports are running totals, so only the growth over the last total is credited to the
  // budget. The size limit is checked here, during the transfer, to stop an oversized answer
  // before it is received whole.
  connect(raw, &QNetworkReply::downloadProgress, raw, [raw, tooLarge, limit, budget, received](qint64 bytes, qint64) {
    if (budget) budget->moved += std::max<qint64>(0, bytes - *received);
    *received = std::max(*received, bytes);
    if (bytes > limit && !*tooLarge) {
      *tooLarge = true;
      raw->abort();
    }
  });
  auto finished = qCoro(raw, &QNetworkReply::finished);
  co_await std::move(finished);
  deadline.stop();
  Response response;
  if (!self) co_return response;
  // Must be looked at before the reply's error: the abort by the deadline would otherwise pass for
  // a stalled connection and be retried.
  response.outOfTime = *outOfTime;
  if (response.outOfTime) {
    response.failure = QStringLiteral("no answer in time");
    co_return response;
  }
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  response.tooLarge = *tooLarge;
  response.error = raw->error();
  // Both cases return with status 0, even if a status line did arrive before an oversized body was
  // aborted.
  if (!status.isValid() || response.tooLarge) {
    response.failure =
        response.tooLarge ? QStringLiteral("the answer is too large") : quotedDriveText(raw->errorString());
    co_return response;
  }
  response.body = raw->readAll();
  // A body can end early without the reply reporting an error. Leaving status at 0 keeps a partial
  // download from being taken for the whole file.
  if (response.error == QNetworkReply::NoError && bodyCutShort(*raw, response.body.size())) {
    // Retried as a connection cut by the peer is.
    response.error = QNetworkReply::RemoteHostClosedError;
    response.failure = QStringLiteral("the connection closed before the whole answer came");
    response.body.clear();
    co_return response;
  }
  response.status = status.toInt();
  response.location = raw->rawHeader("Location");
  response.range = raw->rawHeader("Range");
  co_return response;
}

// Runs a request to its final answer. It throws when there is no token or no time left; any other
// answer, an HTTP error included, goes back to the caller, who must check the status.
QCoro::Task<DriveClient::Response> DriveClient::send(Request request) {
  QPointer<DriveClient> self(this);
  auto asking = auth_.accessToken();
  std::optional<QString> token = co_await std::move(asking);
  if (!self) co_return Response();
  if (!token) {
    throw BackendError(codes::kInvalidCredential, QStringLiteral("No Google account was chosen for Google Drive."));
  }
  bool renewed = false;
  int attempt = 0;
  for (;;) {
    auto sending = sendOnce(request, *token);
    Response response = co_await std::move(sending);
    if (!self) co_return response;
    if (response.outOfTime) throw outOfTime();
    // Renewal happens once per request and does not use up a retry. A second 401 is not transient,
    // so it is returned as the answer.
    if (response.status == 401 && !renewed) {
      renewed = true;
      const QString rejected = *token;
      auto renewing = auth_.renewed(rejected);
      token = co_await std::move(renewing);
      if (!self) co_return response;
      if (!token) {
        throw BackendError(codes::kPermissionDenied,
                           QStringLiteral("Google Drive no longer accepts this sign-in. Please try again."));
      }
      continue;
    }
    // With maxRetries at 5, a request goes out at most six times, not counting the repeat after a
    // token renewal.
    if (request.retry && attempt < options_.maxRetries && isTransient(response)) {
      const std::chrono::milliseconds wait = backoff(attempt++);
      // A pause past the call's end: the answer that caused it is the error.
      if (request.budget && wait >= request.budget->left()) co_return response;
      auto sleeping = QCoro::sleepFor(wait);
      co_await std::move(sleeping);
      if (!self) co_return response;
      continue;
    }
    co_return response;
  }
}

QCoro::Task<std::optional<QStringList>> DriveClient::findFiles(QString name) {
  checkHost(options_.apiHost);
  QString escaped = name;
  // Backslashes are doubled first; the other way round, the backslash put before a quote would
  // itself be doubled and the quote would end the search string. The name it's becomes it\'s.
  escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
  Request request{.verb = "GET",
                  .url = url(QStringLiteral("drive/v3/files"),
                             {{QStringLiteral("q"), QStringLiteral("name = '%1' and trashed = false").arg(escaped)},
                              {QStringLiteral("spaces"), QStringLiteral("drive")},
                              {QStringLiteral("fields"), QStringLiteral("files(id)")}}),
                  .budget = newBudget()};
  auto sending = send(request);
  const Response response = co_await std::move(sending);
  if (response.status != 200) throw httpError(response.status, response.failure, response.body);
  co_return readFileList(response.body);
}

QCoro::Task<QString> DriveClient::createFile(QString name, QByteArray content) {
  checkHost(options_.apiHost);
  const QByteArray verb = "POST";
  const QString path = QStringLiteral("upload/drive/v3/files");
  auto uploading = upload(verb, path, name, std::move(content));
  const Response response = co_await std::move(uploading);
  co_return readNewFileId(response.body);
}

QCoro::Task<> DriveClient::updateFile(QString fileId, QString name, QByteArray content) {
  checkHost(options_.apiHost);
  const QByteArray verb = "PATCH";
  const QString path = QStringLiteral("upload/drive/v3/files/") + pathPart(fileId);
  // upload() throws for a status other than 200 or 201, so the answer itself needs no look here.
  auto uploading = upload(verb, path, name, std::move(content));
  co_await std::move(uploading);
}

QCoro::Task<std::optional<QByteArray>> DriveClient::download(QString fileId) {
  checkHost(options_.apiHost);
  Request request{.verb = "GET",
                  .url = url(QStringLiteral("drive/v3/files/") + pathPart(fileId),
                             {{QStringLiteral("alt"), QStringLiteral("media")}}),
                  .budget = newBudget()};
  auto sending = send(request);
  const Response response = co_await std::move(sending);
  // Comes before the status checks, because an oversized answer carries status 0 and would end in
  // the general error. The shift by 20 turns bytes into MB: 512 << 20 is shown as 512.
  if (response.tooLarge) {
    throw BackendError(
        codes::kResourceExhausted,
        QStringLiteral("The file on Google Drive is larger than %1 MB.").arg(options_.maxDownloadBytes >> 20));
  }
  if (response.status == 200) co_return response.body;
  // Another success status, such as 204, does not bring the file's content, so the caller gets
  // none instead of an empty file.
  if (response.status >= 200 && response.status < 300) co_return std::nullopt;
  throw httpError(response.status, response.failure, response.body);
}

// Sends name and content in one multipart request, or goes resumable when the content alone
// exceeds the limit; content of exactly the limit still goes multipart. The budget is made here so
// that both ways count against one allowance.
QCoro::Task<DriveClient::Response> DriveClient::upload(QByteArray verb, QString path, QString name,
                                                       QByteArray content) {
  const std::shared_ptr<Budget> budget = newBudget();
  if (content.size() > options_.multipartLimit) {
    auto resumable = uploadResumable(verb, path, name, std::move(content), budget);
    Response done = co_await std::move(resumable);
    co_return done;
  }
  // A boundary that the content cannot hold.
  QByteArray boundary;
  do {
    boundary = "venquil-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
               QByteArray::number(QRandomGenerator::global()->generate64(), 16);
  } while (content.contains(boundary));
  QByteArray body;
  body.reserve(content.size() + 512);
  // The order of the parts matters: the metadata comes first, the content second. The blank line
  // ends each part's headers.
  body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + metadata(name) + "\r\n";
  body += "--" + boundary + "\r\nContent-Type: application/json\r\n\r\n";
  body += content;
  body += "\r\n--" + boundary + "--\r\n";
  Request request{.verb = verb,
                  .url = url(path, {{QStringLiteral("uploadType"), QStringLiteral("multipart")}}),
                  .headers = {{"Content-Type", "multipart/related; boundary=" + boundary}},
                  .body = std::move(body),
                  .budget = budget};
  auto sending = send(request);
  Response response = co_await std::move(sending);
  if (response.status != 200 && response.status != 201)
    throw httpError(response.status, response.failure, response.body);
  co_return response;
}

// Opens an upload session, then sends the content chunk by chunk to the session's address. After
// each answer the server's own count decides where the next chunk starts, so an interrupted upload
// continues instead of starting over.
QCoro::Task<DriveClient::Response> DriveClient::uploadResumable(QByteArray verb, QString path, QString name,
                                                                QByteArray content, std::shared_ptr<Budget> budget) {
  QPointer<DriveClient> self(this);
  const qint64 total = content.size();
  const QByteArray totalText = QByteArray::number(total);
  Request start{.verb = verb,
                .url = url(path, {{QStringLiteral("uploadType"), QStringLiteral("resumable")}}),
                .headers = {{"Content-Type", "application/json; charset=UTF-8"},
                            {"X-Upload-Content-Type", "application/json"},
                            {"X-Upload-Content-Length", totalText}},
                .body = metadata(name),
                .budget = budget};
  auto starting = send(start);
  const Response started = co_await std::move(starting);
  if (!self) co_return started;
  if (started.status != 200) throw httpError(started.status, started.failure, started.body);
  // Resolving against the request's address also accepts a relative Location.
  const QUrl session = start.url.resolved(QUrl::fromEncoded(started.location));
  // The content and the token go to the session address: only to the API's own host.
  if (started.location.isEmpty() || !sameOrigin(session, options_.apiHost)) {
    throw BackendError(codes::kInternal, QStringLiteral("Google Drive did not open the upload as expected."));
  }

  // Rounds down to a multiple of 256 KiB, but to at least one: 1000000 becomes 786432, and 100000
  // becomes 262144.
  const qint64 chunk = std::max<qint64>(options_.chunkBytes / (256 * 1024), 1) * 256 * 1024;
  qint64 offset = 0;
  // Failed chunks since the server last took new bytes; it also sets the length of the next pause.
  int failures = 0;
  int withoutProgress = 0;
  for (;;) {
    // `end` is exclusive, while Content-Range names the last byte itself. For 6000000 bytes in
    // chunks of 4194304, the ranges are 0-4194303 and then 4194304-5999999, the last one shorter.
    const qint64 end = std::min(offset + chunk, total);
    const QByteArray range =
        "bytes " + QByteArray::number(offset) + '-' + QByteArray::number(end - 1) + '/' + totalText;
    // send() must not repeat a chunk by itself: the server may have kept part of it, and the right
    // offset has to be asked for first.
    Request put{.verb = "PUT",
                .url = session,
                .headers = {{"Content-Range", range}, {"Content-Type", "application/json"}},
                .body = content.mid(offset, end - offset),
                .retry = false,
                .budget = budget};
    auto sending = send(put);
    Response answer = co_await std::move(sending);
    if (!self) co_return answer;
    if (answer.status == 200 || answer.status == 201) co_return answer;
    // 308 is the server's "go on" within a session; its Range header tells how much it holds.
    if (answer.status != 308) {
      if (answer.status == 404 || answer.status == 410) {
        throw BackendError(codes::kUnavailable,
                           QStringLiteral("The upload to Google Drive expired before it ended. Please try again."));
      }
      if (!isTransient(answer) || failures >= options_.maxRetries)
        throw httpError(answer.status, answer.failure, answer.body);
      const std::chrono::milliseconds wait = backoff(failures++);
      auto sleeping = QCoro::sleepFor(wait);
      co_await std::move(sleeping);
      if (!self) co_return answer;
      // Where did the server get to?
      Request status{
          .verb = "PUT", .url = session, .headers = {{"Content-Range", "bytes */" + totalText}}, .budget = budget};
      // This query has no content and changes nothing, so send() may retry it. It can also reveal
      // that the upload had finished and only the answer was lost.
      auto asking = send(status);
      answer = co_await std::move(asking);
      if (!self) co_return answer;
      if (answer.status == 200 || answer.status == 201) co_return answer;
      if (answer.status != 308) throw httpError(answer.status, answer.failure, answer.body);
    }
    // The answer is either the chunk's own 308 or the one to the status query; both are read the
    // same way.
    const std::optional<qint64> next = nextOffset(answer.range, total);
    if (!next || *next > total) {
      throw BackendError(codes::kInternal, QStringLiteral("Google Drive reported an upload state that cannot be."));
    }
    // Only bytes taken count as success: a server that answers "go on" but
    // keeps nothing would otherwise have the chunks sent for ever.
    if (*next > offset) {
      // Upload bytes earn time only here, once the server has confirmed them.
      budget->moved += *next - offset;
      failures = 0;
      withoutProgress = 0;
    } else if (++withoutProgress >= options_.maxAnswersWithoutProgress) {
      throw BackendError(codes::kUnavailable,
                         QStringLiteral("Google Drive stopped taking the upload. Please try again."));
    }
    // Follows the server even if it holds less than was sent; the next chunk is cut from the
    // content at that point.
    offset = *next;
    // With nothing left to send, another round would produce a range that ends before it starts.
    if (offset == total) {
      throw BackendError(codes::kInternal, QStringLiteral("Google Drive took the whole upload but did not end it."));
    }
  }
}

}  // namespace venquil::backend::google
