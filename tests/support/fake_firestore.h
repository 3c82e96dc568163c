// A Firestore REST server on 127.0.0.1 for the cloud database's tests and
// benchmarks: documents get, patch (whole) and delete, runQuery with an EQUAL
// or IN field filter, name order, a startAt cursor and a limit, and commit,
// with Firestore's error shapes and limits (30 values per IN, a request size
// cap, ten companies read by the rules per request), the exists
// precondition of a patch and the exists and updateTime ones of a commit. It checks the same
// ownership rules as firestore.rules, reading the
// account from the unsigned ID tokens the Auth emulator and FakeIdTokens
// issue, and injects faults on request.
#pragma once

#include "backend/firebase/id_tokens.h"
#include "core/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <map>
#include <optional>

class QTcpSocket;

namespace venquil::test {

// ID tokens as the Auth emulator makes them (unsigned JWTs), for one account
// at a time; counts the refreshes it was asked for.
class FakeIdTokens : public backend::firebase::IdTokenSource {
 public:
  QCoro::Task<QString> idToken(bool forceRefresh) override;

  // Empty: nobody signed in.
  QString uid;
  QString email;
  // The next token handed out (until a refresh) has already expired.
  bool nextExpired = false;
  int refreshes = 0;

  static QString make(const QString& uid, const QString& email, qint64 expiresAtSecs);
};

class FakeFirestore : public QObject {
 public:
  enum class Fault {
    slow,             // answered after `slowBy`
    hang,             // never answered
    unavailable,      // 503 UNAVAILABLE
    unauthenticated,  // 401 UNAUTHENTICATED
    malformed,        // 200 with a body that is no JSON
    dropped,          // the connection closed half-way through the answer
    quotaExceeded,    // 429 RESOURCE_EXHAUSTED, a spent quota
    messageTooLarge,  // 429 RESOURCE_EXHAUSTED for the request's size, as the emulator answers over 4 MiB
  };

  explicit FakeFirestore(QString projectId = QStringLiteral("demo-test"));
  ~FakeFirestore() override;

  // http://127.0.0.1:port
  [[nodiscard]] QUrl origin() const;

  // After `skip` of them, the next `times` requests whose "METHOD path"
  // contains `matching` meet the fault; faults are used up in the order
  // they were added.
  void inject(Fault fault, int times = 1, QByteArray matching = {}, int skip = 0);
  void clearFaults() { faults_.clear(); }
  std::chrono::milliseconds slowBy{2000};
  // Added to every answer, as a distant server would.
  std::chrono::milliseconds latency{0};
  qsizetype maxRequestBytes = 10 * 1024 * 1024;

  // Documents as plain JSON objects, written or read past the rules.
  void put(const QString& collection, const QString& id, const json::Value& object);
  [[nodiscard]] std::optional<std::string> plain(const QString& collection, const QString& id) const;
  [[nodiscard]] qsizetype count(const QString& collection) const;

  // "METHOD path" of every request, in order, and how many were runQuery
  // and commit calls.
  QList<QByteArray> requests;
  [[nodiscard]] int countOf(QByteArrayView suffix) const;
  // The largest request body seen.
  qsizetype largestRequest = 0;

 private:
  struct Stored {
    std::string fields;                    // the compact "fields" object
    QHash<QString, std::string> topLevel;  // compact Value of each field
    std::optional<QString> companyId, ownerUid;
    std::int64_t version = 0;  // its updateTime, a microsecond a write
  };
  using Collection = std::map<QString, Stored>;
  using Store = std::map<QString, Collection>;
  struct Answer {
    int status = 200;
    QByteArray body;
  };
  struct PendingFault {
    Fault fault;
    int times;
    QByteArray matching;
    int skip;
  };

  void read(QTcpSocket* socket);
  void respond(QTcpSocket* socket, const QByteArray& method, const QByteArray& target, const QByteArray& body,
               const QByteArray& authorization);
  // `query` is the request's query string, without the "?".
  Answer handle(const QByteArray& method, const QString& path, const QByteArray& query, const QByteArray& body,
                const QString& uid);
  Answer runQuery(const json::Value& request, const QString& uid);
  Answer commit(const json::Value& request, const QString& uid);

  static Stored stored(const json::Value& fields);
  static bool ownsCompany(const Store& s, const QString& uid, const QString& companyId);
  static bool mayRead(const Store& s, const QString& uid, const QString& collection, const Stored& doc);
  // A whole-document write judged as firestore.rules judges it: the existing
  // document against the data before, the new one against the data after.
  static bool mayWrite(const Store& before, const Store& after, const QString& uid, const QString& collection,
                       const Stored* existing, const Stored& incoming);
  [[nodiscard]] QByteArray documentJson(const QString& collection, const QString& id, const Stored& doc) const;
  [[nodiscard]] QString root() const;

  // Gives the document the next updateTime.
  Stored& stamped(Stored& doc) {
    doc.version = ++writes_;
    return doc;
  }
  static QByteArray updateTimeOf(const Stored& doc);

  QString projectId_;
  Store store_;
  std::int64_t writes_ = 0;
  QList<PendingFault> faults_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QTcpServer server_;
};

}  // namespace venquil::test
