#include "backend/document_database.h"

#include "backend/backend_error.h"

#include <rapidjson/document.h>

namespace venquil::backend {
namespace {

QCoro::Task<> refuse(BackendError error) {
  throw error;
  co_return;
}

}  // namespace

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

Documents::Documents(QStringList ids, std::shared_ptr<const json::Document> array)
    : ids_(std::move(ids)), array_(std::move(array)) {}

const json::Value& Documents::data(qsizetype i) const { return (*array_)[static_cast<rapidjson::SizeType>(i)]; }

QCoro::Task<> DocumentDatabase::set(const QString& collection, const QString& id, const json::Value& data) {
  // Not a coroutine itself: the text is taken here, while `data` surely lives.
  if (!data.IsObject()) {
    return refuse(BackendError(codes::kInvalidArgument, QStringLiteral("A document must be a JSON object.")));
  }
  return setDocument(collection, id, json::toCompact(data));
}

QCoro::Task<> DocumentDatabase::commitWrites(WriteBatch batch) {
  for (const WriteBatch::Write& write : batch.writes()) {
    auto step = setDocument(write.collection, write.id, write.data);
    co_await std::move(step);
  }
}

}  // namespace venquil::backend
