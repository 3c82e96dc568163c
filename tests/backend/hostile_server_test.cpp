// The cloud clients against servers that misbehave on purpose: pages that
// never end or go back, bodies that never end or come a byte at a time, a
// server that never answers, an upload that is never taken. Each must end in
// a clear error within the client's deadline, with the memory bounded. The
// time to the error and the peak memory of each case are printed as
// "[ figures ]" lines.
#include "backend/backend_error.h"
#include "backend/firebase/firestore_database.h"
#include "backend/google/api_authorization.h"
#include "backend/google/drive_client.h"
#include "support/async.h"
#include "support/fake_firestore.h"
#include "support/fake_google.h"
#include "support/hostile_http_server.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <cstdio>

namespace venquil::test {
namespace {

// What the cases may grow the process by: under a gigabyte, where the
// unbounded client reached several before it crashed. A server that keeps
// sending good pages fills memory with real documents until the deadline,
// so that case grows with the machine's speed (260 MB on a quiet machine
// here). AddressSanitizer keeps freed memory in quarantine (256 MB by
// default), so under it the bound counts that too.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kGrowthBoundMb = 1024.0 + 256.0;
#else
constexpr double kGrowthBoundMb = 1024.0;
#endif

using backend::BackendError;
using backend::firebase::FirestoreDocumentDatabase;
using backend::firebase::FirestoreOptions;
using backend::google::ApiAuthorization;
using backend::google::DriveClient;
using backend::google::DriveClientOptions;

// Resident memory of this process in MB from /proc: now, and the peak since
// the last resetPeak().
double statusMb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return 0;
}
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Runs `call`, which must fail, and gives its error; prints the figures.
struct Outcome {
  std::optional<QString> error;
  double seconds = 0;
  double peakGrowthMb = 0;
};
template <typename Call>
Outcome measured(const char* name, Call call) {
  resetPeak();
  const double before = statusMb("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  Outcome outcome;
  try {
    call();
  } catch (const BackendError& e) {
    outcome.error = e.text();
  }
  outcome.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
  outcome.peakGrowthMb = std::max(0.0, statusMb("VmHWM:") - before);
  std::printf("[ figures ] %-44s %6.2f s to the error, peak +%.1f MB\n", name, outcome.seconds, outcome.peakGrowthMb);
  std::fflush(stdout);
  return outcome;
}

// ---- Firestore ----

QByteArray documentName(const QString& id) {
  return "projects/demo-test/databases/(default)/documents/invoices/" + id.toUtf8();
}

// A runQuery page of `count` documents named d<first>, d<first+1>, ...
QByteArray page(int first, int count) {
  QJsonArray out;
  for (int i = 0; i < count; ++i) {
    const QString id = QStringLiteral("d%1").arg(first + i, 9, 10, QLatin1Char('0'));
    out.append(QJsonObject{
        {QStringLiteral("document"),
         QJsonObject{{QStringLiteral("name"), QString::fromUtf8(documentName(id))},
                     {QStringLiteral("fields"),
                      QJsonObject{{QStringLiteral("companyId"), QJsonObject{{QStringLiteral("stringValue"), u"c1"_qs}}},
                                  {QStringLiteral("description"),
                                   QJsonObject{{QStringLiteral("stringValue"), QString(400, u'x')}}}}}}}});
  }
  return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

int limitOf(const HttpRequest& r) {
  return QJsonDocument::fromJson(r.body).object()[u"structuredQuery"].toObject()[u"limit"].toInt();
}

// The number after "d" of the startAt cursor, or -1 for the first page.
int cursorOf(const HttpRequest& r) {
  const QJsonObject query = QJsonDocument::fromJson(r.body).object()[u"structuredQuery"].toObject();
  if (!query.contains(u"startAt")) return -1;
  const QString ref = query[u"startAt"].toObject()[u"values"].toArray()[0].toObject()[u"referenceValue"].toString();
  return ref.mid(ref.lastIndexOf(u'd') + 1).toInt();
}

TEST(HostileFirestore, EveryMisbehaviourEndsInAClearErrorWithinTheDeadline) {
  ensureApplication();
  struct Case {
    const char* name;
    std::function<HostileAnswer(const HttpRequest&)> answer;
    QStringList errors;  // the error starts with one of these
  };
  const QString outOfOrder = u"The cloud database sent a page out of order"_qs;
  const QString tooLarge = u"The cloud database sent an answer larger than"_qs;
  const QString deadline = u"The cloud database did not finish the query within 3 seconds."_qs;
  const QString noAnswer = u"The cloud database did not answer within 1 seconds."_qs;
  const std::vector<Case> cases = {
      {"full pages whose last id does not move",
       [](const HttpRequest& r) { return HostileAnswer::whole(200, page(0, limitOf(r))); },
       {outOfOrder}},
      {"a cursor that goes back",
       [](const HttpRequest& r) {
         return HostileAnswer::whole(200, page(cursorOf(r) < 0 ? 500 : cursorOf(r) - 250, limitOf(r)));
       },
       {outOfOrder}},
      {"full pages for ever, moving on",
       [](const HttpRequest& r) { return HostileAnswer::whole(200, page(cursorOf(r) + 1, limitOf(r))); },
       {deadline}},
      {"a body that never ends",
       [](const HttpRequest&) { return HostileAnswer::endless(R"({"readTime":"x"},)"); },
       {tooLarge}},
      {"a body that comes a byte at a time",
       [](const HttpRequest&) { return HostileAnswer::drip(page(0, 1)); },
       {deadline, noAnswer}},
      {"a server that never answers", [](const HttpRequest&) { return HostileAnswer::silent(); }, {deadline, noAnswer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileHttpServer server(c.answer);
    FakeIdTokens tokens;
    tokens.uid = u"u1"_qs;
    QNetworkAccessManager network;
    FirestoreOptions options{.projectId = u"demo-test"_qs, .origin = server.url(QString())};
    options.http.timeout = std::chrono::milliseconds(1000);
    options.http.retry = {
        .attempts = 3, .firstDelay = std::chrono::milliseconds(5), .maxDelay = std::chrono::milliseconds(20)};
    options.queryDeadline = std::chrono::milliseconds(3000);
    options.maxDocumentAnswerBytes = 512 * 1024;
    options.maxAnswerBytes = 2 * 1024 * 1024;
    FirestoreDocumentDatabase db(network, tokens, options);
    const Outcome outcome = measured(
        c.name, [&] { await(db.query(u"invoices"_qs, backend::FieldFilter::equals(u"companyId"_qs, u"c1"_qs))); });
    ASSERT_TRUE(outcome.error) << "the query ended without an error";
    EXPECT_TRUE(std::any_of(c.errors.cbegin(), c.errors.cend(), [&](const QString& e) {
      return outcome.error->startsWith(e);
    })) << outcome.error->toStdString();
    // What a page may hold, a few times over: never the gigabytes of a
    // server that is let go on.
    EXPECT_LT(outcome.peakGrowthMb, kGrowthBoundMb);
  }
}

// ---- Drive ----

class HostileDrive : public ::testing::Test {
 protected:
  void SetUp() override { ensureApplication(); }

  static backend::google::GoogleSignInOptions googleOptions(const fake_google::FakeGoogle& google) {
    return {.clientId = fake_google::kClientId,
            .authorizationEndpoint = google.server.url(QStringLiteral("/auth")),
            .tokenEndpoint = google.server.url(QStringLiteral("/token")),
            .scopes = QStringLiteral("email ") + backend::google::kDriveFileScope};
  }
  DriveClientOptions options(const HostileHttpServer& server) const {
    DriveClientOptions o;
    o.apiHost = server.url(QString());
    o.multipartLimit = 1000;
    o.chunkBytes = 256 * 1024;
    o.firstBackoff = std::chrono::milliseconds(1);
    o.maxBackoff = std::chrono::milliseconds(4);
    o.callDeadline = std::chrono::milliseconds(2000);
    o.minimumRate = 1024 * 1024;
    o.maxDownloadBytes = 4 * 1024 * 1024;
    return o;
  }

  fake_google::FakeGoogle google;
  fake_google::HttpClientBrowser browser;
  ApiAuthorization auth{googleOptions(google), browser};
};

// The answer to starting a resumable upload: the session's address.
HostileAnswer sessionStarted(const HostileHttpServer& server) {
  HostileAnswer a = HostileAnswer::whole(200);
  a.headers.append({"Location", server.url(QStringLiteral("/upload/session/1")).toEncoded()});
  return a;
}

TEST_F(HostileDrive, EveryMisbehaviourEndsInAClearErrorWithinTheDeadline) {
  enum class Call { upload, download, find };
  struct Case {
    const char* name;
    Call call;
    // The answer to a chunk or status request of an upload, else to any.
    std::function<HostileAnswer(const HttpRequest&)> answer;
    const char* error;  // the start of it
  };
  const auto withRange = [](QByteArray range) {
    HostileAnswer a = HostileAnswer::whole(308);
    if (!range.isEmpty()) a.headers.append({"Range", range});
    return a;
  };
  const std::vector<Case> cases = {
      {"308 without a Range, again and again", Call::upload, [&](const HttpRequest&) { return withRange({}); },
       "Google Drive stopped taking the upload."},
      {"308 with bytes=0-0, again and again", Call::upload, [&](const HttpRequest&) { return withRange("bytes=0-0"); },
       "Google Drive stopped taking the upload."},
      {"a download a byte at a time", Call::download,
       [](const HttpRequest&) { return HostileAnswer::drip("{\"companies\":[]}"); },
       "Google Drive took too long to answer."},
      {"a download that never ends", Call::download,
       [](const HttpRequest&) { return HostileAnswer::endless("0123456789abcdef"); },
       "The file on Google Drive is larger than 4 MB."},
      {"a server that never answers", Call::find, [](const HttpRequest&) { return HostileAnswer::silent(); },
       "Google Drive took too long to answer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileHttpServer* self = nullptr;
    HostileHttpServer server([&](const HttpRequest& r) {
      if (r.path == "/upload/drive/v3/files") return sessionStarted(*self);
      return c.answer(r);
    });
    self = &server;
    DriveClient drive(options(server), auth);
    const QByteArray content(3 * 256 * 1024, 'x');
    const Outcome outcome = measured(c.name, [&] {
      switch (c.call) {
        case Call::upload:
          await(drive.createFile(u"venquil_backup.json"_qs, content));
          break;
        case Call::download:
          await(drive.download(u"file-1"_qs));
          break;
        case Call::find:
          await(drive.findFiles(u"venquil_backup.json"_qs));
          break;
      }
    });
    ASSERT_TRUE(outcome.error) << "the call ended without an error";
    EXPECT_TRUE(outcome.error->startsWith(QString::fromUtf8(c.error))) << outcome.error->toStdString();
    EXPECT_LT(outcome.peakGrowthMb, kGrowthBoundMb);
    // An upload that is never taken stops after a few chunks.
    if (c.call == Call::upload) {
      EXPECT_LE(server.requests, 10);
    }
  }
}

}  // namespace
}  // namespace venquil::test
