/*
 * Reads, saves and deletes a company's records and its activity trail in the document database.
 * Company-wide reads go through one query helper, which turns documents into records as they
 * arrive and gives the list back once the query has finished. Deletions that span several
 * documents are first gathered into a batch and then sent in a single commit, with the activity
 * line in the same batch where there is one. Invoice counters are kept apart from the records, one
 * document for each company.
 */
#include "services/firestore_service.h"

#include "backend/backend_error.h"

#include <rapidjson/document.h>

namespace venquil {
namespace {

using backend::Documents;
using backend::FieldFilter;

// Every awaited call here takes named values only (g++ 12 releases
// temporaries of a co_await expression once too often).

// Makes each document into its record as the database hands it over (on
// the database's worker), sharing equal short texts among the records.
template <typename Record>
class RecordCollector : public backend::DocumentSink {
 public:
  // A document that does not read is rethrown as a BackendError naming its collection and id, so
  // callers meet one kind of error and the bad document can be found.
  void take(const QString& id, const json::Value& data) override {
    const json::SharedTexts::Scope shared(texts_);
    try {
      records.append(Record::fromJson(data));
    } catch (const json::Error& e) {
      throw backend::BackendError(backend::codes::kDataLoss,
                                  QStringLiteral("The stored %1 document \"%2\" could not be read: %3")
                                      .arg(collections::of<Record>(), id, e.text()));
    }
  }

  QList<Record> records;

 private:
  // Belongs to the collector, not to one call of take(), so a text repeated across documents of
  // the same query is held once.
  json::SharedTexts texts_;
};

template <typename Record>
QCoro::Task<QList<Record>> readQuery(backend::DocumentDatabase& db, FieldFilter filter) {
  // Shared with the database, which fills it from its worker while this coroutine is suspended.
  // The pointer kept here makes the records reachable afterwards even if the database has let go
  // of its own.
  auto collector = std::make_shared<RecordCollector<Record>>();
  auto query = db.queryInto(collections::of<Record>(), std::move(filter), collector);
  co_await std::move(query);
  // Only after the await may the list be touched. Moving it out saves copying the records.
  co_return std::move(collector->records);
}

template <typename Record>
QCoro::Task<QList<Record>> byCompany(backend::DocumentDatabase& db, QString companyId) {
  // Not a coroutine itself: it hands on the task of readQuery, whose frame owns the filter because
  // it is taken by value. `db` is only referred to and must outlive the task.
  return readQuery<Record>(db, FieldFilter::equals(QStringLiteral("companyId"), std::move(companyId)));
}

}  // namespace

QCoro::Task<QList<Company>> FirestoreService::getCompaniesForUser(QString email, std::optional<QString> uid) {
  // A given uid decides alone, and the e-mail address is then ignored; the address counts only
  // when there is no uid.
  FieldFilter filter = uid ? FieldFilter::equals(QStringLiteral("ownerUid"), *uid)
                           : FieldFilter::equals(QStringLiteral("ownerEmail"), email);
  auto read = readQuery<Company>(db_, std::move(filter));
  co_return co_await std::move(read);
}

QCoro::Task<QList<Staff>> FirestoreService::getStaffForCompany(QString companyId) {
  return byCompany<Staff>(db_, std::move(companyId));
}

QCoro::Task<QList<Staff>> FirestoreService::getStaffForCompanies(QStringList companyIds) {
  // No companies means no staff, so the database is not asked.
  if (companyIds.isEmpty()) co_return QList<Staff>();
  auto read = readQuery<Staff>(db_, FieldFilter::isOneOf(QStringLiteral("companyId"), companyIds));
  co_return co_await std::move(read);
}

QCoro::Task<QList<Invoice>> FirestoreService::getInvoicesForCompany(QString companyId) {
  return byCompany<Invoice>(db_, std::move(companyId));
}

QCoro::Task<QList<Client>> FirestoreService::getClientsForCompany(QString companyId) {
  return byCompany<Client>(db_, std::move(companyId));
}

QCoro::Task<QList<CatalogItem>> FirestoreService::getCatalogItemsForCompany(QString companyId) {
  return byCompany<CatalogItem>(db_, std::move(companyId));
}

QCoro::Task<QList<Account>> FirestoreService::getAccountsForCompany(QString companyId) {
  return byCompany<Account>(db_, std::move(companyId));
}

QCoro::Task<QList<JournalEntry>> FirestoreService::getJournalEntriesForCompany(QString companyId) {
  return byCompany<JournalEntry>(db_, std::move(companyId));
}

QCoro::Task<QList<Payment>> FirestoreService::getPaymentsForCompany(QString companyId) {
  return byCompany<Payment>(db_, std::move(companyId));
}

// None of these wrappers is a coroutine, so no frame here keeps the record alive; the reference
// goes straight on to save().
QCoro::Task<> FirestoreService::saveCompany(const Company& company) { return save(company); }
QCoro::Task<> FirestoreService::saveStaff(const Staff& staff) { return save(staff); }
QCoro::Task<> FirestoreService::saveInvoice(const Invoice& invoice) { return save(invoice); }
QCoro::Task<> FirestoreService::saveClient(const Client& client) { return save(client); }
QCoro::Task<> FirestoreService::saveCatalogItem(const CatalogItem& item) { return save(item); }
QCoro::Task<> FirestoreService::saveAccount(const Account& account) { return save(account); }
QCoro::Task<> FirestoreService::saveJournalEntry(const JournalEntry& entry) { return save(entry); }

QCoro::Task<> FirestoreService::deleteStaff(QString id) { return remove<Staff>(std::move(id)); }
QCoro::Task<> FirestoreService::deleteInvoice(QString id) { return remove<Invoice>(std::move(id)); }
QCoro::Task<> FirestoreService::deleteClient(QString id) { return remove<Client>(std::move(id)); }
QCoro::Task<> FirestoreService::deleteCatalogItem(QString id) { return remove<CatalogItem>(std::move(id)); }
QCoro::Task<> FirestoreService::deleteAccount(QString id) { return remove<Account>(std::move(id)); }
QCoro::Task<> FirestoreService::deleteJournalEntry(QString id) { return remove<JournalEntry>(std::move(id)); }

// The payments are not looked up here: the caller must name each one, and a payment left out of
// `paymentIds` stays behind without its invoice. Two payments give a batch of three removals.
QCoro::Task<> FirestoreService::deleteInvoiceWithPayments(QString invoiceId, QStringList paymentIds) {
  backend::DeleteBatch batch;
  for (const QString& id : paymentIds)
    batch.remove(collections::of<Payment>(), id);
  batch.remove(collections::of<Invoice>(), invoiceId);
  return db_.commit(std::move(batch));
}

QCoro::Task<std::int64_t> FirestoreService::takeInvoiceNumber(QString companyId, std::int64_t past) {
  const QString collection = kInvoiceCountersCollection.toString();
  // The company's id is also the id of its counter document, which is what lets deleteCompany
  // remove the counter without a query.
  return db_.raiseCounter(collection, companyId, companyId, past, 1);
}

QCoro::Task<std::int64_t> FirestoreService::raiseInvoiceCounter(QString companyId, std::int64_t past) {
  const QString collection = kInvoiceCountersCollection.toString();
  // Differs from takeInvoiceNumber only in the closing 0 where that passes 1.
  return db_.raiseCounter(collection, companyId, companyId, past, 0);
}

namespace activity_batch {
// Both writers of the trail come through here, so a line has the same form whether it is written
// alone or with a deletion. The time field named here is the one getActivityPage pages by; the two
// must stay the same.
void addLine(backend::WriteBatch& batch, const ActivityLine& line) {
  batch.create(kActivityCollection.toString(), line.id(), textOf(line), QString::fromLatin1(kActivityServerTimeField));
}
}  // namespace activity_batch

QCoro::Task<> FirestoreService::deleteInvoiceWithPayments(QString invoiceId, QStringList paymentIds,
                                                          const ActivityLine& line) {
  // A WriteBatch rather than the DeleteBatch of the other overload, since it must also create a
  // document. The line travels in the same commit as the deletion it records.
  backend::WriteBatch batch;
  for (const QString& id : paymentIds)
    batch.remove(collections::of<Payment>(), id);
  batch.remove(collections::of<Invoice>(), std::move(invoiceId));
  activity_batch::addLine(batch, line);
  return db_.commitWrites(std::move(batch));
}

QCoro::Task<QList<ActivityLine>> FirestoreService::getActivityPage(QString companyId, ActivityFilter filter,
                                                                   std::optional<ActivityLine> after, int limit) {
  backend::TimePage page{.collection = kActivityCollection.toString(),
                         .equals = {{QStringLiteral("companyId"), companyId}},
                         .timeField = QString::fromLatin1(kActivityServerTimeField),
                         .from = filter.from,
                         .until = filter.until,
                         .limit = limit};
  // Each filter that is set adds one more equality to the company's: staff and kind together make
  // three conditions.
  if (filter.staffId) page.equals.append({QStringLiteral("staffId"), *filter.staffId});
  if (filter.kind) page.equals.append({QStringLiteral("kind"), *filter.kind});
  // The place to go on from is a time and an id together, because lines may share a time and the
  // id then tells them apart.
  if (after) page.after = std::pair(after->orderTime(), after->id());
  auto reading = db_.queryTimePage(std::move(page));
  const backend::Documents documents = co_await std::move(reading);
  QList<ActivityLine> lines;
  lines.reserve(documents.size());
  for (qsizetype i = 0; i < documents.size(); ++i) {
    // One unreadable document fails the whole page instead of being skipped, so a gap in the trail
    // is never passed over silently.
    try {
      lines.append(ActivityLine::fromJson(documents.data(i)));
    } catch (const json::Error& e) {
      throw backend::BackendError(
          backend::codes::kDataLoss,
          QStringLiteral("The stored activity document \"%1\" could not be read: %2").arg(documents.id(i), e.text()));
    }
  }
  co_return lines;
}

QCoro::Task<> FirestoreService::addActivityLine(const ActivityLine& line) {
  backend::WriteBatch batch;
  activity_batch::addLine(batch, line);
  return db_.commitWrites(std::move(batch));
}

QCoro::Task<> FirestoreService::deleteCompany(QString companyId) {
  backend::DeleteBatch batch;
  // The company goes by its own id, which is why the list of collections below starts one past its
  // kind.
  batch.remove(collections::of<Company>(), companyId);
  const FieldFilter ofCompany = FieldFilter::equals(QStringLiteral("companyId"), companyId);
  // Every kind after the companies themselves, in table order. The order of
  // the queries is the order of the batch; each waits for the one before it.
  // The activity trail last: it may go only in the commit that deletes the company.
  QStringList collectionsOfCompany;
  for (std::size_t i = RecordKind<Company>::index + 1; i < kRecordKindCount; ++i)
    collectionsOfCompany.append(kCollectionNames[i].toString());
  collectionsOfCompany.append(kActivityCollection.toString());
  // The list is a local of the coroutine and so outlives each suspension in the loop; as_const
  // keeps the loop from detaching it.
  for (const QString& collection : std::as_const(collectionsOfCompany)) {
    auto query = db_.query(collection, ofCompany);
    // A query that fails throws here, before the commit, so nothing has been deleted by then.
    const Documents documents = co_await std::move(query);
    for (const QString& id : documents.ids())
      batch.remove(collection, id);
  }
  // Its counter goes by its id; deleting one never made is no error.
  batch.remove(kInvoiceCountersCollection.toString(), companyId);
  auto commit = db_.commit(std::move(batch));
  co_await std::move(commit);
}

}  // namespace venquil
