// Collections of JSON documents keyed by id. A document's data is one JSON
// object; integers come back as integers and reals as reals.
#pragma once

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace venquil::backend {

// A value a query compares a field with. A text never equals a number.
using FieldValue = std::variant<QString, std::int64_t, double>;

struct FieldFilter {
  enum class Op { equals, isOneOf };
  QString field;  // a top-level key of the document
  Op op = Op::equals;
  QList<FieldValue> values;  // one for equals

  static FieldFilter equals(QString field, FieldValue value);
  static FieldFilter isOneOf(QString field, QList<FieldValue> values);
  static FieldFilter isOneOf(QString field, const QStringList& values);
};

// Documents as one query gave them back, in the database's order. Cheap to
// copy: copies share the parsed data.
class Documents {
 public:
  Documents() = default;
  // `array` holds one object per id, in the same order.
  Documents(QStringList ids, std::shared_ptr<const json::Document> array);

  [[nodiscard]] qsizetype size() const { return ids_.size(); }
  [[nodiscard]] bool isEmpty() const { return ids_.isEmpty(); }
  [[nodiscard]] const QString& id(qsizetype i) const { return ids_[i]; }
  [[nodiscard]] const json::Value& data(qsizetype i) const;
  [[nodiscard]] const QStringList& ids() const { return ids_; }

 private:
  QStringList ids_;
  std::shared_ptr<const json::Document> array_;
};

// Takes the documents of a query one by one, as they are read. The database
// calls it on the thread it reads on, which need not be the caller's, and
// from one thread at a time; what it gathered is the caller's again once
// the query's task has ended.
class DocumentSink {
 public:
  virtual ~DocumentSink() = default;
  // `data` is an object, valid during the call only. An exception ends the
  // query and reaches its caller.
  virtual void take(const QString& id, const json::Value& data) = 0;
};

// Deletions that take effect together or not at all.
class DeleteBatch {
 public:
  struct Target {
    QString collection;
    QString id;
    bool operator==(const Target&) const = default;
  };
  void remove(QString collection, QString id) { targets_.append({std::move(collection), std::move(id)}); }
  [[nodiscard]] const QList<Target>& targets() const { return targets_; }
  [[nodiscard]] qsizetype size() const { return targets_.size(); }

 private:
  QList<Target> targets_;
};

// Whole-document writes, creations and deletions that take effect together
// or not at all, on a database that can; see commitWrites.
class WriteBatch {
 public:
  enum class Mode {
    set,     // create or replace as a whole
    create,  // only if no document has the id (as DocumentDatabase::create)
    remove,  // deleting what is not there is no error
  };
  struct Write {
    QString collection;
    QString id;
    std::string data;  // the compact JSON text of an object; empty for a removal
    Mode mode = Mode::set;
    // A top-level field the database sets to its own clock's time as it
    // stores the document (an ISO-8601 UTC text when read back); none when
    // empty.
    QString serverTimeField;
  };
  void set(QString collection, QString id, std::string data) {
    writes_.append({std::move(collection), std::move(id), std::move(data)});
  }
  void create(QString collection, QString id, std::string data, QString serverTimeField = {}) {
    writes_.append({std::move(collection), std::move(id), std::move(data), Mode::create, std::move(serverTimeField)});
  }
  void remove(QString collection, QString id) {
    writes_.append({std::move(collection), std::move(id), std::string(), Mode::remove});
  }
  [[nodiscard]] const QList<Write>& writes() const { return writes_; }
  [[nodiscard]] qsizetype size() const { return writes_.size(); }

 private:
  QList<Write> writes_;
};

// The number of a counter document (see DocumentDatabase::raiseCounter);
// throws BackendError when it is not a whole number.
std::int64_t counterValue(const json::Value& data);
// A counter document's compact JSON text.
std::string counterDocument(const QString& companyId, std::int64_t value);

// `data` (a JSON object's text) with `field` set to the text `isoText`; for
// databases that set a write's server time themselves.
std::string withTimeField(const std::string& data, const QString& field, const QString& isoText);

// One page of the documents whose fields equal the given texts, newest first
// by a time field (an ISO-8601 UTC text, or the database's own time value;
// ties newest id first): what a long trail is read by, a page at a time.
struct TimePage {
  QString collection;
  // Every pair must hold: "companyId" first, as the access rules ask.
  QList<std::pair<QString, QString>> equals;
  QString timeField;
  std::optional<QString> from;   // times at or after this one
  std::optional<QString> until;  // times before this one
  // The time and id of the last document of the page before.
  std::optional<std::pair<QString, QString>> after;
  int limit = 100;
};

// Every operation may throw BackendError; a refusal by the access rules has a
// text that contains "permission-denied".
class DocumentDatabase {
 public:
  virtual ~DocumentDatabase() = default;

  // The one document with that id, or nothing when there is none.
  virtual QCoro::Task<Documents> get(QString collection, QString id) = 0;
  virtual QCoro::Task<Documents> query(QString collection, FieldFilter filter) = 0;
  // The documents query() gives, handed to `sink` in the same order, off the
  // user-interface thread: a large result is made into records without
  // holding up the window. This fallback runs query() and feeds the sink on
  // a worker thread; a database that reads rows itself feeds it as it reads.
  virtual QCoro::Task<> queryInto(QString collection, FieldFilter filter, std::shared_ptr<DocumentSink> sink);
  // Creates the document, or replaces it as a whole. `data` must be a JSON
  // object; it is copied before this returns, so it need not outlive the call.
  QCoro::Task<> set(const QString& collection, const QString& id, const json::Value& data);
  // Creates the document only if no document has that id, whichever account
  // holds it; otherwise throws BackendError with codes::kAlreadyExists and
  // changes nothing. `data` as for set().
  QCoro::Task<> create(const QString& collection, const QString& id, const json::Value& data);
  // This fallback reads every document of the first filter and keeps the
  // page; a database that can order and limit on its side does.
  virtual QCoro::Task<Documents> queryTimePage(TimePage page);
  // Deleting a document that does not exist is no error.
  virtual QCoro::Task<> remove(QString collection, QString id) = 0;
  virtual QCoro::Task<> commit(DeleteBatch batch) = 0;
  // Many documents in few round trips. This fallback writes them one by
  // one, in order, and stops at the first failure (a server time is this
  // machine's); a database that can write them together does.
  virtual QCoro::Task<> commitWrites(WriteBatch batch);
  // A counter document {"companyId": companyId, "lastNumber": n}, which
  // the access rules judge as a record of that company: sets n to
  // max(n, floor) + step and gives the new n; a missing counter counts from
  // 0. Two calls, from this program or another, never see the same n
  // before their step. This fallback reads and then writes, so a writer in
  // between is not seen; a database that can make it one step does.
  virtual QCoro::Task<std::int64_t> raiseCounter(QString collection, QString id, QString companyId, std::int64_t floor,
                                                 std::int64_t step);

 protected:
  // `data` is the compact JSON text of an object.
  virtual QCoro::Task<> setDocument(QString collection, QString id, std::string data) = 0;
  // This fallback looks before it writes, so a writer in between is not
  // seen; a database that can make the check and the write one step does.
  virtual QCoro::Task<> createDocument(QString collection, QString id, std::string data);
};

}  // namespace venquil::backend
