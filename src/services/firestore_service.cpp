#include "services/firestore_service.h"

#include "backend/backend_error.h"

#include <rapidjson/document.h>

namespace venquil {
namespace {

using backend::Documents;
using backend::FieldFilter;

template <typename Record>
QList<Record> readAll(const Documents& documents, const QString& collection) {
  QList<Record> records;
  records.reserve(documents.size());
  for (qsizetype i = 0; i < documents.size(); ++i) {
    try {
      records.append(Record::fromJson(documents.data(i)));
    } catch (const json::Error& e) {
      throw backend::BackendError(backend::codes::kDataLoss,
                                  QStringLiteral("The stored %1 document \"%2\" could not be read: %3")
                                      .arg(collection, documents.id(i), e.text()));
    }
  }
  return records;
}

template <typename Record>
QCoro::Task<QList<Record>> byCompany(backend::DocumentDatabase& db, QString collection, QString companyId) {
  const Documents documents =
      co_await db.query(collection, FieldFilter::equals(QStringLiteral("companyId"), companyId));
  co_return readAll<Record>(documents, collection);
}

// Not a coroutine: the record's JSON is taken before this returns.
template <typename Record>
QCoro::Task<> save(backend::DocumentDatabase& db, const QString& collection, const Record& record) {
  json::Document holder;
  const json::Value data = record.toJson(holder.GetAllocator());
  return db.set(collection, record.id(), data);
}

}  // namespace

QCoro::Task<QList<Company>> FirestoreService::getCompaniesForUser(QString email, std::optional<QString> uid) {
  const FieldFilter filter = uid ? FieldFilter::equals(QStringLiteral("ownerUid"), *uid)
                                 : FieldFilter::equals(QStringLiteral("ownerEmail"), email);
  const Documents documents = co_await db_.query(collections::kCompanies, filter);
  co_return readAll<Company>(documents, collections::kCompanies);
}

QCoro::Task<QList<Staff>> FirestoreService::getStaffForCompany(QString companyId) {
  return byCompany<Staff>(db_, collections::kStaff, std::move(companyId));
}

QCoro::Task<QList<Staff>> FirestoreService::getStaffForCompanies(QStringList companyIds) {
  if (companyIds.isEmpty()) co_return QList<Staff>();
  const Documents documents =
      co_await db_.query(collections::kStaff, FieldFilter::isOneOf(QStringLiteral("companyId"), companyIds));
  co_return readAll<Staff>(documents, collections::kStaff);
}

QCoro::Task<QList<Invoice>> FirestoreService::getInvoicesForCompany(QString companyId) {
  return byCompany<Invoice>(db_, collections::kInvoices, std::move(companyId));
}

QCoro::Task<QList<Client>> FirestoreService::getClientsForCompany(QString companyId) {
  return byCompany<Client>(db_, collections::kClients, std::move(companyId));
}

QCoro::Task<QList<CatalogItem>> FirestoreService::getCatalogItemsForCompany(QString companyId) {
  return byCompany<CatalogItem>(db_, collections::kCatalogItems, std::move(companyId));
}

QCoro::Task<QList<Account>> FirestoreService::getAccountsForCompany(QString companyId) {
  return byCompany<Account>(db_, collections::kAccounts, std::move(companyId));
}

QCoro::Task<QList<JournalEntry>> FirestoreService::getJournalEntriesForCompany(QString companyId) {
  return byCompany<JournalEntry>(db_, collections::kJournalEntries, std::move(companyId));
}

QCoro::Task<> FirestoreService::saveCompany(const Company& company) {
  return save(db_, collections::kCompanies, company);
}
QCoro::Task<> FirestoreService::saveStaff(const Staff& staff) { return save(db_, collections::kStaff, staff); }
QCoro::Task<> FirestoreService::saveInvoice(const Invoice& invoice) {
  return save(db_, collections::kInvoices, invoice);
}
QCoro::Task<> FirestoreService::saveClient(const Client& client) { return save(db_, collections::kClients, client); }
QCoro::Task<> FirestoreService::saveCatalogItem(const CatalogItem& item) {
  return save(db_, collections::kCatalogItems, item);
}
QCoro::Task<> FirestoreService::saveAccount(const Account& account) {
  return save(db_, collections::kAccounts, account);
}
QCoro::Task<> FirestoreService::saveJournalEntry(const JournalEntry& entry) {
  return save(db_, collections::kJournalEntries, entry);
}

QCoro::Task<> FirestoreService::deleteStaff(QString id) { return db_.remove(collections::kStaff, std::move(id)); }
QCoro::Task<> FirestoreService::deleteInvoice(QString id) { return db_.remove(collections::kInvoices, std::move(id)); }
QCoro::Task<> FirestoreService::deleteClient(QString id) { return db_.remove(collections::kClients, std::move(id)); }
QCoro::Task<> FirestoreService::deleteCatalogItem(QString id) {
  return db_.remove(collections::kCatalogItems, std::move(id));
}
QCoro::Task<> FirestoreService::deleteAccount(QString id) { return db_.remove(collections::kAccounts, std::move(id)); }
QCoro::Task<> FirestoreService::deleteJournalEntry(QString id) {
  return db_.remove(collections::kJournalEntries, std::move(id));
}

QCoro::Task<> FirestoreService::deleteCompany(QString companyId) {
  backend::DeleteBatch batch;
  batch.remove(collections::kCompanies, companyId);
  // The order of the queries is the order of the batch; each waits for the
  // one before it.
  for (const QString* collection :
       {&collections::kStaff, &collections::kInvoices, &collections::kClients, &collections::kCatalogItems,
        &collections::kAccounts, &collections::kJournalEntries}) {
    const Documents documents =
        co_await db_.query(*collection, FieldFilter::equals(QStringLiteral("companyId"), companyId));
    for (const QString& id : documents.ids())
      batch.remove(*collection, id);
  }
  co_await db_.commit(std::move(batch));
}

}  // namespace venquil
