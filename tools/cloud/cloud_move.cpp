/*
 * Copies one owner's companies out of one document database into another. The companies are found
 * by their ownerUid, and each is taken to its end before the next begins: its own document under
 * the new owner, its records collection by collection, then its invoice counter. Documents gather
 * in one write batch that runs on from collection to collection and is committed when it is full.
 * Each read and commit is awaited before the next step, so a failure leaves the earlier commits in
 * place and the rest undone.
 */
#include "cloud_move.h"

#include "backend/backend_error.h"
#include "models/invoice_number.h"
#include "models/record_kinds.h"

#include <rapidjson/document.h>
#include <utility>

namespace venquil::cloud_move {
namespace {

// Every awaited call here takes named values only (core/coro_rules.h).

QString textOf(const json::Value& object, const char* key) {
  // A missing member and one that is not a string both read as an empty text.
  const auto it = object.FindMember(key);
  if (it == object.MemberEnd() || !it->value.IsString()) return {};
  return QString::fromUtf8(it->value.GetString(), static_cast<qsizetype>(it->value.GetStringLength()));
}

// The old member is removed first because AddMember appends without looking for the key, which
// would leave two of them. The key is referenced and not copied, so it must outlive the object, as
// a string literal does.
void setText(json::Value& object, const char* key, const QString& value, json::Allocator& alloc) {
  object.RemoveMember(key);
  object.AddMember(json::Value(rapidjson::StringRef(key)), json::textValue(value, alloc), alloc);
}

}  // namespace

QCoro::Task<QList<CompanyCopied>> moveAccount(backend::DocumentDatabase& source, Account from,
                                              backend::DocumentDatabase& target, Account to, Progress progress,
                                              int batchSize) {
  batchSize = std::max(1, batchSize);
  const QString companiesCollection = kCollectionNames[0].toString();
  const backend::FieldFilter owned = backend::FieldFilter::equals(QStringLiteral("ownerUid"), from.uid);
  auto findCompanies = source.query(companiesCollection, owned);
  const backend::Documents companies = co_await std::move(findCompanies);
  progress(QStringLiteral("%1 companies to copy.").arg(companies.size()));
  const QString ownerEmail = to.email.trimmed().toLower();

  QList<CompanyCopied> copied;
  for (qsizetype c = 0; c < companies.size(); ++c) {
    CompanyCopied done{.id = companies.id(c), .name = textOf(companies.data(c), "name")};
    json::Document company;
    company.CopyFrom(companies.data(c), company.GetAllocator());
    setText(company, "ownerUid", to.uid, company.GetAllocator());
    setText(company, "ownerEmail", ownerEmail, company.GetAllocator());

    backend::WriteBatch batch;
    batch.set(companiesCollection, done.id, json::toCompact(company));
    const backend::FieldFilter ofCompany = backend::FieldFilter::equals(QStringLiteral("companyId"), done.id);
    // Starts at 1 because entry 0 is the companies collection, which is found by owner and not by
    // companyId.
    for (std::size_t k = 1; k < kRecordKindCount; ++k) {
      const QString collection = kCollectionNames[k].toString();
      auto reading = source.query(collection, ofCompany);
      const backend::Documents records = co_await std::move(reading);
      for (qsizetype i = 0; i < records.size(); ++i) {
        batch.set(collection, records.id(i), json::toCompact(records.data(i)));
        // The company counts towards the first batch: with the default of 500 it goes out with the
        // first 499 records. The exchange leaves a new, empty batch to go on with.
        if (batch.size() >= batchSize) {
          backend::WriteBatch full = std::exchange(batch, backend::WriteBatch());
          auto writing = target.commitWrites(std::move(full));
          co_await std::move(writing);
        }
      }
      done.records.append({collection, records.size()});
    }
    // Writes what stayed under the limit; a company without records is written here, alone.
    if (batch.size() > 0) {
      backend::WriteBatch rest = std::exchange(batch, backend::WriteBatch());
      auto writing = target.commitWrites(std::move(rest));
      co_await std::move(writing);
    }
    // The invoice counter goes along, only ever raised: a number the data
    // file gave to an invoice since deleted is not given again in the cloud.
    const QString counters = kInvoiceCountersCollection.toString();
    auto readingCounter = source.get(counters, done.id);
    const backend::Documents counter = co_await std::move(readingCounter);
    if (!counter.isEmpty()) {
      const std::int64_t last = backend::counterValue(counter.data(0));
      auto raising = target.raiseCounter(counters, done.id, done.id, last, 0);
      co_await std::move(raising);
    }
    QStringList counts;
    for (const auto& [collection, n] : done.records)
      counts << QStringLiteral("%1 %2").arg(n).arg(collection);
    progress(QStringLiteral("Copied \"%1\" (%2): %3.").arg(done.name, done.id, counts.join(QStringLiteral(", "))));
    copied.append(std::move(done));
  }
  co_return copied;
}

}  // namespace venquil::cloud_move
