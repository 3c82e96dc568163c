#include "backend/embedded/documents.h"

#include "backend/backend_error.h"
#include "backend/embedded/access_rules.h"
#include "backend/embedded/engine.h"
#include "models/invoice_number.h"

#include <rapidjson/document.h>
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace venquil::backend::embedded {
namespace {

// The stored documents of a result. Rows are parsed a batch at a time, each
// batch straight into the result's own allocator: one parse per many small
// documents, and never a joined copy of a large result (growing one copied
// it over and over into fresh memory, most of the time of a large query).
class Results {
 public:
  Results() : array_(std::make_shared<json::Document>()) {
    array_->SetArray();
    batch_.reserve(kBatchBytes + kBatchBytes / 4);
  }

  void add(const QString& id, std::string_view text) {
    batch_ += batchRows_ == 0 ? '[' : ',';
    batch_ += text;
    ++batchRows_;
    ids_.append(id);
    if (batch_.size() >= kBatchBytes) flush();
  }

  Documents take() {
    flush();
    return {std::move(ids_), std::move(array_)};
  }

 private:
  static constexpr std::size_t kBatchBytes = 256 * 1024;

  void flush() {
    if (batchRows_ == 0) return;
    batch_ += ']';
    json::Allocator& allocator = array_->GetAllocator();
    json::Document part;
    try {
      part = json::parse(batch_, allocator);
    } catch (const json::Error& e) {
      throw BackendError(codes::kDataLoss, QStringLiteral("A stored document is damaged: %1").arg(e.text()));
    }
    bool ok = part.IsArray() && part.Size() == static_cast<rapidjson::SizeType>(batchRows_);
    for (rapidjson::SizeType i = 0; ok && i < part.Size(); ++i)
      ok = part[i].IsObject();
    if (!ok) throw BackendError(codes::kDataLoss, QStringLiteral("A stored document is damaged."));
    for (rapidjson::SizeType i = 0; i < part.Size(); ++i)
      array_->PushBack(part[i].Move(), allocator);
    batch_.clear();
    batchRows_ = 0;
  }

  QStringList ids_;
  std::shared_ptr<json::Document> array_;
  std::string batch_;
  qsizetype batchRows_ = 0;
};

// Constant statements for the fields a query may name, which the indexes
// serve. The "checked" forms also give the two fields the access rules look
// at, for the one query whose filter does not settle access on its own.
#define VQ_CHECKED "SELECT id, data, json_extract(data, '$.companyId'), json_extract(data, '$.ownerUid') "
#define VQ_PLAIN "SELECT id, data, NULL, NULL "
#define VQ_WHERE "FROM documents WHERE collection = ?1 AND "
#define VQ_EQUALS(select, path) select VQ_WHERE "json_extract(data, '" path "') = ?2 ORDER BY id"
#define VQ_ONE_OF(select, path) \
  select VQ_WHERE "json_extract(data, '" path "') IN (SELECT value FROM json_each(?2)) ORDER BY id"

struct QuerySql {
  QStringView field;
  const char* equals;
  const char* oneOf;
};
constexpr std::array<QuerySql, 3> kQueries = {
    QuerySql{u"companyId", VQ_EQUALS(VQ_PLAIN, "$.companyId"), VQ_ONE_OF(VQ_PLAIN, "$.companyId")},
    QuerySql{u"ownerUid", VQ_EQUALS(VQ_PLAIN, "$.ownerUid"), VQ_ONE_OF(VQ_PLAIN, "$.ownerUid")},
    QuerySql{u"ownerEmail", VQ_EQUALS(VQ_CHECKED, "$.ownerEmail"), VQ_ONE_OF(VQ_CHECKED, "$.ownerEmail")},
};

void bindFieldValue(Statement& s, int index, const FieldValue& v) {
  std::visit([&](const auto& x) { s.bind(index, x); }, v);
}

std::string valuesAsJsonArray(const QList<FieldValue>& values) {
  json::Document array(rapidjson::kArrayType);
  auto& alloc = array.GetAllocator();
  for (const FieldValue& v : values) {
    if (const auto* text = std::get_if<QString>(&v)) {
      array.PushBack(json::textValue(*text, alloc), alloc);
    } else if (const auto* integer = std::get_if<std::int64_t>(&v)) {
      array.PushBack(json::Value(*integer), alloc);
    } else {
      array.PushBack(json::Value(std::get<double>(v)), alloc);
    }
  }
  return json::toCompact(array);
}

// For a message: a NUL would end it early, other control characters garble it.
QString shown(QString text) {
  for (QChar& ch : text) {
    if (ch.category() == QChar::Other_Control) ch = u'?';
  }
  return text;
}

bool isFieldName(const QString& field) {
  if (field.isEmpty()) return false;
  for (const QChar ch : field) {
    if (ch == u'"' || ch == u'\\' || ch.category() == QChar::Other_Control) return false;
  }
  return true;
}

// Steps the query and hands each row the account may see to `row(id, text)`.
template <typename Row>
void runQuery(Connection& c, const QString& uid, const QString& collection, const FieldFilter& filter, Row&& row) {
  if (filter.values.isEmpty()) {
    if (filter.op == FieldFilter::Op::equals) {
      throw BackendError(codes::kInvalidArgument, QStringLiteral("An equality query needs a value."));
    }
    return;
  }
  if (!isFieldName(filter.field)) {
    throw BackendError(codes::kInvalidArgument,
                       QStringLiteral("\"%1\" is not a field name a query can use.").arg(shown(filter.field)));
  }
  const QuerySql* query = nullptr;
  for (const QuerySql& q : kQueries) {
    if (filter.field == q.field) query = &q;
  }
  Rules rules(c, uid);
  if (query == nullptr || !rules.mayQuery(collection, filter)) {
    throw denied(QStringLiteral("this account may not read the \"%1\" documents it asked for.").arg(collection));
  }
  const bool checkEach = query->field == u"ownerEmail";
  const bool equals = filter.op == FieldFilter::Op::equals;
  Statement& s = c.prepare(equals ? query->equals : query->oneOf);
  s.bind(1, collection);
  if (equals) {
    bindFieldValue(s, 2, filter.values.first());
  } else {
    s.bind(2, std::string_view(valuesAsJsonArray(filter.values)));
  }

  while (s.step()) {
    // A company that names the account's address but another owner is left
    // out, as if it were not there: the answer depends on the request alone.
    if (checkEach && !rules.mayUse(collection, {textColumn(s, 2), textColumn(s, 3)})) continue;
    try {
      row(s.text(0), s.utf8(1));
    } catch (...) {
      // A damaged document, or a sink's refusal, ends the read here; the
      // statement lets go of it.
      s.reset();
      throw;
    }
  }
}

Documents queryDocuments(Connection& c, const QString& uid, const QString& collection, const FieldFilter& filter) {
  Results results;
  runQuery(c, uid, collection, filter, [&results](const QString& id, std::string_view text) { results.add(id, text); });
  return results.take();
}

void takeRow(json::DocumentParser& parser, DocumentSink& sink, const QString& id, std::string_view text) {
  const json::Value* data = nullptr;
  try {
    data = &parser.parse(text);
  } catch (const json::Error& e) {
    throw BackendError(codes::kDataLoss, QStringLiteral("A stored document is damaged: %1").arg(e.text()));
  }
  if (!data->IsObject()) throw BackendError(codes::kDataLoss, QStringLiteral("A stored document is damaged."));
  sink.take(id, *data);
}

void queryIntoSink(Connection& c, const QString& uid, const QString& collection, const FieldFilter& filter,
                   DocumentSink& sink) {
  json::DocumentParser parser;
  runQuery(c, uid, collection, filter,
           [&](const QString& id, std::string_view text) { takeRow(parser, sink, id, text); });
}

// The field names are the program's own, checked to be plain names all the
// same: they are written into the statement so that the index of the
// activity trail (on literal paths) serves it.
bool isPlainName(const QString& name) {
  if (name.isEmpty()) return false;
  return std::all_of(name.cbegin(), name.cend(), [](QChar ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_';
  });
}

// Connection::prepare keeps statements by the address of their constant
// text: each form of the page's statement is kept once for the program's
// life (a few dozen at most: which filters, which bounds).
const char* interned(const QString& sql) {
  static std::mutex mutex;
  static std::set<std::string> texts;
  const std::lock_guard lock(mutex);
  return texts.insert(sql.toStdString()).first->c_str();
}

Documents queryTimePageIn(Connection& c, const QString& uid, const TimePage& page) {
  if (page.equals.isEmpty() || page.equals.first().first != u"companyId" || !isPlainName(page.collection) ||
      !isPlainName(page.timeField)) {
    throw BackendError(codes::kInvalidArgument, QStringLiteral("A page is asked for by company and a time field."));
  }
  Rules rules(c, uid);
  if (!rules.mayQuery(page.collection, FieldFilter::equals(QStringLiteral("companyId"), page.equals.first().second))) {
    throw denied(QStringLiteral("this account may not read the \"%1\" documents it asked for.").arg(page.collection));
  }
  const QString time = QStringLiteral("json_extract(data, '$.%1')").arg(page.timeField);
  QString sql = QStringLiteral("SELECT id, data FROM documents WHERE collection = '%1'").arg(page.collection);
  QStringList binds;
  for (const auto& [field, value] : page.equals) {
    if (!isPlainName(field)) {
      throw BackendError(codes::kInvalidArgument, QStringLiteral("\"%1\" is not a field name.").arg(shown(field)));
    }
    binds.append(value);
    sql += QStringLiteral(" AND json_extract(data, '$.%1') = ?%2").arg(field).arg(binds.size());
  }
  if (page.from) {
    binds.append(*page.from);
    sql += QStringLiteral(" AND %1 >= ?%2").arg(time).arg(binds.size());
  }
  if (page.until) {
    binds.append(*page.until);
    sql += QStringLiteral(" AND %1 < ?%2").arg(time).arg(binds.size());
  }
  if (page.after) {
    binds.append(page.after->first);
    binds.append(page.after->second);
    sql +=
        QStringLiteral(" AND (%1 < ?%2 OR (%1 = ?%2 AND id < ?%3))").arg(time).arg(binds.size() - 1).arg(binds.size());
  }
  sql += QStringLiteral(" ORDER BY %1 DESC, id DESC LIMIT %2").arg(time).arg(std::max(page.limit, 0));
  Statement& s = c.prepare(interned(sql));
  for (qsizetype i = 0; i < binds.size(); ++i)
    s.bind(static_cast<int>(i + 1), binds[i]);
  Results results;
  while (s.step())
    results.add(s.text(0), s.utf8(1));
  return results.take();
}

Documents getDocument(Connection& c, const QString& uid, const QString& collection, const QString& id) {
  Rules rules(c, uid);
  Statement& s = c.prepare(
      "SELECT data, json_extract(data, '$.companyId'), json_extract(data, '$.ownerUid') "
      "FROM documents WHERE collection = ?1 AND id = ?2");
  s.bind(1, collection).bind(2, id);
  if (!s.step()) return {};
  const Ownership o{textColumn(s, 1), textColumn(s, 2)};
  // Another account's document is answered as a missing one: a refusal would
  // tell that the id exists.
  if (!rules.mayUse(collection, o)) {
    s.reset();
    return {};
  }
  const std::string text(s.utf8(0));
  s.run();
  Results results;
  results.add(id, text);
  return results.take();
}

// The rules of a set: the account may own the document as it will be, and
// the one it replaces. An activity line is never replaced.
void checkWrite(Connection& c, Rules& rules, const QString& collection, const QString& id, const std::string& data) {
  Ownership incoming;
  {
    Statement& s = c.prepare("SELECT json_extract(?1, '$.companyId'), json_extract(?1, '$.ownerUid')");
    s.bind(1, std::string_view(data));
    s.step();
    incoming = {textColumn(s, 0), textColumn(s, 1)};
    s.run();
  }
  const auto existing = rules.stored(collection, id);
  // A counter goes by its company's id, so no account can hold another
  // company's counter under a company of its own.
  if (collection == venquil::kInvoiceCountersCollection && incoming.companyId != id) {
    throw denied(QStringLiteral("a counter's id must be its company's: \"%1\".").arg(id));
  }
  if (!rules.mayUse(collection, incoming) || (existing && !rules.mayUse(collection, *existing)) ||
      (existing && collection == kActivity)) {
    throw denied(QStringLiteral("this account may not write \"%1\" document \"%2\".").arg(collection, id));
  }
}

// The rules of a deletion, the batch's other deletions given: an activity
// line goes only with its company.
void checkDelete(Rules& rules, const QString& collection, const QString& id,
                 const QList<DeleteBatch::Target>& companiesDeleted) {
  const auto existing = rules.stored(collection, id);
  if (!existing) return;
  bool allowed = rules.mayUse(collection, *existing);
  if (allowed && collection == kActivity) {
    allowed = existing->companyId &&
              companiesDeleted.contains(DeleteBatch::Target{kCompanies.toString(), *existing->companyId});
  }
  if (!allowed) {
    throw denied(QStringLiteral("this account may not delete \"%1\" document \"%2\".").arg(collection, id));
  }
}

// `timePath` names the field set to the engine's own clock ("$.serverTime"),
// or is empty.
void writeDocument(Connection& c, const QString& collection, const QString& id, const std::string& data,
                   const QString& timePath = {}) {
  if (!timePath.isEmpty()) {
    c.prepare(
         "INSERT INTO documents(collection, id, data) "
         "VALUES (?1, ?2, json_set(?3, ?4, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))) "
         "ON CONFLICT(collection, id) DO UPDATE SET data = excluded.data")
        .bind(1, collection)
        .bind(2, id)
        .bind(3, std::string_view(data))
        .bind(4, timePath)
        .run();
    return;
  }
  c.prepare(
       "INSERT INTO documents(collection, id, data) VALUES (?1, ?2, ?3) "
       "ON CONFLICT(collection, id) DO UPDATE SET data = excluded.data")
      .bind(1, collection)
      .bind(2, id)
      .bind(3, std::string_view(data))
      .run();
}

void setDocumentIn(Connection& c, const QString& uid, const QString& collection, const QString& id,
                   const std::string& data) {
  Transaction transaction(c);
  Rules rules(c, uid);
  checkWrite(c, rules, collection, id, data);
  writeDocument(c, collection, id, data);
  transaction.commit();
}

bool isTaken(Connection& c, const QString& collection, const QString& id) {
  Statement& taken = c.prepare("SELECT 1 FROM documents WHERE collection = ?1 AND id = ?2");
  taken.bind(1, collection).bind(2, id);
  const bool found = taken.step();
  taken.reset();
  return found;
}

// Any account's document holds the id: as a cloud database does, the id is
// checked before the rules, so the caller learns to pick another.
void createDocumentIn(Connection& c, const QString& uid, const QString& collection, const QString& id,
                      const std::string& data) {
  Transaction transaction(c);
  if (isTaken(c, collection, id)) throw alreadyExists(collection, id);
  Rules rules(c, uid);
  checkWrite(c, rules, collection, id, data);
  c.prepare("INSERT INTO documents(collection, id, data) VALUES (?1, ?2, ?3)")
      .bind(1, collection)
      .bind(2, id)
      .bind(3, std::string_view(data))
      .run();
  transaction.commit();
}

QString timePathOf(const WriteBatch::Write& w) {
  return w.serverTimeField.isEmpty() ? QString() : QStringLiteral("$.\"%1\"").arg(w.serverTimeField);
}

void setDocumentsIn(Connection& c, const QString& uid, const QList<WriteBatch::Write>& writes) {
  Transaction transaction(c);
  Rules rules(c, uid);
  // All judged before any is written, as a cloud database judges a batch:
  // a company in the batch does not yet make its records the account's.
  for (const WriteBatch::Write& w : writes) {
    switch (w.mode) {
      case WriteBatch::Mode::create:
        if (isTaken(c, w.collection, w.id)) throw alreadyExists(w.collection, w.id);
        checkWrite(c, rules, w.collection, w.id, w.data);
        break;
      case WriteBatch::Mode::set:
        checkWrite(c, rules, w.collection, w.id, w.data);
        break;
      case WriteBatch::Mode::remove:
        checkDelete(rules, w.collection, w.id, {});
        break;
    }
  }
  for (const WriteBatch::Write& w : writes) {
    if (w.mode == WriteBatch::Mode::remove) {
      c.prepare("DELETE FROM documents WHERE collection = ?1 AND id = ?2").bind(1, w.collection).bind(2, w.id).run();
    } else {
      writeDocument(c, w.collection, w.id, w.data, timePathOf(w));
    }
  }
  transaction.commit();
}

void deleteDocuments(Connection& c, const QString& uid, const QList<DeleteBatch::Target>& targets) {
  Transaction transaction(c);
  Rules rules(c, uid);
  QList<DeleteBatch::Target> companies;
  for (const auto& t : targets) {
    if (t.collection == kCompanies) companies.append(t);
  }
  // Every deletion is judged against the file as it was before the batch,
  // as a cloud database judges a batch: deleting the company first must not
  // make its records look ownerless.
  for (const auto& t : targets)
    checkDelete(rules, t.collection, t.id, companies);
  for (const auto& t : targets) {
    c.prepare("DELETE FROM documents WHERE collection = ?1 AND id = ?2").bind(1, t.collection).bind(2, t.id).run();
  }
  transaction.commit();
}

std::int64_t raiseCounterIn(Connection& c, const QString& uid, const QString& collection, const QString& id,
                            const QString& companyId, std::int64_t floor, std::int64_t step) {
  Transaction transaction(c);
  Rules rules(c, uid);
  std::optional<std::int64_t> stored;
  {
    Statement& s = c.prepare("SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
    s.bind(1, collection).bind(2, id);
    if (s.step()) {
      const std::string text(s.utf8(0));
      s.run();
      json::Document data;
      try {
        data = json::parse(text);
      } catch (const json::Error& e) {
        throw BackendError(codes::kDataLoss, QStringLiteral("A stored counter is damaged: %1").arg(e.text()));
      }
      if (!data.IsObject()) throw BackendError(codes::kDataLoss, QStringLiteral("A stored counter is damaged."));
      stored = counterValue(data);
    }
  }
  const std::int64_t raised = std::max(stored.value_or(0), floor) + step;
  const std::string data = counterDocument(companyId, raised);
  // Judged as the write would be even when nothing changes: the answer
  // tells the number, which only the company's owner may read.
  checkWrite(c, rules, collection, id, data);
  if (stored && raised == *stored) return raised;
  writeDocument(c, collection, id, data);
  transaction.commit();
  return raised;
}

}  // namespace

QCoro::Task<std::int64_t> EmbeddedDocumentDatabase::raiseCounter(QString collection, QString id, QString companyId,
                                                                 std::int64_t floor, std::int64_t step) {
  const QString uid = callerUid();
  checkCaller(uid, collection);
  checkDocumentId(id);
  auto work = [uid, collection, id, companyId, floor, step](Connection& c) {
    return raiseCounterIn(c, uid, collection, id, companyId, floor, step);
  };
  co_return co_await engine_.run(std::move(work));
}

QCoro::Task<Documents> EmbeddedDocumentDatabase::get(QString collection, QString id) {
  const QString uid = callerUid();
  checkCaller(uid, collection);
  auto work = [uid, collection, id](Connection& c) { return getDocument(c, uid, collection, id); };
  co_return co_await engine_.run(std::move(work));
}

QCoro::Task<Documents> EmbeddedDocumentDatabase::query(QString collection, FieldFilter filter) {
  const QString uid = callerUid();
  checkCaller(uid, collection);
  auto work = [uid, collection, filter](Connection& c) { return queryDocuments(c, uid, collection, filter); };
  co_return co_await engine_.run(std::move(work));
}

QCoro::Task<> EmbeddedDocumentDatabase::queryInto(QString collection, FieldFilter filter,
                                                  std::shared_ptr<DocumentSink> sink) {
  const QString uid = callerUid();
  checkCaller(uid, collection);
  auto work = [uid, collection, filter, sink](Connection& c) { queryIntoSink(c, uid, collection, filter, *sink); };
  co_await engine_.run(std::move(work));
}

QCoro::Task<Documents> EmbeddedDocumentDatabase::queryTimePage(TimePage page) {
  const QString uid = callerUid();
  checkCaller(uid, page.collection);
  auto work = [uid, page](Connection& c) { return queryTimePageIn(c, uid, page); };
  co_return co_await engine_.run(std::move(work));
}

QCoro::Task<> EmbeddedDocumentDatabase::remove(QString collection, QString id) {
  DeleteBatch batch;
  batch.remove(collection, id);
  co_await commit(batch);
}

QCoro::Task<> EmbeddedDocumentDatabase::commit(DeleteBatch batch) {
  const QString uid = callerUid();
  if (uid.isEmpty()) throw nobodySignedIn();
  for (const auto& t : batch.targets()) {
    checkCaller(uid, t.collection);
    checkDocumentId(t.id);
  }
  if (batch.size() == 0) co_return;
  auto work = [uid, targets = batch.targets()](Connection& c) { deleteDocuments(c, uid, targets); };
  co_await engine_.run(std::move(work));
}

QCoro::Task<> EmbeddedDocumentDatabase::commitWrites(WriteBatch batch) {
  const QString uid = callerUid();
  if (uid.isEmpty()) throw nobodySignedIn();
  for (const WriteBatch::Write& w : batch.writes()) {
    checkCaller(uid, w.collection);
    checkDocumentId(w.id);
  }
  if (batch.size() == 0) co_return;
  auto work = [uid, writes = batch.writes()](Connection& c) { setDocumentsIn(c, uid, writes); };
  co_await engine_.run(std::move(work));
}

QCoro::Task<> EmbeddedDocumentDatabase::setDocument(QString collection, QString id, std::string data) {
  const QString uid = callerUid();
  checkCaller(uid, collection);
  checkDocumentId(id);
  auto work = [uid, collection, id, data = std::move(data)](Connection& c) {
    setDocumentIn(c, uid, collection, id, data);
  };
  co_await engine_.run(std::move(work));
}

QCoro::Task<> EmbeddedDocumentDatabase::createDocument(QString collection, QString id, std::string data) {
  const QString uid = callerUid();
  checkCaller(uid, collection);
  checkDocumentId(id);
  auto work = [uid, collection, id, data = std::move(data)](Connection& c) {
    createDocumentIn(c, uid, collection, id, data);
  };
  co_await engine_.run(std::move(work));
}

QString EmbeddedDocumentDatabase::callerUid() const {
  const auto user = signIn_.currentUser();
  return user ? user->uid() : QString();
}

}  // namespace venquil::backend::embedded
