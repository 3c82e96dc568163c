// The documents in Cloud Firestore, through its REST API, as the signed-in
// account: Firestore's own access rules (firestore.rules) decide what it may
// read and write.
#pragma once

#include "backend/document_database.h"
#include "backend/firebase/http.h"
#include "backend/firebase/id_tokens.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace venquil::backend::firebase {

struct FirestoreOptions {
  QString projectId;
  // https://firestore.googleapis.com, or http://host:port of an emulator or
  // a test server.
  QUrl origin = QUrl(QStringLiteral("https://firestore.googleapis.com"));
  HttpOptions http;
  // Documents per query page, at most.
  int pageSize = 1000;
  // A whole query, every page and every retry of it, ends by then.
  std::chrono::milliseconds queryDeadline{10 * 60'000};
  // Bounds on one answer's body. Firestore keeps a document under 1 MiB; in
  // the REST form, where every value is an object naming its type, one such
  // document stays under maxDocumentAnswerBytes. A page of n documents may
  // take n times that, up to maxAnswerBytes; the page size shrinks so that
  // pages stay near pageTargetBytes, far below that (invoices carry the
  // company's logo, so a page of 1,000 of them can be tens of MB).
  qint64 maxDocumentAnswerBytes = 16 * 1024 * 1024;
  qint64 maxAnswerBytes = 64 * 1024 * 1024;
  qint64 pageTargetBytes = 8 * 1024 * 1024;
  // Values per is-one-of query. Firestore allows 30, but its rules may read
  // at most ten documents for one query, and firestore.rules reads the
  // company each value names.
  int maxValuesPerQuery = 10;
  // Bytes of JSON per commit. Firestore refuses requests over 10 MiB, its
  // emulator (what the rules are checked on) refuses over 4 MiB; the binary
  // form it measures is no larger than this JSON.
  qsizetype maxCommitBytes = 3584 * 1024;
  // Writes per commit. Firestore checks the rules of every write in a
  // commit within one request's deadline: its emulator takes about 10 ms a
  // deletion, so a company's 24,000 deletions in one commit ran out of time,
  // and the retry then waited on the first attempt's locks until it failed.
  int maxWritesPerCommit = 500;
};

class FirestoreDocumentDatabase : public DocumentDatabase {
 public:
  // `network` and `tokens` must outlive this object, and this object every
  // operation it started.
  FirestoreDocumentDatabase(QNetworkAccessManager& network, IdTokenSource& tokens, FirestoreOptions options);

  QCoro::Task<Documents> get(QString collection, QString id) override;
  // In document-id order. An is-one-of query is split into queries of
  // maxValuesPerQuery values; every query is read in pages.
  QCoro::Task<Documents> query(QString collection, FieldFilter filter) override;
  // One runQuery, ordered and limited on the server; the time field's
  // bounds and cursor go as timestamps (the server's request time is one).
  QCoro::Task<Documents> queryTimePage(TimePage page) override;
  QCoro::Task<> remove(QString collection, QString id) override;
  // One commit when the batch fits into one request, so all or nothing. A
  // larger batch goes in several, each all or nothing but not the whole:
  // companies go last, so a failure part-way leaves every company whose
  // records were not all deleted still there, to be deleted again.
  QCoro::Task<> commit(DeleteBatch batch) override;
  // As commit: one request when it fits, else several with the companies
  // first, so that the records written after them find their company. A
  // batch larger than one request is not all-or-nothing.
  QCoro::Task<> commitWrites(WriteBatch batch) override;
  // Reads the counter and writes it on condition that it is still as read
  // (by its update time, or that it is still missing); another writer in
  // between makes it read and try again, up to kCounterTries times.
  QCoro::Task<std::int64_t> raiseCounter(QString collection, QString id, QString companyId, std::int64_t floor,
                                         std::int64_t step) override;
  static constexpr int kCounterTries = 20;

  [[nodiscard]] const FirestoreOptions& options() const { return options_; }

 protected:
  QCoro::Task<> setDocument(QString collection, QString id, std::string data) override;
  // A write with the precondition that no document has the id.
  QCoro::Task<> createDocument(QString collection, QString id, std::string data) override;

 private:
  using Clock = std::chrono::steady_clock;
  // One request, retried by the policy, with one token refresh after an
  // UNAUTHENTICATED, and given up on at `deadline` when there is one. Gives
  // the 2xx body; throws BackendError otherwise.
  QCoro::Task<QByteArray> call(QByteArray method, QString path, QByteArray body, qint64 maxAnswerBytes,
                               std::optional<Clock::time_point> deadline);
  QCoro::Task<QByteArray> call(QByteArray method, QString path, QByteArray body);
  QCoro::Task<Documents> queryAll(QString collection, FieldFilter filter, Clock::time_point deadline);
  QCoro::Task<> commitParts(QList<QByteArray> writes);

  [[nodiscard]] QString documentName(const QString& collection, const QString& id) const;
  [[nodiscard]] QUrl url(const QString& path) const;

  QNetworkAccessManager& network_;
  IdTokenSource& tokens_;
  FirestoreOptions options_;
  QString root_;  // projects/{p}/databases/(default)/documents
};

}  // namespace venquil::backend::firebase
