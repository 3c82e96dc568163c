// The records of a signed-in user in the document database: one collection
// per record kind, one document per record under its id. No state besides the
// database and no rules: the workspace store decides what to call and when.
// Every database error reaches the caller unchanged.
#pragma once

#include "backend/document_database.h"
#include "models/account.h"
#include "models/catalog_item.h"
#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/journal_entry.h"
#include "models/staff.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

namespace venquil {

namespace collections {
inline const QString kCompanies = QStringLiteral("companies");
inline const QString kStaff = QStringLiteral("staff");
inline const QString kInvoices = QStringLiteral("invoices");
inline const QString kClients = QStringLiteral("clients");
inline const QString kCatalogItems = QStringLiteral("catalogItems");
inline const QString kAccounts = QStringLiteral("accounts");
inline const QString kJournalEntries = QStringLiteral("journalEntries");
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

  // Each creates the record's document or replaces it as a whole. The record
  // is copied before the call returns.
  QCoro::Task<> saveCompany(const Company& company);
  QCoro::Task<> saveStaff(const Staff& staff);
  QCoro::Task<> saveInvoice(const Invoice& invoice);
  QCoro::Task<> saveClient(const Client& client);
  QCoro::Task<> saveCatalogItem(const CatalogItem& item);
  QCoro::Task<> saveAccount(const Account& account);
  QCoro::Task<> saveJournalEntry(const JournalEntry& entry);

  // Deleting a record that is not there is no error.
  QCoro::Task<> deleteStaff(QString id);
  QCoro::Task<> deleteInvoice(QString id);
  QCoro::Task<> deleteClient(QString id);
  QCoro::Task<> deleteCatalogItem(QString id);
  QCoro::Task<> deleteAccount(QString id);
  QCoro::Task<> deleteJournalEntry(QString id);

  // The company and every record whose companyId names it, in one batch:
  // all are gone, or (when a query or the commit fails) none.
  QCoro::Task<> deleteCompany(QString companyId);

 private:
  backend::DocumentDatabase& db_;
};

}  // namespace venquil
