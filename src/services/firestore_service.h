// The records of a signed-in user in the document database: one collection
// per record kind, one document per record under its id. No state besides the
// database and no rules: the workspace store decides what to call and when.
// Every database error reaches the caller unchanged.
#pragma once

#include "backend/document_database.h"
#include "models/activity_line.h"
#include "models/invoice_number.h"
#include "models/record_kinds.h"

#include <rapidjson/document.h>

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace venquil {

namespace collections {
template <typename T>
QString of() {
  return RecordKind<T>::collection.toString();
}
}  // namespace collections

class FirestoreService {
 public:
  // `database` must outlive this service.
  explicit FirestoreService(backend::DocumentDatabase& database) : db_(database) {}

  // Reads give the records in the database's order. A document that does not
  // read as its record fails the whole call with a BackendError naming it.

  // By owner account id when `uid` is given (even if it finds nothing),
  // otherwise by owner e-mail.
  QCoro::Task<QList<Company>> getCompaniesForUser(QString email, std::optional<QString> uid);
  QCoro::Task<QList<Staff>> getStaffForCompany(QString companyId);
  // All ids in one query; no query at all for an empty list.
  QCoro::Task<QList<Staff>> getStaffForCompanies(QStringList companyIds);
  QCoro::Task<QList<Invoice>> getInvoicesForCompany(QString companyId);
  QCoro::Task<QList<Client>> getClientsForCompany(QString companyId);
  QCoro::Task<QList<CatalogItem>> getCatalogItemsForCompany(QString companyId);
  QCoro::Task<QList<Account>> getAccountsForCompany(QString companyId);
  QCoro::Task<QList<JournalEntry>> getJournalEntriesForCompany(QString companyId);
  QCoro::Task<QList<Payment>> getPaymentsForCompany(QString companyId);

  // Each creates the record's document or replaces it as a whole. The record
  // is copied before the call returns.
  template <typename T>
  QCoro::Task<> save(const T& record);
  QCoro::Task<> saveCompany(const Company& company);
  QCoro::Task<> saveStaff(const Staff& staff);
  QCoro::Task<> saveInvoice(const Invoice& invoice);
  QCoro::Task<> saveClient(const Client& client);
  QCoro::Task<> saveCatalogItem(const CatalogItem& item);
  QCoro::Task<> saveAccount(const Account& account);
  QCoro::Task<> saveJournalEntry(const JournalEntry& entry);
  // Creates the record's document only if no document has its id; throws
  // BackendError with codes::kAlreadyExists otherwise (see
  // DocumentDatabase::create).
  template <typename T>
  QCoro::Task<> create(const T& record);
  // Records [from, from + count) of the list in one round trip, together on
  // a database that can write them so. The records are copied before the
  // call returns.
  template <typename T>
  QCoro::Task<> saveBatch(const QList<T>& records, qsizetype from, qsizetype count);

  // Deleting a record that is not there is no error.
  template <typename T>
  QCoro::Task<> remove(QString id) {
    return db_.remove(collections::of<T>(), std::move(id));
  }
  QCoro::Task<> deleteStaff(QString id);
  QCoro::Task<> deleteInvoice(QString id);
  QCoro::Task<> deleteClient(QString id);
  QCoro::Task<> deleteCatalogItem(QString id);
  QCoro::Task<> deleteAccount(QString id);
  QCoro::Task<> deleteJournalEntry(QString id);

  // The invoice and the payments recorded against it, in one batch.
  QCoro::Task<> deleteInvoiceWithPayments(QString invoiceId, QStringList paymentIds);

  // The next number of the company's invoices, never given before, from its
  // counter document, and after `past`; two takes at once, from anywhere,
  // get two numbers.
  QCoro::Task<std::int64_t> takeInvoiceNumber(QString companyId, std::int64_t past = 0);
  // Makes the counter at least `past`, so the next number taken is after
  // it; gives the counter as it then stands.
  QCoro::Task<std::int64_t> raiseInvoiceCounter(QString companyId, std::int64_t past);

  // ---- with the activity line of the change, in the same commit ----
  // The line is created (never replaced) with its server time set by the
  // database. A line whose id is taken fails the whole commit as taken.
  template <typename T>
  QCoro::Task<> saveWithLine(const T& record, const ActivityLine& line);
  // The record is created only if no document has its id, as create().
  template <typename T>
  QCoro::Task<> createWithLine(const T& record, const ActivityLine& line);
  template <typename T>
  QCoro::Task<> removeWithLine(QString id, const ActivityLine& line);
  QCoro::Task<> deleteInvoiceWithPayments(QString invoiceId, QStringList paymentIds, const ActivityLine& line);
  // The records of a list together with one line (the undo of a delete).
  template <typename T>
  QCoro::Task<> saveAllWithLine(const QList<T>& records, const ActivityLine& line);
  // Which lines a page of the trail shows; none means any.
  struct ActivityFilter {
    std::optional<QString> staffId;
    std::optional<QString> kind;
    std::optional<QString> from;   // ISO-8601 UTC, at or after
    std::optional<QString> until;  // ISO-8601 UTC, before
    bool operator==(const ActivityFilter&) const = default;
  };
  // Up to `limit` lines of the company, newest first by the server's time,
  // after `after` (the last line of the page before) when given.
  QCoro::Task<QList<ActivityLine>> getActivityPage(QString companyId, ActivityFilter filter,
                                                   std::optional<ActivityLine> after, int limit);
  // A line alone, for a change that is not a record's (a backup made) or
  // whose record the rules must see stored first (a new company).
  QCoro::Task<> addActivityLine(const ActivityLine& line);

  // The company, its invoice counter and every record whose companyId
  // names it, in one batch:
  // all are gone, or (when a query or the commit fails) none.
  QCoro::Task<> deleteCompany(QString companyId);

 private:
  backend::DocumentDatabase& db_;
};

// Not a coroutine: the record's JSON is taken before this returns.
template <typename T>
QCoro::Task<> FirestoreService::save(const T& record) {
  json::Document holder;
  const json::Value data = record.toJson(holder.GetAllocator());
  return db_.set(collections::of<T>(), record.id(), data);
}

// Not a coroutine either, for the same reason.
template <typename T>
QCoro::Task<> FirestoreService::create(const T& record) {
  json::Document holder;
  const json::Value data = record.toJson(holder.GetAllocator());
  return db_.create(collections::of<T>(), record.id(), data);
}

// Not a coroutine either, for the same reason.
template <typename T>
QCoro::Task<> FirestoreService::saveBatch(const QList<T>& records, qsizetype from, qsizetype count) {
  const QString collection = collections::of<T>();
  backend::WriteBatch batch;
  json::Document holder;
  for (qsizetype i = from; i < from + count && i < records.size(); ++i) {
    const json::Value data = records[i].toJson(holder.GetAllocator());
    batch.set(collection, records[i].id(), json::toCompact(data));
    holder.GetAllocator().Clear();
  }
  return db_.commitWrites(std::move(batch));
}

namespace activity_batch {
// The line's creation, with its server time.
void addLine(backend::WriteBatch& batch, const ActivityLine& line);
template <typename T>
std::string textOf(const T& record) {
  json::Document holder;
  return json::toCompact(record.toJson(holder.GetAllocator()));
}
}  // namespace activity_batch

template <typename T>
QCoro::Task<> FirestoreService::saveWithLine(const T& record, const ActivityLine& line) {
  backend::WriteBatch batch;
  batch.set(collections::of<T>(), record.id(), activity_batch::textOf(record));
  activity_batch::addLine(batch, line);
  return db_.commitWrites(std::move(batch));
}

template <typename T>
QCoro::Task<> FirestoreService::createWithLine(const T& record, const ActivityLine& line) {
  backend::WriteBatch batch;
  batch.create(collections::of<T>(), record.id(), activity_batch::textOf(record));
  activity_batch::addLine(batch, line);
  return db_.commitWrites(std::move(batch));
}

template <typename T>
QCoro::Task<> FirestoreService::removeWithLine(QString id, const ActivityLine& line) {
  backend::WriteBatch batch;
  batch.remove(collections::of<T>(), std::move(id));
  activity_batch::addLine(batch, line);
  return db_.commitWrites(std::move(batch));
}

template <typename T>
QCoro::Task<> FirestoreService::saveAllWithLine(const QList<T>& records, const ActivityLine& line) {
  backend::WriteBatch batch;
  for (const T& record : records)
    batch.set(collections::of<T>(), record.id(), activity_batch::textOf(record));
  activity_batch::addLine(batch, line);
  return db_.commitWrites(std::move(batch));
}

}  // namespace venquil
