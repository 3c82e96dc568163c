#pragma once
// The workspace store: who is working (the signed-in e-mail, the chosen
// company, the staff member logged in with a PIN), the records of the
// workspace in memory, and the rules every change goes through. Screens read
// and change records only through it. A signed-in user's changes are written
// through to the cloud; the guest's go to a local backup in the preferences.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "backend/preferences_store.h"
#include "backend/sign_in_service.h"
#include "models/account.h"
#include "models/activity_line.h"
#include "models/catalog_item.h"
#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/invoice_balance.h"
#include "models/journal_entry.h"
#include "models/payment.h"
#include "models/staff.h"
#include "services/firestore_service.h"
#include "services/guest_backup.h"
#include "services/restore_summary.h"
#include "services/workspace.h"
#include "services/workspace_lists.h"

#include <QCoro/QCoroTask>

namespace venquil {

// The pseudo address that stands for the local demo workspace; compared
// lower-cased. The login screen shows it with a capital first letter.
inline constexpr QStringView kGuestEmail = u"guest@venquil.local";

// None means success; a text is the reason for a refusal, worded for the user.
using Refusal = std::optional<QString>;

// What a PIN login came to.
enum class PinLogin {
  loggedIn,
  wrongPin,  // or an unknown member, or a login withdrawn before the end
  // The stored hash names more rounds than a check may run: only an
  // administrator's "Reset PIN" lets the member in again.
  mustBeReset,
};

namespace prefs_keys {
inline const QString kUserEmail = QStringLiteral("userEmail");
inline const QString kCompanyId = QStringLiteral("companyId");
inline const QString kStaffId = QStringLiteral("staffId");
}  // namespace prefs_keys

class MockDbService : public QObject {
  Q_OBJECT

 public:
  // The services must outlive the store.
  MockDbService(backend::SignInService& signIn, FirestoreService& cloud, backend::PreferencesStore& preferences,
                QObject* parent = nullptr);
  ~MockDbService() override;

  // The one store of the running program, made by the application at start-up.
  static MockDbService& instance();
  static void setInstance(MockDbService* store);

  // Where copies of a damaged guest backup go; the application-data folder
  // unless set.
  void setDamagedBackupFolder(QString folder) { backup_->setDamagedCopyFolder(std::move(folder)); }
  // Where the guest's workspace is copied before a restore replaces it; the
  // application-data folder unless set.
  void setSafetyCopyFolder(QString folder) { safetyCopyFolder_ = std::move(folder); }

  // Records a restore sends to the cloud in one round trip.
  static constexpr qsizetype kRestoreBatchSize = 500;
  // Companies whose records share one such round trip: the cloud's rules
  // read the company of every record written, and one request may read at
  // most ten documents so (the rest of the batch would be refused).
  static constexpr qsizetype kRestoreCompaniesPerBatch = 10;
  // Safety copies kept; the oldest go.
  static constexpr int kSafetyCopiesKept = 5;

  // ---- who is working ----
  // Addresses are compared trimmed and lower-cased; this is the one place
  // that makes them so, and every way in goes through it.
  [[nodiscard]] static QString normalizedEmail(const QString& email) { return email.trimmed().toLower(); }
  [[nodiscard]] const std::optional<QString>& currentUserEmail() const { return currentUserEmail_; }
  void setCurrentUserEmail(const std::optional<QString>& email) {
    currentUserEmail_ = email ? std::optional(normalizedEmail(*email)) : std::nullopt;
  }
  [[nodiscard]] const std::optional<Company>& currentCompany() const { return workspace_->currentCompany(); }
  void setCurrentCompany(std::optional<Company> company) { workspace_->setCurrentCompany(std::move(company)); }
  [[nodiscard]] const std::optional<Staff>& currentStaff() const { return workspace_->currentStaff(); }
  void setCurrentStaff(std::optional<Staff> staff) { workspace_->setCurrentStaff(std::move(staff)); }

  // What the store holds, for pages to bind their lists to; changed only
  // by the store's operations below.
  [[nodiscard]] const Workspace& workspace() const { return *workspace_; }

  [[nodiscard]] bool isAdmin() const;
  [[nodiscard]] bool isOwner() const;
  [[nodiscard]] bool isGuest() const;

  // ---- the lists, as copies a later change does not touch ----
  [[nodiscard]] QList<Company> allCompanies() const { return companies_; }
  [[nodiscard]] QList<Staff> allStaff() const { return staff_; }
  [[nodiscard]] QList<Invoice> allInvoices() const { return invoices_; }
  [[nodiscard]] QList<Client> allClients() const { return clients_; }
  [[nodiscard]] QList<CatalogItem> allCatalogItems() const { return catalogItems_; }
  [[nodiscard]] QList<Account> allAccounts() const { return accounts_; }
  [[nodiscard]] QList<JournalEntry> allJournalEntries() const { return journalEntries_; }
  [[nodiscard]] QList<Payment> allPayments() const { return payments_; }

  // Owner e-mail compared without regard to case.
  [[nodiscard]] QList<Company> getCompaniesForUser(const QString& email) const;
  // companyId compared exactly.
  [[nodiscard]] QList<Staff> getStaffForCompany(const QString& companyId) const;
  [[nodiscard]] QList<Invoice> getInvoicesForCompany(const QString& companyId) const;
  [[nodiscard]] QList<Client> getClientsForCompany(const QString& companyId) const;
  [[nodiscard]] QList<CatalogItem> getCatalogItemsForCompany(const QString& companyId) const;
  [[nodiscard]] QList<Account> getAccountsForCompany(const QString& companyId) const;
  [[nodiscard]] QList<JournalEntry> getJournalEntriesForCompany(const QString& companyId) const;
  [[nodiscard]] QList<Payment> getPaymentsForCompany(const QString& companyId) const;
  // The payments recorded against one invoice, in the store's order.
  [[nodiscard]] QList<Payment> getPaymentsForInvoice(const QString& invoiceId) const;

  // ---- session and loading ----
  // Set when the guest's last load found a backup that did not read fully:
  // the file its whole text was copied to. The guest is told so.
  [[nodiscard]] const std::optional<QString>& damagedGuestBackupCopy() const { return backup_->damagedCopy(); }

  QCoro::Task<> saveSession();
  // How a restored session's company records come.
  enum class SessionRecords {
    awaited,       // the restore ends once they are all in memory
    inBackground,  // the restore ends once the company and member are known;
                   // the records follow, with the company marked as loading
  };
  QCoro::Task<bool> restoreSession(QString email, SessionRecords records = SessionRecords::awaited);
  QCoro::Task<> clearSession();
  // Never fails: errors are logged.
  QCoro::Task<> loadCloudData(QString email);
  QCoro::Task<> loadCompanyData(QString companyId, bool isLazy = false);

  // ---- PINs ----
  // Synchronous, and about a tenth of a second each for a hash form.
  [[nodiscard]] static bool pinMatches(const Staff& staff, const QString& pin);
  [[nodiscard]] static QString hashPin(const QString& pin);
  [[nodiscard]] bool verifyPin(const QString& pin) const;
  [[nodiscard]] bool verifyOwnerPin(const QString& companyId, const QString& pin) const;
  // verifyPin's answer, worked out on a worker thread so the window keeps
  // turning through the key derivation. False when nobody is current.
  QCoro::Task<bool> verifyPinOffThread(QString pin);
  // wrongPin for an unknown member or a wrong PIN. A right PIN makes the
  // member current and saves the session; when that save fails the member is
  // not current and the error reaches the caller. A stop requested before
  // the end logs nobody in and leaves nobody saved. Every check here that
  // matches a value in clear or of another round count than this build's
  // stores it again at this build's count.
  QCoro::Task<PinLogin> verifyStaffPin(QString staffId, QString pin, std::stop_token stop = {});
  // Whether `pin` is the PIN of an owner or admin of one of the companies:
  // what allows a user who has companies to create another.
  QCoro::Task<bool> verifyOwnerOrAdminPin(QStringList companyIds, QString pin);

  // ---- companies ----
  QCoro::Task<Company> createCompany(QString name, QString ownerEmail);
  struct CompanyChanges {
    std::optional<QString> address;
    QString currency;
    QString currencySymbol;
    std::optional<QString> customTerms;
    std::optional<QString> logoPath;  // none keeps the stored logo
    QString name;
    std::optional<QString> phone;
    std::optional<QString> taxId;
    std::optional<QString> invoicePrefix;  // none keeps the stored one
  };
  QCoro::Task<Refusal> updateCompany(QString companyId, CompanyChanges changes);
  QCoro::Task<Refusal> deleteCompany(QString companyId, QString ownerPin);

  // ---- staff ----
  // `staff.pin` is the PIN as typed; the stored record holds its hash form.
  QCoro::Task<Staff> addStaff(Staff staff);
  QCoro::Task<Refusal> deleteStaff(QString staffId);
  struct StaffProfileChanges {  // none keeps the stored value
    std::optional<QString> dob;
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> profilePicturePath;
    std::optional<QString> timezone;
  };
  QCoro::Task<> updateStaffProfile(QString staffId, StaffProfileChanges changes);
  QCoro::Task<Refusal> changePin(QString staffId, QString currentPin, QString newPin);
  // An administrator's new PIN for a member of the current company, without
  // the member's current one: the way back for a member who forgot it or
  // whose stored hash can no longer be checked. Only the owner resets the
  // owner's PIN, so an administrator cannot take over the owner's profile.
  QCoro::Task<Refusal> resetPin(QString staffId, QString newPin);

  // ---- invoices, clients, catalog ----
  // The invoice is stored with the next number of its company (any number
  // it carries is replaced): after every number its counter gave and every
  // number in memory, so a deleted invoice's number is never given again.
  QCoro::Task<> addInvoice(Invoice invoice);
  // The invoice keeps the number it was stored with.
  QCoro::Task<Refusal> updateInvoice(Invoice invoice);
  // The payments recorded against the invoice go with it, in one batch.
  QCoro::Task<Refusal> deleteInvoice(QString invoiceId);
  // Puts a deleted invoice back with the payments that went with it, as
  // they were (the undo of a delete).
  QCoro::Task<> restoreInvoice(Invoice invoice, QList<Payment> payments);
  QCoro::Task<Refusal> addClient(Client client);
  struct ClientChanges {
    QString address;
    QString businessName;
    QString email;
    std::optional<QString> gstTaxId;  // none keeps the stored one
    QString paymentTerms;
    QString phone;
    QString primaryContactName;
  };
  QCoro::Task<Refusal> updateClient(QString clientId, ClientChanges changes);
  QCoro::Task<Refusal> deleteClient(QString clientId);
  QCoro::Task<> addCatalogItem(CatalogItem item);
  QCoro::Task<Refusal> deleteCatalogItem(QString itemId);

  // ---- payments ----
  // Any member may record one. Refused when the invoice is not there, when
  // the amount is not above zero or is more than the invoice still owes
  // (compared in cents, the payment in the invoice's currency).
  QCoro::Task<Refusal> recordPayment(Payment payment);
  // Owners and administrators only.
  QCoro::Task<Refusal> deletePayment(QString paymentId);

  // ---- accounts and journal ----
  QCoro::Task<> addAccount(Account account);
  QCoro::Task<Refusal> deleteAccount(QString accountId);
  QCoro::Task<Refusal> addJournalEntry(JournalEntry entry);
  QCoro::Task<Refusal> updateJournalEntry(JournalEntry entry);
  QCoro::Task<Refusal> deleteJournalEntry(QString entryId);

  // ---- backups ----
  // Replaces the lists with a backup document's (either form, as the
  // UTF-8 bytes of a file or a download; a leading byte-order mark is
  // skipped), adopts its companies for the signed-in account and writes
  // everything through. None on success, else "Invalid backup format." or
  // "Restore error: " and the reason; never throws. Nothing is current
  // afterwards. The bytes are parsed where they are: hand them over with
  // std::move, or the first change copies them whole.
  QCoro::Task<Refusal> restoreFromBackup(QByteArray utf8);
  // The same, asking `ask` (when given) once the document has been read and
  // before anything changes. A document that would stop part-way is refused
  // before the question, with nothing changed.
  // Progress goes out through restoreProgressed; cancelRestore stops it at
  // the next step (a PIN hash or a batch of records): nothing has changed
  // before the first batch, and the batches written stay.
  QCoro::Task<RestoreOutcome> restoreFromBackup(QByteArray utf8, RestoreQuestion ask);
  void cancelRestore() { restoreStop_.request_stop(); }

  // ---- the activity trail ----
  // Up to `limit` lines of the company, newest first, after `after` (the
  // last line of the page before). Read from the cloud each time, never
  // kept; the guest's from memory. Owners and administrators only: nothing
  // for anyone else.
  QCoro::Task<QList<ActivityLine>> activityPage(QString companyId, FirestoreService::ActivityFilter filter,
                                                std::optional<ActivityLine> after, int limit);
  // The guest's lines, oldest first: the newest kGuestActivityKept only.
  // A signed-in account's lines stay in the cloud and are read a page at a
  // time.
  [[nodiscard]] const QList<ActivityLine>& guestActivity() const { return guestActivity_; }
  static constexpr qsizetype kGuestActivityKept = 10000;

  // The guest's backup document for the lists as they are now.
  [[nodiscard]] std::string guestBackupJson() const;

 Q_SIGNALS:
  // A write of the guest backup ended, well or not.
  void backupWriteFinished();
  void restoreProgressed(venquil::RestoreProgress progress);

 private:
  QCoro::Task<> _saveLocalBackup();
  QCoro::Task<> _loadLocalBackup();
  QCoro::Task<> _loadRemainingData(QString companyId);
  // The records of a restored session's company, while its pages show that
  // they are on their way.
  QCoro::Task<> _loadSessionRecords(QString companyId);
  // Writes the guest's lists as a backup file the guest can import again;
  // throws when it cannot.
  QCoro::Task<> _keepGuestSafetyCopy();
  // Records written so far of a restore, for its progress.
  struct RestoreWrites {
    std::stop_token stop;
    qsizetype written = 0;
    qsizetype total = 0;
  };
  // False when stopped part-way: the list in memory then holds the records
  // written to the cloud.
  template <typename T>
  QCoro::Task<bool> restoreList(QList<T> records, bool toCloud, RestoreWrites* writes);
  // A matched PIN stored again as `rehashed`, unless it changed meanwhile.
  // A failure is logged: the check it follows has succeeded all the same.
  QCoro::Task<> _storeRehashedPin(QString staffId, QString storedBefore, QString rehashed);
  // The check of several members' PINs behind an authorisation.
  QCoro::Task<bool> _authorisedBy(QList<Staff> members, QString pin);
  // The tail of every change: the cloud for a signed-in user, then the
  // guest's backup (which does nothing for a signed-in user).
  // With `action`, the change's activity line goes in the same commit.
  template <typename T>
  QCoro::Task<> writeThrough(T record, std::optional<QString> action = std::nullopt);
  // `removed` as it was; its "deleted" line goes in the same commit.
  template <typename T>
  QCoro::Task<> writeThroughRemoval(T removed);
  // A record no longer in memory: no line tells of it.
  template <typename T>
  QCoro::Task<> writeThroughBareRemoval(QString id);
  // The line telling that `action` happened to `record`, by the member
  // current now.
  template <typename T>
  [[nodiscard]] ActivityLine lineAbout(const T& record, const QString& action) const;
  [[nodiscard]] ActivityLine makeLine(const QString& companyId, const QString& action, QStringView kind,
                                      const QString& recordId, const QString& description) const;
  [[nodiscard]] QString describeRecord(const Invoice& r) const;
  [[nodiscard]] QString describeRecord(const Client& r) const;
  [[nodiscard]] QString describeRecord(const CatalogItem& r) const;
  [[nodiscard]] QString describeRecord(const Staff& r) const;
  [[nodiscard]] QString describeRecord(const Company& r) const;
  [[nodiscard]] QString describeRecord(const Account& r) const;
  [[nodiscard]] QString describeRecord(const JournalEntry& r) const;
  [[nodiscard]] QString describeRecord(const Payment& r) const;
  [[nodiscard]] QString currencySymbolOf(const QString& companyId) const;
  // The guest's line joins the list (the oldest beyond the bound go); the
  // guest's backup write that follows the change keeps it.
  void keepGuestLine(const ActivityLine& line);
  // The tail of a creation: the record is added with an id nothing in memory
  // has, and created in the cloud only if no document there has the id
  // (another program may have made one in the same millisecond, or another
  // account taken it); a taken id is made anew and tried again, in memory
  // too. Gives the record as stored. `toCloud` false keeps it local.
  template <typename T>
  QCoro::Task<T> createThrough(T record, bool toCloud = true);
  // The next invoice number of the company, formatted with its prefix: from
  // the cloud's counter for a signed-in user, from the workspace's own for
  // the guest (kept in the guest's backup with the invoice).
  QCoro::Task<QString> _takeInvoiceNumber(QString companyId);
  // Every company's counter past the highest number among the invoices in
  // memory, as after a restore. A failure is logged: the next take counts
  // past the invoices in memory all the same.
  QCoro::Task<> _raiseInvoiceCounters();
  // Times a creation tries new ids before it gives the refusal to its caller.
  static constexpr int kCreateTries = 10;

  [[nodiscard]] bool isGuestEmail(const QString& email) const;

  backend::SignInService& signIn_;
  FirestoreService& cloud_;
  backend::PreferencesStore& preferences_;

  std::optional<QString> currentUserEmail_;

  // Every list and the current company and member; all changes go through
  // it so that bound pages hear of them. The names below read its lists.
  Workspace* workspace_ = new Workspace(this);
  const QList<Company>& companies_ = workspace_->list<Company>();
  const QList<Staff>& staff_ = workspace_->list<Staff>();
  const QList<Invoice>& invoices_ = workspace_->list<Invoice>();
  const QList<Client>& clients_ = workspace_->list<Client>();
  const QList<CatalogItem>& catalogItems_ = workspace_->list<CatalogItem>();
  const QList<Account>& accounts_ = workspace_->list<Account>();
  const QList<JournalEntry>& journalEntries_ = workspace_->list<JournalEntry>();
  const QList<Payment>& payments_ = workspace_->list<Payment>();

  QList<ActivityLine> guestActivity_;

  std::unique_ptr<GuestBackup> backup_;
  QString safetyCopyFolder_;
  std::stop_source restoreStop_;
};

}  // namespace venquil
