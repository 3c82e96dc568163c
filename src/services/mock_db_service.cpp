/*
 * Holds the companies, staff, invoices and other records of whoever is signed in, and carries each
 * change onward: to the cloud for an account, to the local backup for the guest. A session starts
 * in loadCloudData or restoreSession, which fill the workspace; queries then read the lists in
 * memory. A typical edit checks rights and existence, changes the workspace, and then awaits
 * writeThrough, writeThroughRemoval or createThrough, which also add the activity line. Coroutines
 * suspend at co_await, and meanwhile other work may change the lists or destroy the store, so they
 * keep copies, test a QPointer before touching members again, and repeat lookups by id.
 */
#include "services/mock_db_service.h"

#include <QMap>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "backend/backend_error.h"
#include "core/clock.h"
#include "core/coro_rules.h"
#include "core/date_time.h"
#include "core/ids.h"
#include "core/log.h"
#include "core/pin_hash.h"
#include "models/activity_summary.h"
#include "models/invoice_number.h"
#include "services/pin_checks.h"

namespace venquil {
namespace {

// Set through setInstance and not owned; the destructor clears it when it still names the dying
// store.
MockDbService* sharedInstance = nullptr;

// Linear search that gives the first match, or -1. The index holds only until the list changes,
// which is why callers that await something between finding and using a record search again.
template <typename T>
qsizetype indexOfId(const QList<T>& list, const QString& id) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].id() == id) return i;
  }
  return -1;
}

// Rebuilds the record from a copy of its fields with another id and leaves the original as it was.
// createThrough uses it when an id is already taken.
template <typename T>
T withId(const T& record, QString id) {
  auto fields = record.fields();
  fields.id = std::move(id);
  return T(std::move(fields));
}

// Copies the matching records in list order, so the result stays valid when the workspace changes
// later. An unknown company gives an empty list.
template <typename T>
QList<T> ofCompany(const QList<T>& list, const QString& companyId) {
  QList<T> out;
  for (const T& r : list) {
    if (r.companyId() == companyId) out.append(r);
  }
  return out;
}

// A company's records other than its staff.
struct CompanyRecords {
  QList<Invoice> invoices;
  QList<Client> clients;
  QList<CatalogItem> catalogItems;
  QList<Account> accounts;
  QList<JournalEntry> journalEntries;
  QList<Payment> payments;
};

// The queries go out together and are awaited together; any failure
// fails the whole fetch.
QCoro::Task<CompanyRecords> fetchCompanyRecords(FirestoreService& cloud, QString companyId) {
  // A QCoro task begins to run as soon as it is called, so making all six before the first
  // co_await is what lets the queries overlap. Moving a call down beside its await would run them
  // one after the other.
  auto invoicesTask = cloud.getInvoicesForCompany(companyId);
  auto clientsTask = cloud.getClientsForCompany(companyId);
  auto itemsTask = cloud.getCatalogItemsForCompany(companyId);
  auto accountsTask = cloud.getAccountsForCompany(companyId);
  auto entriesTask = cloud.getJournalEntriesForCompany(companyId);
  auto paymentsTask = cloud.getPaymentsForCompany(companyId);
  CompanyRecords records;
  QList<Invoice> invoices = co_await std::move(invoicesTask);
  records.invoices = std::move(invoices);
  QList<Client> clients = co_await std::move(clientsTask);
  records.clients = std::move(clients);
  QList<CatalogItem> items = co_await std::move(itemsTask);
  records.catalogItems = std::move(items);
  QList<Account> accounts = co_await std::move(accountsTask);
  records.accounts = std::move(accounts);
  QList<JournalEntry> entries = co_await std::move(entriesTask);
  records.journalEntries = std::move(entries);
  QList<Payment> payments = co_await std::move(paymentsTask);
  records.payments = std::move(payments);
  co_return records;
}

// Replaces six lists in one go, with no suspension between them, so no other coroutine resumes to
// find one company's invoices beside another's clients. Staff are not part of it; loadCloudData
// and loadCompanyData assign those.
void assignCompanyRecords(Workspace& workspace, CompanyRecords records) {
  workspace.assign(std::move(records.invoices));
  workspace.assign(std::move(records.clients));
  workspace.assign(std::move(records.catalogItems));
  workspace.assign(std::move(records.accounts));
  workspace.assign(std::move(records.journalEntries));
  workspace.assign(std::move(records.payments));
}

}  // namespace

// The three services are kept as references and must outlive the store. The GuestBackup made here
// is owned, and it writes to the same preferences that hold the session keys.
MockDbService::MockDbService(backend::SignInService& signIn, FirestoreService& cloud,
                             backend::PreferencesStore& preferences, QObject* parent)
    : QObject(parent),
      signIn_(signIn),
      cloud_(cloud),
      preferences_(preferences),
      backup_(std::make_unique<GuestBackup>(preferences)) {
  connect(backup_.get(), &GuestBackup::writeFinished, this, &MockDbService::backupWriteFinished);
}

MockDbService::~MockDbService() {
  // A store that has already been replaced through setInstance must not clear the pointer to its
  // successor, hence the comparison.
  if (sharedInstance == this) sharedInstance = nullptr;
}

// setInstance must have been called with a live store before this; Q_ASSERT_X checks that in debug
// builds.
MockDbService& MockDbService::instance() {
  Q_ASSERT_X(sharedInstance != nullptr, "MockDbService::instance", "the application makes the store at start-up");
  return *sharedInstance;
}

void MockDbService::setInstance(MockDbService* store) { sharedInstance = store; }

// The address is normalized before the comparison, so kGuestEmail itself has to be in normalized
// form.
bool MockDbService::isGuestEmail(const QString& email) const { return normalizedEmail(email) == kGuestEmail; }

// Being the guest depends on the address alone, not on the company or staff member. With nobody
// signed in this is false, so the write paths below then take the cloud branch.
bool MockDbService::isGuest() const { return currentUserEmail_ && isGuestEmail(*currentUserEmail_); }

// True for the owner as well as for admins, and false while no staff member is logged in. Actions
// reserved for the owner test isOwner instead.
bool MockDbService::isAdmin() const { return currentStaff() && currentStaff()->isOwnerOrAdmin(); }

bool MockDbService::isOwner() const { return currentStaff() && currentStaff()->staffRole() == StaffRole::owner; }

// ---- queries ----

QList<Company> MockDbService::getCompaniesForUser(const QString& email) const {
  // Both addresses are normalized, so differences that normalizing removes do not hide a company
  // from its owner.
  const QString wanted = normalizedEmail(email);
  QList<Company> out;
  for (const Company& c : companies_) {
    if (normalizedEmail(c.ownerEmail()) == wanted) out.append(c);
  }
  return out;
}

QList<Staff> MockDbService::getStaffForCompany(const QString& companyId) const { return ofCompany(staff_, companyId); }
QList<Invoice> MockDbService::getInvoicesForCompany(const QString& companyId) const {
  return ofCompany(invoices_, companyId);
}
QList<Client> MockDbService::getClientsForCompany(const QString& companyId) const {
  return ofCompany(clients_, companyId);
}
QList<CatalogItem> MockDbService::getCatalogItemsForCompany(const QString& companyId) const {
  return ofCompany(catalogItems_, companyId);
}
QList<Account> MockDbService::getAccountsForCompany(const QString& companyId) const {
  return ofCompany(accounts_, companyId);
}
QList<JournalEntry> MockDbService::getJournalEntriesForCompany(const QString& companyId) const {
  return ofCompany(journalEntries_, companyId);
}
QList<Payment> MockDbService::getPaymentsForCompany(const QString& companyId) const {
  return ofCompany(payments_, companyId);
}
// Matches on the invoice id alone; recordPayment adds up this list to learn what has been paid.
QList<Payment> MockDbService::getPaymentsForInvoice(const QString& invoiceId) const {
  QList<Payment> out;
  for (const Payment& p : payments_) {
    if (p.invoiceId() == invoiceId) out.append(p);
  }
  return out;
}

// ---- session ----

QCoro::Task<> MockDbService::saveSession() {
  QPointer<MockDbService> self(this);
  // All three values are read before the first suspension, so the stored keys describe one moment
  // even if the user switches company while they are written. Nothing selected is stored as an
  // empty string, which restoreSession treats as an incomplete session.
  const QString email = currentUserEmail_.value_or(QString());
  const QString companyId = currentCompany() ? currentCompany()->id() : QString();
  const QString staffId = currentStaff() ? currentStaff()->id() : QString();
  // The task is named before it is awaited, as throughout this code: g++ 12 mishandles temporaries
  // inside a co_await expression.
  auto savingEmail = preferences_.setValue(prefs_keys::kUserEmail, email);
  co_await std::move(savingEmail);
  if (!self) co_return;
  auto savingCompany = preferences_.setValue(prefs_keys::kCompanyId, companyId);
  co_await std::move(savingCompany);
  if (!self) co_return;
  auto savingStaff = preferences_.setValue(prefs_keys::kStaffId, staffId);
  co_await std::move(savingStaff);
}

QCoro::Task<> MockDbService::clearSession() {
  QPointer<MockDbService> self(this);
  // A log-out that fails stays logged in: the screens keep what they show.
  std::optional<QString> email = std::exchange(currentUserEmail_, std::nullopt);
  // Copies, taken before the two setters below empty the originals; the catch block needs them to
  // undo the log-out.
  std::optional<Company> company = currentCompany();
  std::optional<Staff> staff = currentStaff();
  workspace_->setCurrentCompany(std::nullopt);
  workspace_->setCurrentStaff(std::nullopt);
  try {
    auto removingEmail = preferences_.remove(prefs_keys::kUserEmail);
    co_await std::move(removingEmail);
    if (!self) co_return;
    auto removingCompany = preferences_.remove(prefs_keys::kCompanyId);
    co_await std::move(removingCompany);
    if (!self) co_return;
    auto removingStaff = preferences_.remove(prefs_keys::kStaffId);
    co_await std::move(removingStaff);
  } catch (...) {
    // Puts the user, company and staff member back together, then passes the failure on so that
    // the caller knows the log-out did not happen.
    if (self) {
      currentUserEmail_ = std::move(email);
      workspace_->setCurrentCompany(std::move(company));
      workspace_->setCurrentStaff(std::move(staff));
    }
    throw;
  }
}

// Returns true only once both the saved company and the saved staff member are found and made
// current. Standard exceptions on the way are logged and become false, so the caller can go on to
// the company selection.
QCoro::Task<bool> MockDbService::restoreSession(QString email, SessionRecords records) {
  const QString e = normalizedEmail(email);
  logLine(QStringLiteral("[MockDbService] restoreSession attempt for: ") + e);
  QPointer<MockDbService> self(this);
  try {
    auto readingCompany = preferences_.value(prefs_keys::kCompanyId);
    const std::optional<QString> savedCompany = co_await std::move(readingCompany);
    if (!self) co_return false;
    auto readingStaff = preferences_.value(prefs_keys::kStaffId);
    const std::optional<QString> savedStaff = co_await std::move(readingStaff);
    if (!self) co_return false;
    const QString companyId = savedCompany.value_or(QString());
    const QString staffId = savedStaff.value_or(QString());
    // Set before the check for an incomplete session, so that isGuest already answers for this
    // user when the company selection follows a false result.
    currentUserEmail_ = e;
    logLine(QStringLiteral("[MockDbService] Preferences store has companyId: \"%1\", staffId: \"%2\"")
                .arg(companyId, staffId));
    // Without a session the company selection comes next and loads the
    // companies itself: loading them here too would query them twice.
    if (companyId.isEmpty() || staffId.isEmpty()) {
      logLine(QStringLiteral("[MockDbService] Session incomplete: missing company or staff ID"));
      co_return false;
    }
    auto loadingCompanies = loadCloudData(e);
    co_await std::move(loadingCompanies);
    if (!self) co_return false;
    // The companies and every one's staff are in memory now; a company's
    // records are the long part.
    if (records == SessionRecords::awaited || isGuest()) {
      // For the guest this returns at once, because loadCloudData has already read the whole
      // backup. For an account it fills the lists before the session counts as restored.
      auto loadingRecords = loadCompanyData(companyId, false);
      co_await std::move(loadingRecords);
      if (!self) co_return false;
    }
    // Looked up only now, because the loads above replaced the lists. loadCloudData logs its own
    // cloud errors instead of throwing them, so a failed query can also show up here as an id that
    // is not found.
    const qsizetype c = indexOfId(companies_, companyId);
    const qsizetype s = indexOfId(staff_, staffId);
    if (c < 0 || s < 0) {
      throw backend::BackendError(backend::codes::kNotFound,
                                  c < 0 ? QStringLiteral("The saved company \"%1\" was not found.").arg(companyId)
                                        : QStringLiteral("The saved staff member \"%1\" was not found.").arg(staffId));
    }
    // The company must be current before the background load below starts: _loadSessionRecords
    // drops its result when the current company is not the one it fetched for.
    workspace_->setCurrentCompany(companies_[c]);
    workspace_->setCurrentStaff(staff_[s]);
    if (records == SessionRecords::inBackground && !isGuest()) {
      // Marked before the task is made, since the task starts running at once and is what clears
      // the mark at its end.
      workspace_->setLoadingCompanyId(companyId);
      auto loadingRecords = _loadSessionRecords(companyId);
      // Nobody awaits this task, so its failures have to be handled inside _loadSessionRecords.
      coro::detach(std::move(loadingRecords));
    }
    logLine(QStringLiteral("[MockDbService] Session restored successfully for ") + currentCompany()->name());
    co_return true;
  } catch (const std::exception& error) {
    if (self) logLine(QStringLiteral("[MockDbService] restoreSession failed: ") + errorText(error));
  }
  co_return false;
}

namespace {

// A company kept in memory across a sign-in must be the account's own: by its
// account id when there is one, else by address.
bool belongsTo(const Company& company, const QString& email, const std::optional<QString>& uid) {
  // With an account id at hand the address no longer counts: a company without an owner id, or
  // with a different one, is not a match even if its address is the same. The address comparison
  // below expects `email` to be normalized already.
  if (uid) return company.ownerUid() == uid;
  return MockDbService::normalizedEmail(company.ownerEmail()) == email;
}

}  // namespace

// Loads the companies and their staff but no invoices or other company records; loadCompanyData
// brings those once a company is chosen. For an account, standard exceptions end in the log, so
// callers judge the outcome by what is in memory.
QCoro::Task<> MockDbService::loadCloudData(QString email) {
  const QString e = normalizedEmail(email);
  currentUserEmail_ = e;
  logLine(QStringLiteral("[MockDbService] loadCloudData for: ") + e);
  // The guest's data comes from the preferences and the cloud is not asked. This branch lies
  // outside the try block, so a backup that cannot be loaded does reach the caller as an
  // exception.
  if (isGuestEmail(e)) {
    auto load = _loadLocalBackup();
    co_await std::move(load);
    co_return;
  }
  QPointer<MockDbService> self(this);
  try {
    // Without a signed-in user there is no account id, and both the query and belongsTo fall back
    // to the address.
    const std::optional<backend::User> user = signIn_.currentUser();
    const std::optional<QString> uid = user ? std::optional<QString>(user->uid()) : std::nullopt;
    auto fetchingCompanies = cloud_.getCompaniesForUser(e, uid);
    const QList<Company> companies = co_await std::move(fetchingCompanies);
    if (!self) co_return;
    logLine(QStringLiteral("[MockDbService] Found %1 companies in cloud").arg(companies.size()));
    // An empty answer keeps the companies in memory that are this account's
    // (one just made may not be found yet); another account's companies, and
    // their staff with its PIN hashes, do not stay.
    if (!companies.isEmpty()) {
      workspace_->assign(companies);
    } else {
      workspace_->removeIf<Company>([&](const Company& c) { return !belongsTo(c, e, uid); });
    }
    // Without companies the staff query below is skipped, so the staff list has to be emptied
    // here; otherwise members loaded earlier would remain.
    if (companies_.isEmpty()) workspace_->assign(QList<Staff>());
    if (!companies_.isEmpty()) {
      QStringList ids;
      for (const Company& c : companies_)
        ids.append(c.id());
      // One query covers the staff of all the companies, and its answer replaces the whole staff
      // list. This is what lets loadCompanyData skip its own staff query in lazy mode.
      auto fetchingStaff = cloud_.getStaffForCompanies(ids);
      const QList<Staff> staff = co_await std::move(fetchingStaff);
      if (!self) co_return;
      workspace_->assign(staff);
      logLine(QStringLiteral("[MockDbService] Pre-fetched %1 staff profiles").arg(staff.size()));
    }
    // The remaining lists may still hold records from an earlier session. They stay empty until a
    // company's records are loaded.
    workspace_->assign(QList<Invoice>());
    workspace_->assign(QList<Client>());
    workspace_->assign(QList<CatalogItem>());
    workspace_->assign(QList<Account>());
    workspace_->assign(QList<JournalEntry>());
    workspace_->assign(QList<Payment>());
  } catch (const std::exception& error) {
    if (self) logLine(QStringLiteral("[MockDbService] loadCloudData Error: ") + errorText(error));
  }
}

// The lazy mode waits for no more than the staff needed to log in and lets the rest arrive later.
// The full mode returns when everything is in place, and its failures go to the caller. The guest
// needs neither, since the backup already filled the lists.
QCoro::Task<> MockDbService::loadCompanyData(QString companyId, bool isLazy) {
  if (isGuest()) co_return;
  QPointer<MockDbService> self(this);
  if (isLazy) {
    // A single member of the company in memory is enough for the staff to count as loaded.
    const bool staffInMemory =
        std::any_of(staff_.cbegin(), staff_.cend(), [&](const Staff& s) { return s.companyId() == companyId; });
    if (!staffInMemory) {
      auto fetchingStaff = cloud_.getStaffForCompany(companyId);
      const QList<Staff> staff = co_await std::move(fetchingStaff);
      if (!self) co_return;
      workspace_->assign(staff);
    }
    // Not awaited: the company's other records arrive while the user logs in.
    auto remaining = _loadRemainingData(companyId);
    // Detached, so no caller sees a failure of this load; _loadRemainingData catches it.
    coro::detach(std::move(remaining));
    co_return;
  }
  // All six at once; nothing changes unless every one answers.
  auto staffTask = cloud_.getStaffForCompany(companyId);
  // Started before the staff query is awaited, so both run at the same time. The lists are
  // assigned only after both awaits, which keeps the old data when either one throws.
  auto recordsTask = fetchCompanyRecords(cloud_, companyId);
  QList<Staff> staff = co_await std::move(staffTask);
  CompanyRecords records = co_await std::move(recordsTask);
  if (!self) co_return;
  workspace_->assign(std::move(staff));
  assignCompanyRecords(*workspace_, std::move(records));
}

QCoro::Task<> MockDbService::_loadRemainingData(QString companyId) {
  QPointer<MockDbService> self(this);
  try {
    auto fetching = fetchCompanyRecords(cloud_, companyId);
    CompanyRecords records = co_await std::move(fetching);
    if (!self) co_return;
    assignCompanyRecords(*workspace_, std::move(records));
  } catch (const std::exception&) {
    // The company's records simply stay as they were; the next load tries again.
  }
}

// The background half of restoreSession. It runs detached, so it logs standard exceptions instead
// of letting them out, and it reports its end by clearing the loading mark.
QCoro::Task<> MockDbService::_loadSessionRecords(QString companyId) {
  QPointer<MockDbService> self(this);
  try {
    auto fetching = fetchCompanyRecords(cloud_, companyId);
    CompanyRecords records = co_await std::move(fetching);
    if (!self) co_return;
    // Another company may have been opened meanwhile: its lists stay.
    if (currentCompany() && currentCompany()->id() == companyId) assignCompanyRecords(*workspace_, std::move(records));
  } catch (const std::exception& error) {
    if (self) logLine(QStringLiteral("[MockDbService] Loading the company's records failed: ") + errorText(error));
  }
  // Placed after the try block so that the mark goes away on failure too. The comparison leaves
  // the mark alone if it already names another company.
  if (self && workspace_->loadingCompanyId() == companyId) workspace_->setLoadingCompanyId(QString());
}

// ---- the guest's local backup ----

std::string MockDbService::guestBackupJson() const { return GuestBackup::encode(workspace_->lists()); }

QCoro::Task<> MockDbService::_saveLocalBackup() {
  // Lets the write paths call this without asking who is signed in: for an account it does
  // nothing.
  if (!isGuest()) co_return;
  // The lists as they are now. Edits made while the save waits are not in it; each brings a save
  // of its own, and GuestBackup keeps them in order.
  const WorkspaceLists lists = workspace_->lists();
  auto save = backup_->save(lists);
  co_await std::move(save);
}

QCoro::Task<> MockDbService::_loadLocalBackup() {
  QPointer<MockDbService> self(this);
  // Nothing of a signed-in account may stay in the guest's memory: a later
  // guest change would write it into the local backup.
  workspace_->clear();
  // The load throws when a damaged backup could not be copied aside. The workspace is then left
  // empty and the exception goes on to the caller.
  auto load = backup_->load();
  std::optional<DecodedGuestBackup> loaded = co_await std::move(load);
  // Nothing stored leaves the workspace empty. A damaged backup still returns the records that
  // could be read, and those are taken.
  if (!self || !loaded) co_return;
  workspace_->assignAll(std::move(loaded->lists));
}

// ---- PINs ----

bool MockDbService::pinMatches(const Staff& staff, const QString& pin) { return pins::matches(staff, pin); }

QString MockDbService::hashPin(const QString& pin) { return pins::hash(pin); }

// Checks on the calling thread and stores nothing. verifyPinOffThread also stores a renewed hash
// when the check returns one.
bool MockDbService::verifyPin(const QString& pin) const {
  return currentStaff() && pins::matches(*currentStaff(), pin);
}

QCoro::Task<bool> MockDbService::verifyPinOffThread(QString pin) {
  if (!currentStaff()) co_return false;
  QPointer<MockDbService> self(this);
  // The id and the stored value are copied because another member may be current by the time the
  // check ends. The hash then goes to the member who was checked.
  const QString staffId = currentStaff()->id();
  const QString storedPin = currentStaff()->pin();
  auto checking = pins::check(storedPin, pin);
  const pins::PinCheck check = co_await std::move(checking);
  if (!self) co_return false;
  if (check.rehashed) {
    auto storing = _storeRehashedPin(staffId, storedPin, *check.rehashed);
    co_await std::move(storing);
  }
  // The answer does not depend on the hash being stored: _storeRehashedPin logs standard
  // exceptions instead of throwing them.
  co_return check.matched;
}

bool MockDbService::verifyOwnerPin(const QString& companyId, const QString& pin) const {
  for (const Staff& s : staff_) {
    // Company and role are tested first, so the PIN is compared only against owners of this
    // company. A company may have several; one match is enough.
    if (s.companyId() == companyId && s.staffRole() == StaffRole::owner && pins::matches(s, pin)) return true;
  }
  return false;
}

// Logs a member in: checks the PIN, stores a renewed hash, makes the member current and saves the
// session. The caller may withdraw through `stop`, which is asked after each long step, so a
// cancelled login ends as wrongPin with the previous member still current.
QCoro::Task<PinLogin> MockDbService::verifyStaffPin(QString staffId, QString pin, std::stop_token stop) {
  QPointer<MockDbService> self(this);
  const qsizetype i = indexOfId(staff_, staffId);
  if (i < 0) co_return PinLogin::wrongPin;
  // A copy, since the list may be replaced while the check runs.
  const Staff profile = staff_[i];
  const QString storedPin = profile.pin();
  pins::PinCheck check;
  try {
    auto checking = pins::check(storedPin, pin);
    pins::PinCheck answer = co_await std::move(checking);
    check = std::move(answer);
  } catch (const std::exception&) {
    // A check that fails with an exception is answered like a wrong PIN, so nobody gets in on an
    // error.
    co_return PinLogin::wrongPin;
  }
  if (!self) co_return PinLogin::wrongPin;
  // Asked before `matched`, so that the user hears that a reset is needed and not that the PIN was
  // wrong.
  if (check.mustBeReset) co_return PinLogin::mustBeReset;
  if (!check.matched || stop.stop_requested()) co_return PinLogin::wrongPin;
  if (check.rehashed) {
    auto storing = _storeRehashedPin(staffId, storedPin, *check.rehashed);
    co_await std::move(storing);
    if (!self) co_return PinLogin::wrongPin;
    if (stop.stop_requested()) co_return PinLogin::wrongPin;
  }
  // The member may have been deleted during the awaits, and a renewed hash has changed the record.
  // Taking it afresh makes the current member carry the hash that is now stored.
  const qsizetype now = indexOfId(staff_, staffId);
  if (now < 0) co_return PinLogin::wrongPin;
  const Staff member = staff_[now];
  // Kept for both ways back: the session failing to save, and a withdrawal while it is being
  // saved.
  const std::optional<Staff> before = currentStaff();
  workspace_->setCurrentStaff(member);
  // A member who is current but not saved would be logged out again by the
  // next start without being told: the failure goes to the caller instead.
  try {
    auto save = saveSession();
    co_await std::move(save);
  } catch (...) {
    if (self) workspace_->setCurrentStaff(before);
    throw;
  }
  if (!self) co_return PinLogin::wrongPin;
  if (!stop.stop_requested()) co_return PinLogin::loggedIn;
  // Withdrawn while the session was written: take the member out again.
  workspace_->setCurrentStaff(before);
  // saveSession reads the current member when it is called, so the earlier one has to be put back
  // first; this then overwrites the session that was just written.
  auto undo = saveSession();
  co_await std::move(undo);
  co_return PinLogin::wrongPin;
}

QCoro::Task<bool> MockDbService::verifyOwnerOrAdminPin(QStringList companyIds, QString pin) {
  // Takes owners and admins of the given companies as candidates. The member currently logged in
  // plays no part, so another person can approve an action by typing a PIN.
  const QList<Staff> candidates =
      pins::membersOf(staff_, companyIds, [](const Staff& member) { return member.isOwnerOrAdmin(); });
  auto check = _authorisedBy(candidates, pin);
  const bool authorised = co_await std::move(check);
  co_return authorised;
}

// Tells whether the PIN belongs to one of the members. They come by value, so their stored PINs
// remain at hand after the check even if the staff list has changed.
QCoro::Task<bool> MockDbService::_authorisedBy(QList<Staff> members, QString pin) {
  QPointer<MockDbService> self(this);
  // Built in the order of `members`, because the match comes back as an index that is used on that
  // list below.
  QStringList storedPins;
  for (const Staff& member : members)
    storedPins.append(member.pin());
  auto finding = pins::firstMatch(storedPins, pin);
  const std::optional<pins::PinMatch> match = co_await std::move(finding);
  if (!self || !match) co_return false;
  if (match->rehashed) {
    const Staff& member = members[match->index];
    auto storing = _storeRehashedPin(member.id(), member.pin(), *match->rehashed);
    co_await std::move(storing);
  }
  co_return true;
}

// Puts a renewed hash in place of the one just checked, in memory and in storage. `storedBefore`
// is the value the check ran against and guards against overwriting a PIN changed since.
QCoro::Task<> MockDbService::_storeRehashedPin(QString staffId, QString storedBefore, QString rehashed) {
  QPointer<MockDbService> self(this);
  const qsizetype i = indexOfId(staff_, staffId);
  // Changed while it was checked (a reset, a restore): the newer value stays.
  if (i < 0 || staff_[i].pin() != storedBefore) co_return;
  Staff::Changes withRehashedPin;
  withRehashedPin.pin = rehashed;
  const Staff changed = staff_[i].copyWith(withRehashedPin);
  workspace_->put(changed);
  // The current member is held apart from the staff list, so it needs the new hash as well.
  if (currentStaff() && currentStaff()->id() == staffId) workspace_->setCurrentStaff(changed);
  try {
    // No action is passed, so the trail gets no line: the hash changed but the PIN did not.
    auto write = writeThrough(changed);
    co_await std::move(write);
  } catch (const std::exception& error) {
    // Not passed on, because the PIN itself was correct and the login or approval should still go
    // through.
    if (self) logLine(QStringLiteral("[MockDbService] A PIN checked could not be stored again: ") + errorText(error));
  }
}

QCoro::Task<QList<ActivityLine>> MockDbService::activityPage(QString companyId, FirestoreService::ActivityFilter filter,
                                                             std::optional<ActivityLine> after, int limit) {
  // Anyone but an owner or admin gets an empty page instead of an error.
  if (!isAdmin()) co_return QList<ActivityLine>();
  if (!isGuest()) {
    auto reading = cloud_.getActivityPage(companyId, filter, after, limit);
    co_return co_await std::move(reading);
  }
  const auto isBefore = [](const ActivityLine& a, const ActivityLine& b) {
    return a.orderTime() != b.orderTime() ? a.orderTime() > b.orderTime() : a.id() > b.id();
  };
  QList<ActivityLine> lines;
  for (const ActivityLine& line : std::as_const(guestActivity_)) {
    if (line.companyId() != companyId) continue;
    if (filter.staffId && line.staffId() != *filter.staffId) continue;
    if (filter.kind && line.kind() != *filter.kind) continue;
    // The range includes `from` and excludes `until`, so adjoining ranges do not show a line
    // twice.
    if (filter.from && line.orderTime() < *filter.from) continue;
    if (filter.until && line.orderTime() >= *filter.until) continue;
    // `after` is the last line of the page before. It and everything ahead of it are skipped,
    // since isBefore is false for a line compared with itself.
    if (after && !isBefore(*after, line)) continue;
    lines.append(line);
  }
  std::sort(lines.begin(), lines.end(), isBefore);
  // Cut only after sorting, so the page holds the newest matches. A negative limit gives an empty
  // page.
  if (lines.size() > limit) lines.resize(std::max(limit, 0));
  co_return lines;
}

// ---- write-through ----

// ---- the activity trail ----

ActivityLine MockDbService::makeLine(const QString& companyId, const QString& action, QStringView kind,
                                     const QString& recordId, const QString& description) const {
  const std::int64_t ms = clock::nowMs();
  // The line names whoever is logged in at this moment, so it has to be made before a suspension
  // lets that change. With nobody logged in, the id and name are empty.
  const std::optional<Staff>& member = currentStaff();
  return ActivityLine({
      .id = newActivityId(ms),
      .companyId = companyId,
      .when = DateTime::now().toUtc().toIso8601(),
      .staffId = member ? member->id() : QString(),
      .staffName = member ? member->name() : QString(),
      .action = action,
      .kind = kind.toString(),
      .recordId = recordId,
      .summary = activity::summary(description, action),
  });
}

template <typename T>
ActivityLine MockDbService::lineAbout(const T& record, const QString& action) const {
  // A company's line is filed under the company's own id. The `if constexpr` keeps the companyId()
  // call in the other branch from being compiled for Company.
  if constexpr (std::is_same_v<T, Company>) {
    return makeLine(record.id(), action, RecordKind<T>::collection, record.id(), describeRecord(record));
  } else {
    return makeLine(record.companyId(), action, RecordKind<T>::collection, record.id(), describeRecord(record));
  }
}

QString MockDbService::currencySymbolOf(const QString& companyId) const {
  // As the pages show a price whose company is not at hand.
  const qsizetype i = indexOfId(companies_, companyId);
  // An unknown company and one with an empty symbol are treated alike and fall through to the
  // dollar sign.
  if (i >= 0 && !companies_[i].currencySymbol().isEmpty()) return companies_[i].currencySymbol();
  return QStringLiteral("$");
}

QString MockDbService::describeRecord(const Invoice& r) const { return activity::describe(r); }
QString MockDbService::describeRecord(const Client& r) const { return activity::describe(r); }
QString MockDbService::describeRecord(const CatalogItem& r) const {
  return activity::describe(r, currencySymbolOf(r.companyId()));
}
QString MockDbService::describeRecord(const Staff& r) const { return activity::describe(r); }
QString MockDbService::describeRecord(const Company& r) const { return activity::describe(r); }
QString MockDbService::describeRecord(const Account& r) const { return activity::describe(r); }
QString MockDbService::describeRecord(const JournalEntry& r) const {
  return activity::describe(r, currencySymbolOf(r.companyId()));
}
QString MockDbService::describeRecord(const Payment& r) const {
  // When the invoice is in memory, the payment is described by its label and in the currency
  // symbol the invoice was issued with, even if the company has changed its symbol since.
  // Otherwise the bare invoice id and the company's present symbol have to do.
  const qsizetype i = indexOfId(invoices_, r.invoiceId());
  if (i < 0) return activity::describe(r, r.invoiceId(), currencySymbolOf(r.companyId()));
  return activity::describe(r, activity::invoiceLabel(invoices_[i]), invoices_[i].companyCurrencySymbolSnapshot());
}

void MockDbService::keepGuestLine(const ActivityLine& line) {
  guestActivity_.append(line);
  // Drops lines from the front, where the oldest are, so the list does not grow past
  // kGuestActivityKept.
  if (guestActivity_.size() > kGuestActivityKept) {
    guestActivity_.remove(0, guestActivity_.size() - kGuestActivityKept);
  }
}

// ---- write-through ----

template <typename T>
QCoro::Task<> MockDbService::writeThroughBareRemoval(QString id) {
  // For a record that is no longer in memory. The deletion still goes to the cloud, but without an
  // activity line, as there is no record left to describe.
  QPointer<MockDbService> self(this);
  if (!isGuest()) {
    auto remove = cloud_.remove<T>(id);
    co_await std::move(remove);
    if (!self) co_return;
  }
  auto local = _saveLocalBackup();
  co_await std::move(local);
}

// Stores a record that the caller has already put into the workspace. With an action, the record
// and its activity line go to the cloud in one call; without one, the record goes alone.
template <typename T>
QCoro::Task<> MockDbService::writeThrough(T record, std::optional<QString> action) {
  QPointer<MockDbService> self(this);
  // Made before anything is awaited, so it names the member who acted, even if someone else logs
  // in while the write runs.
  const std::optional<ActivityLine> line =
      action ? std::optional<ActivityLine>(lineAbout(record, *action)) : std::nullopt;
  if (!isGuest()) {
    if (line) {
      auto save = cloud_.saveWithLine(record, *line);
      co_await std::move(save);
    } else {
      auto save = cloud_.save(record);
      co_await std::move(save);
    }
    if (!self) co_return;
  } else if (line) {
    keepGuestLine(*line);
  }
  // Comes last and for everyone; _saveLocalBackup itself returns at once unless this is the guest.
  auto local = _saveLocalBackup();
  co_await std::move(local);
}

// Takes the removed record itself and not just its id, because the caller has already deleted it
// from the workspace and the activity line still has to describe it.
template <typename T>
QCoro::Task<> MockDbService::writeThroughRemoval(T removed) {
  QPointer<MockDbService> self(this);
  const ActivityLine line = lineAbout(removed, activity_actions::kDeleted);
  if (!isGuest()) {
    auto remove = cloud_.removeWithLine<T>(removed.id(), line);
    co_await std::move(remove);
    if (!self) co_return;
  } else {
    keepGuestLine(line);
  }
  auto local = _saveLocalBackup();
  co_await std::move(local);
}

// Adds a new record to memory first and then to storage, changing its id for as long as that is
// taken. The returned record carries the final id, so a caller that needs the id must use the
// result and not what it passed in.
template <typename T>
QCoro::Task<T> MockDbService::createThrough(T record, bool toCloud) {
  QPointer<MockDbService> self(this);
  // A reference to the live list, so the searches after each await see what has happened to it
  // meanwhile.
  const QList<T>& list = workspace_->list<T>();
  while (indexOfId(list, record.id()) >= 0)
    record = withId(record, ids::renewed(record.id()));
  workspace_->append(record);
  if (toCloud && !isGuest()) {
    // Repeats only when the cloud says that the id exists. Any other error leaves the loop at
    // once, and the last permitted try passes even that one on.
    for (int tries = 1;; ++tries) {
      bool taken = false;
      try {
        if constexpr (std::is_same_v<T, Company>) {
          // The rules judge a commit against the data before it: the
          // company's own line follows once the company is stored.
          auto create = cloud_.create(record);
          co_await std::move(create);
        } else {
          // The activity line is made anew on each try, because it names the record's id and that
          // may have changed.
          auto create = cloud_.createWithLine(record, lineAbout(record, activity_actions::kCreated));
          co_await std::move(create);
        }
      } catch (const std::exception& error) {
        // A destroyed store also ends here, since the renaming below needs its lists.
        if (!self || !backend::isAlreadyExists(error) || tries == kCreateTries) throw;
        taken = true;
      }
      if (!self) co_return record;
      if (!taken) break;
      logLine(QStringLiteral("[MockDbService] The id %1 is taken; trying another").arg(record.id()));
      // The new id must be free in memory too, hence the same search as at the start.
      T renamed = withId(record, ids::renewed(record.id()));
      while (indexOfId(list, renamed.id()) >= 0)
        renamed = withId(renamed, ids::renewed(renamed.id()));
      // Edited or deleted here meanwhile: that change stands, under the new id.
      const qsizetype i = indexOfId(list, record.id());
      // Takes the version now in memory, with any edits, and gives it the new id. After the
      // removal below, `i` no longer points at this record and only tells that it was there.
      if (i >= 0) renamed = withId(list[i], renamed.id());
      workspace_->remove<T>(record.id());
      if (i >= 0) workspace_->append(renamed);
      record = std::move(renamed);
    }
    if constexpr (std::is_same_v<T, Company>) {
      auto line = cloud_.addActivityLine(lineAbout(record, activity_actions::kCreated));
      co_await std::move(line);
      if (!self) co_return record;
    }
  } else {
    // Reached by the guest, and also when the caller passes toCloud as false while an account is
    // signed in.
    keepGuestLine(lineAbout(record, activity_actions::kCreated));
  }
  auto local = _saveLocalBackup();
  co_await std::move(local);
  co_return record;
}

// ---- companies ----

QCoro::Task<Company> MockDbService::createCompany(QString name, QString ownerEmail) {
  const std::optional<backend::User> user = signIn_.currentUser();
  // The signed-in user's address wins over the one passed in, which serves only when there is no
  // user or the user has no address.
  const QString owner = normalizedEmail(user && user->email() ? *user->email() : ownerEmail);
  const Company company({
      .id = ids::make(ids::kCompanyPrefix),
      .name = name.trimmed(),
      .ownerEmail = owner,
      .ownerUid = user ? std::optional<QString>(user->uid()) : std::nullopt,
  });
  // The guest's company never goes to the cloud, whoever is current.
  auto create = createThrough(company, !isGuestEmail(owner));
  const Company made = co_await std::move(create);
  co_return made;
}

QCoro::Task<Refusal> MockDbService::updateCompany(QString companyId, CompanyChanges changes) {
  QPointer<MockDbService> self(this);
  // A Refusal holds the text to show the user; std::nullopt means that the change was accepted.
  if (!isOwner()) {
    co_return QStringLiteral("Unauthorized. Only the Owner can update company settings.");
  }
  const qsizetype i = indexOfId(companies_, companyId);
  if (i < 0) co_return QStringLiteral("Company not found.");
  const Company stored = companies_[i];
  // The id, owner address and owner account id always come from the stored company, so an edit
  // cannot move it to someone else. A missing logo or invoice prefix keeps the stored one, while
  // the other fields are replaced as given.
  const Company updated({
      .id = stored.id(),
      .name = changes.name,
      .ownerEmail = stored.ownerEmail(),
      .logoPath = changes.logoPath ? changes.logoPath : stored.logoPath(),
      .address = changes.address,
      .phone = changes.phone,
      .currency = changes.currency,
      .currencySymbol = changes.currencySymbol,
      .customTerms = changes.customTerms,
      .taxId = changes.taxId,
      .ownerUid = stored.ownerUid(),
      .invoicePrefix = changes.invoicePrefix ? changes.invoicePrefix : stored.invoicePrefix(),
  });
  workspace_->put(updated);
  // The current company is a copy apart from the list and has to be replaced too, or the screens
  // would go on showing the old settings.
  if (currentCompany() && currentCompany()->id() == updated.id()) {
    workspace_->setCurrentCompany(updated);
    auto save = saveSession();
    co_await std::move(save);
    if (!self) co_return std::nullopt;
  }
  auto write = writeThrough(updated, activity_actions::kChanged);
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deleteCompany(QString companyId, QString ownerPin) {
  QPointer<MockDbService> self(this);
  // What counts is a PIN of an owner of this very company, not the role of the member who is
  // logged in.
  const QList<Staff> owners = pins::membersOf(
      staff_, QStringList{companyId}, [](const Staff& member) { return member.staffRole() == StaffRole::owner; });
  auto check = _authorisedBy(owners, ownerPin);
  const bool authorised = co_await std::move(check);
  if (!self) co_return std::nullopt;
  if (!authorised) co_return QStringLiteral("Invalid Owner PIN. Authorization failed.");

  workspace_->remove<Company>(companyId);
  // A generic lambda, so one condition serves each record type that has a companyId(). The company
  // itself is removed by its id above.
  const auto ofThisCompany = [&companyId](const auto& r) { return r.companyId() == companyId; };
  workspace_->removeIf<Staff>(ofThisCompany);
  workspace_->removeIf<Invoice>(ofThisCompany);
  workspace_->removeIf<Client>(ofThisCompany);
  workspace_->removeIf<CatalogItem>(ofThisCompany);
  workspace_->removeIf<Account>(ofThisCompany);
  workspace_->removeIf<JournalEntry>(ofThisCompany);
  workspace_->removeIf<Payment>(ofThisCompany);
  guestActivity_.removeIf(ofThisCompany);
  // Cleared before saveSession below, which then stores empty ids; the next restoreSession finds
  // no company and leads to the selection.
  workspace_->setCurrentCompany(std::nullopt);
  workspace_->setCurrentStaff(std::nullopt);
  // Its own tail: one batch for the company and every record of it, and the
  // emptied session saved before the guest's backup.
  if (!isGuest()) {
    auto remove = cloud_.deleteCompany(companyId);
    co_await std::move(remove);
    if (!self) co_return std::nullopt;
  }
  auto save = saveSession();
  co_await std::move(save);
  if (!self) co_return std::nullopt;
  auto local = _saveLocalBackup();
  co_await std::move(local);
  co_return std::nullopt;
}

// ---- staff ----

QCoro::Task<Staff> MockDbService::addStaff(Staff staff) {
  QPointer<MockDbService> self(this);
  // Hashed before createThrough sees the record, since that puts it straight into memory and then
  // into storage.
  auto hashing = pins::withHashedPin(staff);
  const Staff stored = co_await std::move(hashing);
  if (!self) co_return stored;
  auto create = createThrough(stored);
  const Staff made = co_await std::move(create);
  co_return made;
}

QCoro::Task<Refusal> MockDbService::deleteStaff(QString staffId) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can remove staff.");
  // Keeps the logged-in member from deleting the record that the session depends on.
  if (currentStaff() && currentStaff()->id() == staffId) co_return QStringLiteral("You cannot remove yourself.");
  const qsizetype i = indexOfId(staff_, staffId);
  if (i < 0) {
    // Gone already (another window, a restore): nothing to tell of.
    auto write = writeThroughBareRemoval<Staff>(staffId);
    co_await std::move(write);
    co_return std::nullopt;
  }
  // Copied out before the removal, because the activity line needs the member's name afterwards.
  const Staff removed = staff_[i];
  workspace_->remove<Staff>(staffId);
  auto write = writeThroughRemoval(removed);
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<> MockDbService::updateStaffProfile(QString staffId, StaffProfileChanges changes) {
  qsizetype i = indexOfId(staff_, staffId);
  if (i < 0) co_return;
  QPointer<MockDbService> self(this);
  // These five fields are the only ones taken from `changes`. Role, company and PIN have methods
  // of their own or stay as they are.
  Staff::Changes copy;
  copy.name = changes.name;
  copy.profilePicturePath = changes.profilePicturePath;
  copy.phone = changes.phone;
  copy.dob = changes.dob;
  copy.timezone = changes.timezone;
  const Staff edited = staff_[i].copyWith(copy);
  auto hashing = pins::withHashedPin(edited);
  const Staff changed = co_await std::move(hashing);
  if (!self) co_return;
  // Hashing let other work run: find the profile again.
  i = indexOfId(staff_, staffId);
  if (i < 0) co_return;
  workspace_->put(changed);
  if (currentStaff() && currentStaff()->id() == staffId) {
    workspace_->setCurrentStaff(changed);
    auto save = saveSession();
    co_await std::move(save);
    if (!self) co_return;
  }
  auto write = writeThrough(changed, activity_actions::kChanged);
  co_await std::move(write);
}

// Lets a member change a PIN by proving the present one; no admin right is needed. Both the check
// and the hashing run off this thread, so the profile is looked up again before it is changed.
QCoro::Task<Refusal> MockDbService::changePin(QString staffId, QString currentPin, QString newPin) {
  qsizetype i = indexOfId(staff_, staffId);
  if (i < 0) co_return QStringLiteral("Staff not found.");
  QPointer<MockDbService> self(this);
  const QString storedPin = staff_[i].pin();
  // Such a hash is never checked, whatever was typed: only a reset mends it.
  if (pinHashAboveCap(storedPin)) co_return kPinMustBeResetText;
  auto check = pins::matchesOffThread(storedPin, currentPin);
  const bool matches = co_await std::move(check);
  if (!self) co_return std::nullopt;
  if (!matches) co_return QStringLiteral("Current PIN is incorrect.");
  auto hashing = pins::hashOffThread(newPin);
  const QString hashed = co_await std::move(hashing);
  if (!self) co_return std::nullopt;
  i = indexOfId(staff_, staffId);
  if (i < 0) co_return QStringLiteral("Staff not found.");
  Staff::Changes withNewPin;
  withNewPin.pin = hashed;
  // Built from the record as it is now, so that profile edits made during the hashing survive.
  const Staff changed = staff_[i].copyWith(withNewPin);
  workspace_->put(changed);
  if (currentStaff() && currentStaff()->id() == staffId) {
    workspace_->setCurrentStaff(changed);
    auto save = saveSession();
    co_await std::move(save);
    if (!self) co_return std::nullopt;
  }
  auto write = writeThrough(changed, activity_actions::kPinChanged);
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::resetPin(QString staffId, QString newPin) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can reset PINs.");
  qsizetype i = indexOfId(staff_, staffId);
  const std::optional<Company>& company = currentCompany();
  // An admin reaches only staff of the company that is open; a member of another one is answered
  // as not found. `company` refers to live state and is not used after the first co_await.
  if (i < 0 || !company || staff_[i].companyId() != company->id()) co_return QStringLiteral("Staff not found.");
  // Keeps an admin from taking over the owner's login by setting a new PIN for it.
  if (staff_[i].staffRole() == StaffRole::owner && !isOwner()) {
    co_return QStringLiteral("Only the owner can reset the owner's PIN.");
  }
  QPointer<MockDbService> self(this);
  auto hashing = pins::hashOffThread(newPin);
  const QString hashed = co_await std::move(hashing);
  if (!self) co_return std::nullopt;
  i = indexOfId(staff_, staffId);
  if (i < 0) co_return QStringLiteral("Staff not found.");
  Staff::Changes withNewPin;
  withNewPin.pin = hashed;
  const Staff changed = staff_[i].copyWith(withNewPin);
  workspace_->put(changed);
  if (currentStaff() && currentStaff()->id() == staffId) workspace_->setCurrentStaff(changed);
  auto write = writeThrough(changed, activity_actions::kPinReset);
  co_await std::move(write);
  co_return std::nullopt;
}

// ---- invoices ----

namespace {

// The highest number among a company's invoices, or 0.
std::int64_t highestInvoiceNumber(const QList<Invoice>& invoices, const QString& companyId) {
  std::int64_t highest = 0;
  for (const Invoice& invoice : invoices) {
    // Invoices without a number are passed over, and a number that cannot be read counts as 0.
    // Values 7, none and 12 give 12.
    if (invoice.companyId() != companyId || !invoice.number()) continue;
    highest = std::max(highest, invoiceNumberValue(*invoice.number()).value_or(0));
  }
  return highest;
}

}  // namespace

QCoro::Task<QString> MockDbService::_takeInvoiceNumber(QString companyId) {
  // The prefix is read before the cloud is asked, so nothing of the store is touched after the
  // suspension.
  const qsizetype c = indexOfId(companies_, companyId);
  const QString prefix = c >= 0 ? companies_[c].invoiceNumberPrefix() : kDefaultInvoicePrefix.toString();
  // Past what memory holds too: a counter behind a restored backup, or one
  // lost with its file, never gives a number an invoice already has.
  const std::int64_t past = highestInvoiceNumber(invoices_, companyId);
  if (isGuest()) {
    // The larger of the counter and the highest number in use, plus one. A counter at 5 with
    // invoices up to 8 gives 9; a counter at 12 with the same invoices gives 13, so numbers of
    // deleted invoices are not handed out again.
    const std::int64_t value = std::max(workspace_->lists().invoiceCounters().value(companyId, 0), past) + 1;
    workspace_->setInvoiceCounter(companyId, value);
    co_return formatInvoiceNumber(prefix, value);
  }
  // The cloud counter is told the highest number known here, so that it can go past it.
  auto taking = cloud_.takeInvoiceNumber(companyId, past);
  const std::int64_t value = co_await std::move(taking);
  co_return formatInvoiceNumber(prefix, value);
}

QCoro::Task<> MockDbService::_raiseInvoiceCounters() {
  QPointer<MockDbService> self(this);
  // The highest number for each company, gathered before anything is awaited. The loop below then
  // walks this map and not the invoice list, which may change during the cloud calls. Companies
  // without a readable number get no entry.
  QMap<QString, std::int64_t> highest;
  for (const Invoice& invoice : invoices_) {
    if (!invoice.number()) continue;
    const std::int64_t value = invoiceNumberValue(*invoice.number()).value_or(0);
    if (value > highest.value(invoice.companyId(), 0)) highest.insert(invoice.companyId(), value);
  }
  const bool guest = isGuest();
  for (auto it = highest.cbegin(); it != highest.cend(); ++it) {
    if (guest) {
      // Counters are raised here and not lowered: one that is already ahead stays as it is.
      if (it.value() > workspace_->lists().invoiceCounters().value(it.key(), 0)) {
        workspace_->setInvoiceCounter(it.key(), it.value());
      }
      continue;
    }
    try {
      auto raising = cloud_.raiseInvoiceCounter(it.key(), it.value());
      co_await std::move(raising);
    } catch (const std::exception& error) {
      // A failure for one company is logged and the loop goes on with the next; only a destroyed
      // store ends it.
      if (!self) co_return;
      logLine(QStringLiteral("[MockDbService] The invoice counter of %1 could not be raised: ").arg(it.key()) +
              errorText(error));
    }
    if (!self) co_return;
  }
}

QCoro::Task<> MockDbService::addInvoice(Invoice invoice) {
  QPointer<MockDbService> self(this);
  // The store gives the number, and whatever the invoice carried is overwritten. It is taken
  // before the invoice is created, so a failure here leaves no invoice without a number in the
  // list.
  auto numbering = _takeInvoiceNumber(invoice.companyId());
  const QString number = co_await std::move(numbering);
  if (!self) co_return;
  Invoice::Fields fields = invoice.fields();
  fields.number = number;
  auto create = createThrough(Invoice(std::move(fields)));
  co_await std::move(create);
}

QCoro::Task<Refusal> MockDbService::updateInvoice(Invoice invoice) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can edit records.");
  const qsizetype i = indexOfId(invoices_, invoice.id());
  if (i < 0) co_return QStringLiteral("Invoice not found.");
  // An invoice keeps the number it was created with. A different one in the edited copy is
  // replaced by the stored number before saving.
  if (invoice.number() != invoices_[i].number()) {
    Invoice::Fields fields = invoice.fields();
    fields.number = invoices_[i].number();
    invoice = Invoice(std::move(fields));
  }
  workspace_->put(invoice);
  auto write = writeThrough(invoice, activity_actions::kChanged);
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deleteInvoice(QString invoiceId) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete records.");
  const qsizetype at = indexOfId(invoices_, invoiceId);
  if (at < 0) {
    auto write = writeThroughBareRemoval<Invoice>(invoiceId);
    co_await std::move(write);
    co_return std::nullopt;
  }
  const Invoice removed = invoices_[at];
  // Gathered while the payments are still in memory, because the cloud deletion needs their ids.
  QStringList paymentIds;
  for (const Payment& payment : payments_) {
    if (payment.invoiceId() == invoiceId) paymentIds.append(payment.id());
  }
  workspace_->remove<Invoice>(invoiceId);
  // Without payments the ordinary removal does; otherwise the invoice and its payments go in one
  // cloud call.
  if (paymentIds.isEmpty()) {
    auto write = writeThroughRemoval(removed);
    co_await std::move(write);
    co_return std::nullopt;
  }
  workspace_->removeIf<Payment>([&invoiceId](const Payment& p) { return p.invoiceId() == invoiceId; });
  QPointer<MockDbService> self(this);
  // The trail gets one line, for the invoice; the payments that go with it get none of their own.
  const ActivityLine line = lineAbout(removed, activity_actions::kDeleted);
  if (!isGuest()) {
    auto remove = cloud_.deleteInvoiceWithPayments(invoiceId, paymentIds, line);
    co_await std::move(remove);
    if (!self) co_return std::nullopt;
  } else {
    keepGuestLine(line);
  }
  auto local = _saveLocalBackup();
  co_await std::move(local);
  co_return std::nullopt;
}

// Brings back a deleted invoice with its payments under their old ids and the old number. It does
// not go through createThrough, which might change the id that the payments refer to.
QCoro::Task<> MockDbService::restoreInvoice(Invoice invoice, QList<Payment> payments) {
  QPointer<MockDbService> self(this);
  workspace_->append(invoice);
  for (const Payment& payment : std::as_const(payments))
    workspace_->put(payment);
  const ActivityLine line = lineAbout(invoice, activity_actions::kRestored);
  if (!isGuest()) {
    // The payments go first and the invoice last, together with its line. If the batch fails,
    // neither the invoice nor a line saying it was restored is written to the cloud.
    if (!payments.isEmpty()) {
      auto batch = cloud_.saveBatch(payments, 0, payments.size());
      co_await std::move(batch);
      if (!self) co_return;
    }
    auto save = cloud_.saveWithLine(invoice, line);
    co_await std::move(save);
    if (!self) co_return;
  } else {
    keepGuestLine(line);
  }
  auto local = _saveLocalBackup();
  co_await std::move(local);
}

// ---- clients ----

QCoro::Task<Refusal> MockDbService::addClient(Client client) {
  // The id may change on the way when it is taken; the record that comes back is not needed here.
  auto create = createThrough(std::move(client));
  co_await std::move(create);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::updateClient(QString clientId, ClientChanges changes) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can edit records.");
  const qsizetype i = indexOfId(clients_, clientId);
  if (i < 0) co_return QStringLiteral("Client not found.");
  const Client stored = clients_[i];
  // The id and company stay as stored. A missing tax id keeps the stored one, while the other
  // fields are replaced even when empty.
  const Client updated({
      .id = stored.id(),
      .companyId = stored.companyId(),
      .businessName = changes.businessName,
      .primaryContactName = changes.primaryContactName,
      .email = changes.email,
      .phone = changes.phone,
      .address = changes.address,
      .paymentTerms = changes.paymentTerms,
      .gstTaxId = changes.gstTaxId ? changes.gstTaxId : stored.gstTaxId(),
  });
  workspace_->put(updated);
  auto write = writeThrough(updated, activity_actions::kChanged);
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deleteClient(QString clientId) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete records.");
  const qsizetype i = indexOfId(clients_, clientId);
  if (i < 0) co_return QStringLiteral("Client not found.");
  // Invoices hold the customer's name and not a client id, so the search is by exact name. A
  // client renamed since is no longer found by its older invoices.
  const QString businessName = clients_[i].businessName();
  const bool referenced = std::any_of(invoices_.cbegin(), invoices_.cend(),
                                      [&](const Invoice& inv) { return inv.customerName() == businessName; });
  if (referenced) co_return QStringLiteral("Cannot delete client. This client is referenced in existing invoices.");
  const Client removed = clients_[i];
  workspace_->remove<Client>(clientId);
  auto write = writeThroughRemoval(removed);
  co_await std::move(write);
  co_return std::nullopt;
}

// ---- catalog ----

QCoro::Task<> MockDbService::addCatalogItem(CatalogItem item) {
  // The editor saves a changed product through here too, under its id.
  if (indexOfId(catalogItems_, item.id()) >= 0) {
    // An id already in memory means an edit: the record is replaced and logged as changed. Letting
    // it reach createThrough would give it a new id and leave two products.
    workspace_->put(item);
    auto write = writeThrough(item, activity_actions::kChanged);
    co_await std::move(write);
    co_return;
  }
  auto create = createThrough(std::move(item));
  co_await std::move(create);
}

QCoro::Task<Refusal> MockDbService::deleteCatalogItem(QString itemId) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete records.");
  const qsizetype i = indexOfId(catalogItems_, itemId);
  if (i < 0) co_return QStringLiteral("Product not found.");
  const QString name = catalogItems_[i].name();
  const QString sku = catalogItems_[i].sku();
  for (const Invoice& invoice : invoices_) {
    for (const InvoiceItem& line : invoice.items()) {
      // Matches by name or by SKU, since invoice lines are compared without a product id. An empty
      // SKU is left out, because otherwise products without one would match each other's lines.
      if (line.name() == name || (!sku.isEmpty() && line.sku() == sku)) {
        co_return QStringLiteral("Cannot delete product. This item is referenced in existing invoices.");
      }
    }
  }
  const CatalogItem removed = catalogItems_[i];
  workspace_->remove<CatalogItem>(itemId);
  auto write = writeThroughRemoval(removed);
  co_await std::move(write);
  co_return std::nullopt;
}

// ---- payments ----

QCoro::Task<Refusal> MockDbService::recordPayment(Payment payment) {
  const qsizetype i = indexOfId(invoices_, payment.invoiceId());
  if (i < 0) co_return QStringLiteral("Invoice not found.");
  const Invoice& invoice = invoices_[i];
  // Today does not matter for what is still owed.
  const InvoiceBalance balance =
      invoiceBalance(invoice, paidCentsOf(getPaymentsForInvoice(invoice.id())), localToday());
  if (Refusal refusal = paymentRefusal(balance, payment.amount(), invoice.companyCurrencySymbolSnapshot())) {
    co_return refusal;
  }
  Payment::Fields fields = payment.fields();
  // The company is taken from the invoice, whatever the payment says, so that the two are found
  // under the same company.
  fields.companyId = invoice.companyId();
  auto create = createThrough(Payment(std::move(fields)));
  co_await std::move(create);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deletePayment(QString paymentId) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete records.");
  const qsizetype i = indexOfId(payments_, paymentId);
  if (i < 0) co_return QStringLiteral("Payment not found.");
  // Kept for the activity line, which describes the payment by its invoice.
  const Payment removed = payments_[i];
  workspace_->remove<Payment>(paymentId);
  auto write = writeThroughRemoval(removed);
  co_await std::move(write);
  co_return std::nullopt;
}

// ---- accounts and journal ----

QCoro::Task<> MockDbService::addAccount(Account account) {
  // The chart saves a changed account through here too, under its id.
  if (indexOfId(accounts_, account.id()) >= 0) {
    // As with products, a known id is an edit and must keep that id, because journal lines refer
    // to accounts by it.
    workspace_->put(account);
    auto write = writeThrough(account, activity_actions::kChanged);
    co_await std::move(write);
    co_return;
  }
  auto create = createThrough(std::move(account));
  co_await std::move(create);
}

QCoro::Task<Refusal> MockDbService::deleteAccount(QString accountId) {
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete accounts.");
  // Runs before the account is looked up, so an account still used by a journal entry is refused
  // even if it is missing from the list itself.
  for (const JournalEntry& entry : journalEntries_) {
    for (const JournalLine& line : entry.lines()) {
      if (line.accountId() == accountId) {
        co_return QStringLiteral("Cannot delete account. This account has active journal entries.");
      }
    }
  }
  const qsizetype i = indexOfId(accounts_, accountId);
  if (i < 0) {
    // Not in memory, and no entry uses it: the deletion is still sent on, and the caller gets no
    // refusal.
    auto write = writeThroughBareRemoval<Account>(accountId);
    co_await std::move(write);
    co_return std::nullopt;
  }
  const Account removed = accounts_[i];
  workspace_->remove<Account>(accountId);
  auto write = writeThroughRemoval(removed);
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::addJournalEntry(JournalEntry entry) {
  // Checked before the entry enters memory, so an unbalanced one leaves no trace in the lists or
  // in storage.
  if (!entry.isBalanced())
    co_return QStringLiteral("Error: Journal entry is not balanced (Debits must equal Credits).");
  auto create = createThrough(std::move(entry));
  co_await std::move(create);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::updateJournalEntry(JournalEntry entry) {
  // The same rule as for a new entry, so an edit cannot unbalance the books either.
  if (!entry.isBalanced()) co_return QStringLiteral("Error: Journal entry is not balanced.");
  const qsizetype i = indexOfId(journalEntries_, entry.id());
  if (i < 0) co_return QStringLiteral("Journal entry not found.");
  workspace_->put(entry);
  auto write = writeThrough(entry, activity_actions::kChanged);
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deleteJournalEntry(QString entryId) {
  const qsizetype i = indexOfId(journalEntries_, entryId);
  if (i < 0) co_return QStringLiteral("Journal entry not found.");
  // Copied before the removal, since writeThroughRemoval describes the entry in the activity
  // trail.
  const JournalEntry removed = journalEntries_[i];
  workspace_->remove<JournalEntry>(entryId);
  auto write = writeThroughRemoval(removed);
  co_await std::move(write);
  co_return std::nullopt;
}

}  // namespace venquil
