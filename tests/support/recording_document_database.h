// A document database in memory that writes down every call, and fails the
// calls a test names.
#pragma once

#include "backend/backend_error.h"
#include "backend/document_database.h"
#include "models/activity_line.h"

#include <rapidjson/document.h>
#include <QMap>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace venquil::test {

class RecordingDocumentDatabase : public backend::DocumentDatabase {
 public:
  // One line per call: "query staff companyId in [c1,c2]", "set invoices/inv1",
  // "remove clients/k1", "commit companies/c1 staff/s1", and for a batch of
  // writes its size and first document: "batch 500 invoices/inv1".
  QStringList calls;
  // Fails the call whose line starts with this text, with this code and text.
  QString failOn;
  QString failCode = backend::codes::kUnavailable.toString();
  QString failText = QStringLiteral("The database is unreachable.");
  // collection -> id -> compact JSON text
  QMap<QString, QMap<QString, std::string>> data;

  QCoro::Task<backend::Documents> get(QString collection, QString id) override {
    record(QStringLiteral("get %1/%2").arg(collection, id));
    const auto& docs = data.value(collection);
    if (!docs.contains(id)) co_return backend::Documents();
    co_return decode({id}, {docs.value(id)});
  }

  QCoro::Task<backend::Documents> query(QString collection, backend::FieldFilter filter) override {
    QStringList wanted;
    for (const auto& v : filter.values)
      wanted << std::get<QString>(v);
    record(filter.op == backend::FieldFilter::Op::equals
               ? QStringLiteral("query %1 %2 == %3").arg(collection, filter.field, wanted.value(0))
               : QStringLiteral("query %1 %2 in [%3]").arg(collection, filter.field, wanted.join(u',')));
    QStringList ids;
    std::vector<std::string> texts;
    const auto docs = data.value(collection);
    for (auto it = docs.cbegin(); it != docs.cend(); ++it) {
      const json::Document d = json::parse(it.value());
      const auto m = d.FindMember(filter.field.toStdString());
      if (m != d.MemberEnd() && m->value.IsString() && wanted.contains(QString::fromUtf8(m->value.GetString()))) {
        ids << it.key();
        texts.push_back(it.value());
      }
    }
    co_return decode(ids, texts);
  }

  QCoro::Task<> remove(QString collection, QString id) override {
    record(QStringLiteral("remove %1/%2").arg(collection, id));
    data[collection].remove(id);
    co_return;
  }

  QCoro::Task<> commit(backend::DeleteBatch batch) override {
    QStringList targets;
    for (const auto& t : batch.targets())
      targets << t.collection + u'/' + t.id;
    record(QStringLiteral("commit ") + targets.join(u' '));
    for (const auto& t : batch.targets())
      data[t.collection].remove(t.id);
    co_return;
  }

  QCoro::Task<> commitWrites(backend::WriteBatch batch) override {
    const auto& writes = batch.writes();
    const bool withLine = std::any_of(writes.cbegin(), writes.cend(), [](const backend::WriteBatch::Write& w) {
      return w.collection == kActivityCollection;
    });
    if (!withLine) {
      record(QStringLiteral("batch %1 %2")
                 .arg(writes.size())
                 .arg(writes.isEmpty() ? QString() : writes.first().collection + u'/' + writes.first().id));
    }
    // A change with its activity line: each write on a line of its own, the
    // activity line as "line ACTION KIND/RECORD", so tests read what was told.
    for (const auto& w : writes) {
      if (!withLine) break;
      if (w.collection == kActivityCollection) {
        const json::Document d = json::parse(w.data);
        record(QStringLiteral("line %1 %2/%3")
                   .arg(QString::fromUtf8(d["action"].GetString()), QString::fromUtf8(d["kind"].GetString()),
                        QString::fromUtf8(d["recordId"].GetString())));
      } else {
        record((w.mode == backend::WriteBatch::Mode::remove ? QStringLiteral("remove ") : QStringLiteral("set ")) +
               w.collection + u'/' + w.id);
      }
    }
    for (const auto& w : writes) {
      if (w.mode == backend::WriteBatch::Mode::create && data.value(w.collection).contains(w.id)) {
        throw backend::alreadyExists(w.collection, w.id);
      }
    }
    for (const auto& w : writes) {
      if (w.mode == backend::WriteBatch::Mode::remove) {
        data[w.collection].remove(w.id);
      } else if (!w.serverTimeField.isEmpty()) {
        data[w.collection][w.id] = backend::withTimeField(w.data, w.serverTimeField, kServerTime);
      } else {
        data[w.collection][w.id] = w.data;
      }
    }
    co_return;
  }

  // The time this database gives a write's server time.
  inline static const QString kServerTime = QStringLiteral("2026-01-01T00:00:00.000Z");

 protected:
  QCoro::Task<> setDocument(QString collection, QString id, std::string text) override {
    record(QStringLiteral("set %1/%2").arg(collection, id));
    data[collection][id] = text;
    co_return;
  }

  // Written down as a set: what callers look at is what was written. The
  // line is there for a create refused because the id is taken, too.
  QCoro::Task<> createDocument(QString collection, QString id, std::string text) override {
    record(QStringLiteral("set %1/%2").arg(collection, id));
    if (data.value(collection).contains(id)) throw backend::alreadyExists(collection, id);
    data[collection][id] = text;
    co_return;
  }

 private:
  void record(const QString& line) {
    calls << line;
    if (!failOn.isEmpty() && line.startsWith(failOn)) {
      throw backend::BackendError(failCode, failText);
    }
  }

  static backend::Documents decode(QStringList ids, const std::vector<std::string>& texts) {
    std::string joined = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
      joined += (i ? "," : "") + texts[i];
    joined += ']';
    return {std::move(ids), std::make_shared<const json::Document>(json::parse(joined))};
  }
};

}  // namespace venquil::test
