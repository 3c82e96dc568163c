/*
 * Builds the larger database operations from get(), query(), setDocument() and remove(), awaiting
 * those calls one after another. Writes travel as compact JSON text, made before the first
 * suspension. Reads come back as Documents, a list of ids beside a shared JSON array. Time pages
 * are filtered and sorted in memory, and large results are fed to a sink on a worker thread.
 */
#include "backend/document_database.h"

#include "backend/backend_error.h"
#include "core/date_time.h"

#include <rapidjson/document.h>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>

namespace venquil::backend {
namespace {

// set() and create() are plain functions, so throwing there would fail at the call. As a coroutine
// this stores the error in the task, and the caller meets it at co_await like other failures. The
// co_return is never reached, but it belongs to the coroutine form.
QCoro::Task<> refuse(BackendError error) {
  throw error;
  co_return;
}

}  // namespace

// A missing number counts as 0, a counter not used yet. A number stored as 5.0 is a double to
// RapidJSON and is refused as damaged. `data` must be an object.
std::int64_t counterValue(const json::Value& data) {
  const auto last = data.FindMember("lastNumber");
  if (last == data.MemberEnd()) return 0;
  if (!last->value.IsInt64()) {
    throw BackendError(codes::kDataLoss, QStringLiteral("A stored counter is damaged: its number is not a whole one."));
  }
  return last->value.GetInt64();
}

std::string counterDocument(const QString& companyId, std::int64_t value) {
  json::Document data(rapidjson::kObjectType);
  json::ObjectWriter(data, data.GetAllocator()).text("companyId", companyId).integer("lastNumber", value);
  return json::toCompact(data);
}

FieldFilter FieldFilter::equals(QString field, FieldValue value) {
  return {.field = std::move(field), .op = Op::equals, .values = {std::move(value)}};
}

FieldFilter FieldFilter::isOneOf(QString field, QList<FieldValue> values) {
  return {.field = std::move(field), .op = Op::isOneOf, .values = std::move(values)};
}

FieldFilter FieldFilter::isOneOf(QString field, const QStringList& values) {
  QList<FieldValue> list;
  list.reserve(values.size());
  for (const QString& v : values)
    list.append(v);
  return isOneOf(std::move(field), std::move(list));
}

// ids[i] belongs to element i of the array, so both must have the same length and order; this is
// not checked here.
Documents::Documents(QStringList ids, std::shared_ptr<const json::Document> array)
    : ids_(std::move(ids)), array_(std::move(array)) {}

// The reference points into the shared array and is good only while some copy of these Documents
// is alive.
const json::Value& Documents::data(qsizetype i) const { return (*array_)[static_cast<rapidjson::SizeType>(i)]; }

QCoro::Task<> DocumentDatabase::set(const QString& collection, const QString& id, const json::Value& data) {
  // Not a coroutine itself: the text is taken here, while `data` surely lives.
  if (!data.IsObject()) {
    return refuse(BackendError(codes::kInvalidArgument, QStringLiteral("A document must be a JSON object.")));
  }
  return setDocument(collection, id, json::toCompact(data));
}

QCoro::Task<> DocumentDatabase::create(const QString& collection, const QString& id, const json::Value& data) {
  if (!data.IsObject()) {
    return refuse(BackendError(codes::kInvalidArgument, QStringLiteral("A document must be a JSON object.")));
  }
  return createDocument(collection, id, json::toCompact(data));
}

// The parameters are taken by value because the coroutine suspends and the caller's strings may be
// gone by then. They are moved only into the last call, since the lookup and the error still need
// them.
QCoro::Task<> DocumentDatabase::createDocument(QString collection, QString id, std::string data) {
  auto looking = get(collection, id);
  const Documents found = co_await std::move(looking);
  if (!found.isEmpty()) throw alreadyExists(collection, id);
  auto writing = setDocument(std::move(collection), std::move(id), std::move(data));
  co_await std::move(writing);
}

QCoro::Task<> DocumentDatabase::queryInto(QString collection, FieldFilter filter, std::shared_ptr<DocumentSink> sink) {
  auto query = this->query(std::move(collection), std::move(filter));
  const Documents documents = co_await std::move(query);
  // A few documents are made into records in microseconds, less than the
  // hop to a worker and back.
  static constexpr qsizetype kWorthAWorker = 200;
  // 199 documents are fed on the current thread and 200 on a worker, so the sink's take() must
  // work on either. The calls come one at a time and in order in both cases.
  if (documents.size() < kWorthAWorker) {
    for (qsizetype i = 0; i < documents.size(); ++i)
      sink->take(documents.id(i), documents.data(i));
    co_return;
  }
  // The failure travels beside the future, which carries only QExceptions.
  auto failure = std::make_shared<std::exception_ptr>();
  // The lambda holds its own copies of the documents and shared pointers, so they live until the
  // worker is done even if this coroutine goes away first.
  QFuture<void> fed = QtConcurrent::run([documents, sink, failure] {
    try {
      for (qsizetype i = 0; i < documents.size(); ++i)
        sink->take(documents.id(i), documents.data(i));
    } catch (...) {
      *failure = std::current_exception();
    }
  });
  co_await fed;
  // Rethrown after the await, so the caller sees the original exception type. What the sink took
  // before the failure stays in it.
  if (*failure) std::rethrow_exception(*failure);
}

QCoro::Task<std::int64_t> DocumentDatabase::raiseCounter(QString collection, QString id, QString companyId,
                                                         std::int64_t floor, std::int64_t step) {
  auto reading = get(collection, id);
  const Documents found = co_await std::move(reading);
  const std::int64_t stored = found.isEmpty() ? 0 : counterValue(found.data(0));
  // The floor lifts a counter that lags behind before the step is added: stored 7, floor 10, step
  // 1 gives 11, while stored 12 gives 13.
  const std::int64_t raised = std::max(stored, floor) + step;
  // With stored 12, floor 10 and step 0 nothing changes and the write is saved. A counter that
  // does not exist yet is written even when its value is 0.
  if (raised == stored && !found.isEmpty()) co_return stored;
  auto writing = setDocument(std::move(collection), std::move(id), counterDocument(companyId, raised));
  co_await std::move(writing);
  co_return raised;
}

QCoro::Task<Documents> DocumentDatabase::queryTimePage(TimePage page) {
  if (page.equals.isEmpty()) throw BackendError(codes::kInvalidArgument, QStringLiteral("A page needs a filter."));
  // Only the first pair narrows the query; the loop below tests all pairs, the time range and the
  // cursor.
  auto reading = query(page.collection, FieldFilter::equals(page.equals.first().first, page.equals.first().second));
  const Documents all = co_await std::move(reading);
  const QByteArray timeKey = page.timeField.toUtf8();
  // A missing field or one that is not text reads as an empty string, so a document without a time
  // sorts last and fails a non-empty `from`.
  const auto textOf = [](const json::Value& data, const char* key) {
    const auto m = data.FindMember(key);
    return m != data.MemberEnd() && m->value.IsString() ? QString::fromUtf8(m->value.GetString()) : QString();
  };
  struct Row {
    QString time;
    qsizetype index;
  };
  QList<Row> rows;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const json::Value& data = all.data(i);
    bool keep = true;
    for (const auto& [field, value] : std::as_const(page.equals))
      keep = keep && textOf(data, field.toUtf8().constData()) == value;
    const QString time = textOf(data, timeKey.constData());
    // The range includes `from` and excludes `until`. Times are compared as text, which follows
    // time order only if they share one format and zone.
    keep = keep && (!page.from || time >= *page.from) && (!page.until || time < *page.until);
    // Keeps what comes after the cursor in newest-first order. With the cursor at 10:00 and id
    // "b", a 10:00 document "a" is kept, while "b" and "c" belong to earlier pages.
    keep = keep &&
           (!page.after || time < page.after->first || (time == page.after->first && all.id(i) < page.after->second));
    if (keep) rows.append({time, i});
  }
  // Must stay the same order as the cursor test above, with the id breaking ties, or documents
  // sharing a time could be repeated or lost between pages.
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    return a.time != b.time ? a.time > b.time : all.id(a.index) > all.id(b.index);
  });
  auto array = std::make_shared<json::Document>(rapidjson::kArrayType);
  QStringList ids;
  for (qsizetype i = 0; i < rows.size() && i < page.limit; ++i) {
    ids.append(all.id(rows[i].index));
    // Copies the value into the new array's allocator, because the memory behind `all` may be
    // freed when this function ends.
    array->PushBack(json::Value(all.data(rows[i].index), array->GetAllocator()), array->GetAllocator());
  }
  co_return Documents(std::move(ids), std::move(array));
}

std::string withTimeField(const std::string& data, const QString& field, const QString& isoText) {
  json::Document object = json::parse(data);
  if (!object.IsObject())
    throw BackendError(codes::kInvalidArgument, QStringLiteral("A document must be a JSON object."));
  json::Allocator& a = object.GetAllocator();
  const QByteArray key = field.toUtf8();
  // AddMember() does not look for an existing key, so without the removal the field could stand in
  // the object twice.
  object.RemoveMember(key.constData());
  object.AddMember(json::Value(key.constData(), static_cast<rapidjson::SizeType>(key.size()), a),
                   json::textValue(isoText, a), a);
  return json::toCompact(object);
}

// Writes run in batch order, each finished before the next begins, and an exception ends the loop.
QCoro::Task<> DocumentDatabase::commitWrites(WriteBatch batch) {
  for (const WriteBatch::Write& write : batch.writes()) {
    std::string data = write.data;
    if (!write.serverTimeField.isEmpty()) {
      // Read anew for each write that asks for it, so two writes of one batch can carry slightly
      // different times.
      const QString now = DateTime::now().toUtc().toIso8601();
      data = withTimeField(data, write.serverTimeField, now);
    }
    switch (write.mode) {
      case WriteBatch::Mode::set: {
        auto step = setDocument(write.collection, write.id, std::move(data));
        co_await std::move(step);
        break;
      }
      case WriteBatch::Mode::create: {
        auto step = createDocument(write.collection, write.id, std::move(data));
        co_await std::move(step);
        break;
      }
      case WriteBatch::Mode::remove: {
        auto step = remove(write.collection, write.id);
        co_await std::move(step);
        break;
      }
    }
  }
}

}  // namespace venquil::backend
