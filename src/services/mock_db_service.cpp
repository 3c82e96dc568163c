#include "services/mock_db_service.h"

#include <rapidjson/document.h>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "backend/backend_error.h"
#include "core/ids.h"
#include "core/log.h"
#include "core/pin_hash.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

namespace venquil {
namespace {

MockDbService* sharedInstance = nullptr;

// Past this many records the guest backup is encoded and decoded on a worker
// thread, so a large workspace never stalls the window.
constexpr qsizetype kBackgroundBackupRecords = 2000;
constexpr qsizetype kBackgroundBackupBytes = 1 << 20;

template <typename T>
qsizetype indexOfId(const QList<T>& list, const QString& id) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].id() == id) return i;
  }
  return -1;
}

// A record with the same id is replaced where it stands; a new one goes last.
template <typename T>
void replaceOrAppend(QList<T>& list, const T& record) {
  const qsizetype i = indexOfId(list, record.id());
  if (i >= 0) {
    list[i] = record;
  } else {
    list.append(record);
  }
}

template <typename T>
void removeAllWithId(QList<T>& list, const QString& id) {
  list.removeIf([&id](const T& r) { return r.id() == id; });
}

template <typename T>
QList<T> ofCompany(const QList<T>& list, const QString& companyId) {
  QList<T> out;
  for (const T& r : list) {
    if (r.companyId() == companyId) out.append(r);
  }
  return out;
}

template <typename T>
std::string encodeArray(const QList<T>& list) {
  json::CompactArrayWriter writer;
  for (const T& record : list)
    writer.add(record.toJson(writer.allocator()));
  return writer.finish();
}

struct Lists {
  QList<Company> companies;
  QList<Staff> staff;
  QList<Invoice> invoices;
  QList<Client> clients;
  QList<CatalogItem> catalogItems;
  QList<Account> accounts;
  QList<JournalEntry> journalEntries;
};

constexpr std::array<const char*, 7> kBackupKeys{"companies",    "staff",    "invoices",      "clients",
                                                 "catalogItems", "accounts", "journalEntries"};

// One list's encoded array and the list it was made from.
template <typename T>
struct EncodedList {
  QList<T> source;
  std::shared_ptr<const std::string> text;

  // The list is unchanged when it still shares its data with the source:
  // any change to a shared list gives it data of its own.
  [[nodiscard]] bool matches(const QList<T>& list) const {
    return text && source.size() == list.size() && source.constData() == list.constData();
  }
};

}  // namespace

struct MockDbService::BackupCache {
  EncodedList<Company> companies;
  EncodedList<Staff> staff;
  EncodedList<Invoice> invoices;
  EncodedList<Client> clients;
  EncodedList<CatalogItem> catalogItems;
  EncodedList<Account> accounts;
  EncodedList<JournalEntry> journalEntries;
};

namespace {

// The lists to encode again, and their texts once encoded.
struct BackupWork {
  Lists lists;
  std::array<bool, 7> stale{};
  std::array<std::string, 7> texts;
  [[nodiscard]] qsizetype staleRecords() const {
    const std::array<qsizetype, 7> sizes{lists.companies.size(),     lists.staff.size(),        lists.invoices.size(),
                                         lists.clients.size(),       lists.catalogItems.size(), lists.accounts.size(),
                                         lists.journalEntries.size()};
    qsizetype n = 0;
    for (std::size_t i = 0; i < 7; ++i)
      n += stale[i] ? sizes[i] : 0;
    return n;
  }
};

void encodeStale(BackupWork& work) {
  const Lists& l = work.lists;
  if (work.stale[0]) work.texts[0] = encodeArray(l.companies);
  if (work.stale[1]) work.texts[1] = encodeArray(l.staff);
  if (work.stale[2]) work.texts[2] = encodeArray(l.invoices);
  if (work.stale[3]) work.texts[3] = encodeArray(l.clients);
  if (work.stale[4]) work.texts[4] = encodeArray(l.catalogItems);
  if (work.stale[5]) work.texts[5] = encodeArray(l.accounts);
  if (work.stale[6]) work.texts[6] = encodeArray(l.journalEntries);
}

std::string joinBackup(const std::array<std::shared_ptr<const std::string>, 7>& arrays) {
  std::size_t size = 2;
  for (std::size_t i = 0; i < 7; ++i)
    size += arrays[i]->size() + std::strlen(kBackupKeys[i]) + 4;
  std::string out;
  out.reserve(size);
  out += '{';
  for (std::size_t i = 0; i < 7; ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += kBackupKeys[i];
    out += "\":";
    out += *arrays[i];
  }
  out += '}';
  return out;
}

// Reads the guest backup key by key, in the document's fixed order. What was
// read before a failure is kept in `out` and marked in `read`.
struct DecodedBackup {
  Lists lists;
  int keysRead = 0;  // how many of the seven keys, in order, read completely
};

template <typename T>
bool readArray(const json::Value& doc, const char* key, QList<T>& out) {
  const auto it = doc.FindMember(key);
  if (it == doc.MemberEnd() || it->value.IsNull()) {
    out.clear();
    return true;
  }
  if (!it->value.IsArray()) return false;
  QList<T> list;
  list.reserve(it->value.Size());
  try {
    for (const json::Value& v : it->value.GetArray())
      list.append(T::fromJson(v));
  } catch (const json::Error&) {
    return false;
  }
  out = std::move(list);
  return true;
}

DecodedBackup decodeBackup(const std::string& text) {
  DecodedBackup decoded;
  json::Document doc;
  try {
    doc = json::parse(text);
  } catch (const json::Error&) {
    return decoded;
  }
  if (!doc.IsObject()) return decoded;
  Lists& l = decoded.lists;
  if (!readArray(doc, "companies", l.companies)) return decoded;
  ++decoded.keysRead;
  if (!readArray(doc, "staff", l.staff)) return decoded;
  ++decoded.keysRead;
  if (!readArray(doc, "invoices", l.invoices)) return decoded;
  ++decoded.keysRead;
  if (!readArray(doc, "clients", l.clients)) return decoded;
  ++decoded.keysRead;
  if (!readArray(doc, "catalogItems", l.catalogItems)) return decoded;
  ++decoded.keysRead;
  if (!readArray(doc, "accounts", l.accounts)) return decoded;
  ++decoded.keysRead;
  if (!readArray(doc, "journalEntries", l.journalEntries)) return decoded;
  ++decoded.keysRead;
  return decoded;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A company's records other than its staff.
struct CompanyRecords {
  QList<Invoice> invoices;
  QList<Client> clients;
  QList<CatalogItem> catalogItems;
  QList<Account> accounts;
  QList<JournalEntry> journalEntries;
};

// The five queries go out together and are awaited together; any failure
// fails the whole fetch.
QCoro::Task<CompanyRecords> fetchCompanyRecords(FirestoreService& cloud, QString companyId) {
  auto invoicesTask = cloud.getInvoicesForCompany(companyId);
  auto clientsTask = cloud.getClientsForCompany(companyId);
  auto itemsTask = cloud.getCatalogItemsForCompany(companyId);
  auto accountsTask = cloud.getAccountsForCompany(companyId);
  auto entriesTask = cloud.getJournalEntriesForCompany(companyId);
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
  co_return records;
}

// g++ 12 releases temporaries inside a co_await expression once too often
// (lambdas with captures, braced initialisers, converted arguments): every
// awaited call in this file takes named values only.

QCoro::Task<QString> hashPinOffThread(QString pin) {
  const auto work = [pin] { return venquil::hashPin(pin); };
  QFuture<QString> future = QtConcurrent::run(work);
  const QString hashed = co_await future;
  co_return hashed;
}

QCoro::Task<bool> pinMatchesOffThread(QString storedPin, QString pin) {
  const auto work = [storedPin, pin] { return venquil::pinMatches(storedPin, pin); };
  QFuture<bool> future = QtConcurrent::run(work);
  const bool matches = co_await future;
  co_return matches;
}

// A legacy PIN in clear becomes its hash form; a hash form stays as it is.
QCoro::Task<Staff> withHashedPin(Staff staff) {
  if (isPinHash(staff.pin())) co_return staff;
  const QString clear = staff.pin();
  const QString hashed = co_await hashPinOffThread(clear);
  Staff::Changes changes;
  changes.pin = hashed;
  co_return staff.copyWith(changes);
}

}  // namespace

MockDbService::MockDbService(backend::SignInService& signIn, FirestoreService& cloud,
                             backend::PreferencesStore& preferences, QObject* parent)
    : QObject(parent),
      signIn_(signIn),
      cloud_(cloud),
      preferences_(preferences),
      log_(logLine),
      backupCache_(std::make_unique<BackupCache>()) {}

MockDbService::~MockDbService() {
  if (sharedInstance == this) sharedInstance = nullptr;
}

MockDbService& MockDbService::instance() {
  Q_ASSERT_X(sharedInstance != nullptr, "MockDbService::instance", "the application makes the store at start-up");
  return *sharedInstance;
}

void MockDbService::setInstance(MockDbService* store) { sharedInstance = store; }

void MockDbService::log(const QString& line) const {
  if (log_) log_(line);
}

bool MockDbService::isGuestEmail(const QString& email) const {
  return email.toLower() == kGuestEmail.toString().toLower();
}

bool MockDbService::isGuest() const { return currentUserEmail_ && isGuestEmail(*currentUserEmail_); }

bool MockDbService::isAdmin() const { return currentStaff_ && currentStaff_->isOwnerOrAdmin(); }

bool MockDbService::isOwner() const { return currentStaff_ && currentStaff_->staffRole() == StaffRole::owner; }

// ---- queries ----

QList<Company> MockDbService::getCompaniesForUser(const QString& email) const {
  const QString wanted = email.toLower();
  QList<Company> out;
  for (const Company& c : companies_) {
    if (c.ownerEmail().toLower() == wanted) out.append(c);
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

// ---- session ----

QCoro::Task<> MockDbService::saveSession() {
  QPointer<MockDbService> self(this);
  const QString email = currentUserEmail_.value_or(QString());
  const QString companyId = currentCompany_ ? currentCompany_->id() : QString();
  const QString staffId = currentStaff_ ? currentStaff_->id() : QString();
  co_await preferences_.setValue(prefs_keys::kUserEmail, email);
  if (!self) co_return;
  co_await preferences_.setValue(prefs_keys::kCompanyId, companyId);
  if (!self) co_return;
  co_await preferences_.setValue(prefs_keys::kStaffId, staffId);
}

QCoro::Task<> MockDbService::clearSession() {
  QPointer<MockDbService> self(this);
  // A log-out that fails stays logged in: the screens keep what they show.
  std::optional<QString> email = std::exchange(currentUserEmail_, std::nullopt);
  std::optional<Company> company = std::exchange(currentCompany_, std::nullopt);
  std::optional<Staff> staff = std::exchange(currentStaff_, std::nullopt);
  try {
    co_await preferences_.remove(prefs_keys::kUserEmail);
    if (!self) co_return;
    co_await preferences_.remove(prefs_keys::kCompanyId);
    if (!self) co_return;
    co_await preferences_.remove(prefs_keys::kStaffId);
  } catch (...) {
    if (self) {
      currentUserEmail_ = std::move(email);
      currentCompany_ = std::move(company);
      currentStaff_ = std::move(staff);
    }
    throw;
  }
}

QCoro::Task<bool> MockDbService::restoreSession(QString email) {
  const QString e = email.trimmed().toLower();
  log(QStringLiteral("[MockDbService] restoreSession attempt for: ") + e);
  QPointer<MockDbService> self(this);
  try {
    const std::optional<QString> savedCompany = co_await preferences_.value(prefs_keys::kCompanyId);
    if (!self) co_return false;
    const std::optional<QString> savedStaff = co_await preferences_.value(prefs_keys::kStaffId);
    if (!self) co_return false;
    const QString companyId = savedCompany.value_or(QString());
    const QString staffId = savedStaff.value_or(QString());
    currentUserEmail_ = e;
    log(QStringLiteral("[MockDbService] Preferences store has companyId: \"%1\", staffId: \"%2\"")
            .arg(companyId, staffId));
    // Without a session the company selection comes next and loads the
    // companies itself: loading them here too would query them twice.
    if (companyId.isEmpty() || staffId.isEmpty()) {
      log(QStringLiteral("[MockDbService] Session incomplete: missing company or staff ID"));
      co_return false;
    }
    co_await loadCloudData(e);
    if (!self) co_return false;
    co_await loadCompanyData(companyId, false);
    if (!self) co_return false;
    const qsizetype c = indexOfId(companies_, companyId);
    const qsizetype s = indexOfId(staff_, staffId);
    if (c < 0 || s < 0) {
      throw backend::BackendError(backend::codes::kNotFound,
                                  c < 0 ? QStringLiteral("The saved company \"%1\" was not found.").arg(companyId)
                                        : QStringLiteral("The saved staff member \"%1\" was not found.").arg(staffId));
    }
    currentCompany_ = companies_[c];
    currentStaff_ = staff_[s];
    log(QStringLiteral("[MockDbService] Session restored successfully for ") + currentCompany_->name());
    co_return true;
  } catch (const std::exception& error) {
    if (self) log(QStringLiteral("[MockDbService] restoreSession failed: ") + errorText(error));
  }
  co_return false;
}

QCoro::Task<> MockDbService::loadCloudData(QString email) {
  const QString e = email.trimmed().toLower();
  currentUserEmail_ = e;
  log(QStringLiteral("[MockDbService] loadCloudData for: ") + e);
  if (isGuestEmail(e)) {
    co_await _loadLocalBackup();
    co_return;
  }
  QPointer<MockDbService> self(this);
  try {
    const std::optional<backend::User> user = signIn_.currentUser();
    const std::optional<QString> uid = user ? std::optional<QString>(user->uid()) : std::nullopt;
    const QList<Company> companies = co_await cloud_.getCompaniesForUser(e, uid);
    if (!self) co_return;
    log(QStringLiteral("[MockDbService] Found %1 companies in cloud").arg(companies.size()));
    if (!companies.isEmpty() || companies_.isEmpty()) companies_ = companies;
    if (!companies_.isEmpty()) {
      QStringList ids;
      for (const Company& c : companies_)
        ids.append(c.id());
      const QList<Staff> staff = co_await cloud_.getStaffForCompanies(ids);
      if (!self) co_return;
      staff_ = staff;
      log(QStringLiteral("[MockDbService] Pre-fetched %1 staff profiles").arg(staff.size()));
    }
    invoices_.clear();
    clients_.clear();
    catalogItems_.clear();
    accounts_.clear();
    journalEntries_.clear();
  } catch (const std::exception& error) {
    if (self) log(QStringLiteral("[MockDbService] loadCloudData Error: ") + errorText(error));
  }
}

QCoro::Task<> MockDbService::loadCompanyData(QString companyId, bool isLazy) {
  if (isGuest()) co_return;
  QPointer<MockDbService> self(this);
  if (isLazy) {
    const bool staffInMemory =
        std::any_of(staff_.cbegin(), staff_.cend(), [&](const Staff& s) { return s.companyId() == companyId; });
    if (!staffInMemory) {
      const QList<Staff> staff = co_await cloud_.getStaffForCompany(companyId);
      if (!self) co_return;
      staff_ = staff;
    }
    // Not awaited: the company's other records arrive while the user logs in.
    (void)_loadRemainingData(companyId);
    co_return;
  }
  // All six at once; nothing changes unless every one answers.
  auto staffTask = cloud_.getStaffForCompany(companyId);
  auto recordsTask = fetchCompanyRecords(cloud_, companyId);
  QList<Staff> staff = co_await std::move(staffTask);
  CompanyRecords records = co_await std::move(recordsTask);
  if (!self) co_return;
  staff_ = std::move(staff);
  invoices_ = std::move(records.invoices);
  clients_ = std::move(records.clients);
  catalogItems_ = std::move(records.catalogItems);
  accounts_ = std::move(records.accounts);
  journalEntries_ = std::move(records.journalEntries);
}

QCoro::Task<> MockDbService::_loadRemainingData(QString companyId) {
  QPointer<MockDbService> self(this);
  try {
    CompanyRecords records = co_await fetchCompanyRecords(cloud_, companyId);
    if (!self) co_return;
    invoices_ = std::move(records.invoices);
    clients_ = std::move(records.clients);
    catalogItems_ = std::move(records.catalogItems);
    accounts_ = std::move(records.accounts);
    journalEntries_ = std::move(records.journalEntries);
  } catch (const std::exception&) {
    // The company's records simply stay as they were; the next load tries again.
  }
}

// ---- the guest's local backup ----

std::string MockDbService::guestBackupJson() const {
  return joinBackup({std::make_shared<const std::string>(encodeArray(companies_)),
                     std::make_shared<const std::string>(encodeArray(staff_)),
                     std::make_shared<const std::string>(encodeArray(invoices_)),
                     std::make_shared<const std::string>(encodeArray(clients_)),
                     std::make_shared<const std::string>(encodeArray(catalogItems_)),
                     std::make_shared<const std::string>(encodeArray(accounts_)),
                     std::make_shared<const std::string>(encodeArray(journalEntries_))});
}

namespace {

// Takes the cached text of an unchanged list, or marks the list for encoding.
template <typename T>
void reuseOrMark(const EncodedList<T>& cached, const QList<T>& list, std::size_t i, BackupWork& work,
                 std::array<std::shared_ptr<const std::string>, 7>& arrays) {
  if (cached.matches(list)) {
    arrays[i] = cached.text;
  } else {
    work.stale[i] = true;
  }
}

template <typename T>
void remember(EncodedList<T>& cached, const QList<T>& list, std::size_t i, BackupWork& work,
              std::array<std::shared_ptr<const std::string>, 7>& arrays) {
  if (!work.stale[i]) return;
  arrays[i] = std::make_shared<const std::string>(std::move(work.texts[i]));
  cached.source = list;
  cached.text = arrays[i];
}

}  // namespace

QCoro::Task<> MockDbService::_saveLocalBackup() {
  if (!isGuest()) co_return;
  QPointer<MockDbService> self(this);
  const quint64 number = ++backupStateNumber_;
  BackupWork work;
  work.lists = {companies_, staff_, invoices_, clients_, catalogItems_, accounts_, journalEntries_};
  std::array<std::shared_ptr<const std::string>, 7> arrays;
  BackupCache& cache = *backupCache_;
  reuseOrMark(cache.companies, work.lists.companies, 0, work, arrays);
  reuseOrMark(cache.staff, work.lists.staff, 1, work, arrays);
  reuseOrMark(cache.invoices, work.lists.invoices, 2, work, arrays);
  reuseOrMark(cache.clients, work.lists.clients, 3, work, arrays);
  reuseOrMark(cache.catalogItems, work.lists.catalogItems, 4, work, arrays);
  reuseOrMark(cache.accounts, work.lists.accounts, 5, work, arrays);
  reuseOrMark(cache.journalEntries, work.lists.journalEntries, 6, work, arrays);
  if (work.staleRecords() > kBackgroundBackupRecords) {
    const auto encode = [work]() mutable {
      encodeStale(work);
      return work;
    };
    QFuture<BackupWork> future = QtConcurrent::run(encode);
    work = co_await future;
    if (!self) co_return;
  } else {
    encodeStale(work);
  }
  BackupCache& cacheNow = *backupCache_;
  remember(cacheNow.companies, work.lists.companies, 0, work, arrays);
  remember(cacheNow.staff, work.lists.staff, 1, work, arrays);
  remember(cacheNow.invoices, work.lists.invoices, 2, work, arrays);
  remember(cacheNow.clients, work.lists.clients, 3, work, arrays);
  remember(cacheNow.catalogItems, work.lists.catalogItems, 4, work, arrays);
  remember(cacheNow.accounts, work.lists.accounts, 5, work, arrays);
  remember(cacheNow.journalEntries, work.lists.journalEntries, 6, work, arrays);
  const std::string text = joinBackup(arrays);

  // One write at a time, and never an older state after a newer one: every
  // state holds all the changes made before it.
  while (backupWriting_) {
    co_await qCoro(this, &MockDbService::backupWriteFinished);
    if (!self) co_return;
  }
  if (number < backupWrittenNumber_) co_return;
  backupWriting_ = true;
  try {
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    co_await preferences_.setValue(prefs_keys::kGuestBackup, value);
    if (!self) co_return;
  } catch (...) {
    if (self) {
      backupWriting_ = false;
      Q_EMIT backupWriteFinished();
    }
    throw;
  }
  if (!self) co_return;
  backupWrittenNumber_ = number;
  backupWriting_ = false;
  Q_EMIT backupWriteFinished();
}

QCoro::Task<> MockDbService::_loadLocalBackup() {
  QPointer<MockDbService> self(this);
  const std::optional<QString> stored = co_await preferences_.value(prefs_keys::kGuestBackup);
  if (!self) co_return;
  if (!stored) {
    companies_.clear();
    staff_.clear();
    invoices_.clear();
    clients_.clear();
    catalogItems_.clear();
    accounts_.clear();
    journalEntries_.clear();
    co_return;
  }
  const QByteArray utf8 = stored->toUtf8();
  const std::string text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  DecodedBackup decoded;
  if (text.size() > static_cast<std::size_t>(kBackgroundBackupBytes)) {
    const auto work = [text] { return decodeBackup(text); };
    QFuture<DecodedBackup> future = QtConcurrent::run(work);
    decoded = co_await future;
    if (!self) co_return;
  } else {
    decoded = decodeBackup(text);
  }
  // Keys read before a damaged one replace their lists; the rest stay.
  Lists& l = decoded.lists;
  if (decoded.keysRead > 0) companies_ = std::move(l.companies);
  if (decoded.keysRead > 1) staff_ = std::move(l.staff);
  if (decoded.keysRead > 2) invoices_ = std::move(l.invoices);
  if (decoded.keysRead > 3) clients_ = std::move(l.clients);
  if (decoded.keysRead > 4) catalogItems_ = std::move(l.catalogItems);
  if (decoded.keysRead > 5) accounts_ = std::move(l.accounts);
  if (decoded.keysRead > 6) journalEntries_ = std::move(l.journalEntries);
}

// ---- PINs ----

bool MockDbService::pinMatches(const Staff& staff, const QString& pin) { return venquil::pinMatches(staff.pin(), pin); }

QString MockDbService::hashPin(const QString& pin) { return venquil::hashPin(pin); }

bool MockDbService::verifyPin(const QString& pin) const { return currentStaff_ && pinMatches(*currentStaff_, pin); }

bool MockDbService::verifyOwnerPin(const QString& companyId, const QString& pin) const {
  for (const Staff& s : staff_) {
    if (s.companyId() == companyId && s.staffRole() == StaffRole::owner && pinMatches(s, pin)) return true;
  }
  return false;
}

QCoro::Task<bool> MockDbService::verifyStaffPin(QString staffId, QString pin) {
  QPointer<MockDbService> self(this);
  try {
    const qsizetype i = indexOfId(staff_, staffId);
    if (i < 0) co_return false;
    const Staff profile = staff_[i];
    const QString storedPin = profile.pin();
    const bool matches = co_await pinMatchesOffThread(storedPin, pin);
    if (!self) co_return false;
    if (!matches) co_return false;
    if (!self) co_return false;
    currentStaff_ = profile;
    co_await saveSession();
    co_return true;
  } catch (...) {
    co_return false;
  }
}

// ---- companies ----

QCoro::Task<Company> MockDbService::createCompany(QString name, QString ownerEmail) {
  QPointer<MockDbService> self(this);
  const std::optional<backend::User> user = signIn_.currentUser();
  const QString owner = user && user->email() ? user->email()->toLower() : ownerEmail.toLower().trimmed();
  const Company company({
      .id = ids::make(ids::kCompanyPrefix),
      .name = name.trimmed(),
      .ownerEmail = owner,
      .ownerUid = user ? std::optional<QString>(user->uid()) : std::nullopt,
  });
  companies_.append(company);
  if (!isGuestEmail(owner)) co_await cloud_.saveCompany(company);
  if (!self) co_return company;
  co_await _saveLocalBackup();
  co_return company;
}

QCoro::Task<Refusal> MockDbService::updateCompany(QString companyId, CompanyChanges changes) {
  QPointer<MockDbService> self(this);
  if (!currentStaff_ || currentStaff_->staffRole() != StaffRole::owner) {
    co_return QStringLiteral("Unauthorized. Only the Owner can update company settings.");
  }
  const qsizetype i = indexOfId(companies_, companyId);
  if (i < 0) co_return QStringLiteral("Company not found.");
  const Company& stored = companies_[i];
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
  });
  companies_[i] = updated;
  if (currentCompany_ && currentCompany_->id() == updated.id()) {
    currentCompany_ = updated;
    co_await saveSession();
  }
  if (!isGuest()) co_await cloud_.saveCompany(updated);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deleteCompany(QString companyId, QString ownerPin) {
  // The owner PIN check walks every owner profile: off the UI thread.
  QList<QString> ownerPins;
  for (const Staff& s : staff_) {
    if (s.companyId() == companyId && s.staffRole() == StaffRole::owner) ownerPins.append(s.pin());
  }
  QPointer<MockDbService> self(this);
  const auto work = [ownerPins, ownerPin] {
    return std::any_of(ownerPins.cbegin(), ownerPins.cend(),
                       [&](const QString& stored) { return venquil::pinMatches(stored, ownerPin); });
  };
  QFuture<bool> future = QtConcurrent::run(work);
  const bool authorised = co_await future;
  if (!self) co_return std::nullopt;
  if (!authorised) co_return QStringLiteral("Invalid Owner PIN. Authorization failed.");

  removeAllWithId(companies_, companyId);
  const auto ofThisCompany = [&companyId](const auto& r) { return r.companyId() == companyId; };
  staff_.removeIf(ofThisCompany);
  invoices_.removeIf(ofThisCompany);
  clients_.removeIf(ofThisCompany);
  catalogItems_.removeIf(ofThisCompany);
  accounts_.removeIf(ofThisCompany);
  journalEntries_.removeIf(ofThisCompany);
  currentCompany_.reset();
  currentStaff_.reset();
  if (!isGuest()) co_await cloud_.deleteCompany(companyId);
  if (!self) co_return std::nullopt;
  co_await saveSession();
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

// ---- staff ----

QCoro::Task<> MockDbService::writeThroughStaff(Staff staff) {
  QPointer<MockDbService> self(this);
  if (!isGuest()) co_await cloud_.saveStaff(staff);
  if (!self) co_return;
  co_await _saveLocalBackup();
}

QCoro::Task<Staff> MockDbService::addStaff(Staff staff) {
  QPointer<MockDbService> self(this);
  const Staff stored = co_await withHashedPin(staff);
  if (!self) co_return stored;
  staff_.append(stored);
  co_await writeThroughStaff(stored);
  co_return stored;
}

QCoro::Task<Refusal> MockDbService::deleteStaff(QString staffId) {
  QPointer<MockDbService> self(this);
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can remove staff.");
  if (currentStaff_ && currentStaff_->id() == staffId) co_return QStringLiteral("You cannot remove yourself.");
  removeAllWithId(staff_, staffId);
  if (!isGuest()) co_await cloud_.deleteStaff(staffId);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

QCoro::Task<> MockDbService::updateStaffProfile(QString staffId, StaffProfileChanges changes) {
  qsizetype i = indexOfId(staff_, staffId);
  if (i < 0) co_return;
  QPointer<MockDbService> self(this);
  Staff::Changes copy;
  copy.name = changes.name;
  copy.profilePicturePath = changes.profilePicturePath;
  copy.phone = changes.phone;
  copy.dob = changes.dob;
  copy.timezone = changes.timezone;
  const Staff edited = staff_[i].copyWith(copy);
  const Staff changed = co_await withHashedPin(edited);
  if (!self) co_return;
  // Hashing let other work run: find the profile again.
  i = indexOfId(staff_, staffId);
  if (i < 0) co_return;
  staff_[i] = changed;
  if (currentStaff_ && currentStaff_->id() == staffId) {
    currentStaff_ = changed;
    co_await saveSession();
  }
  co_await writeThroughStaff(changed);
}

QCoro::Task<Refusal> MockDbService::changePin(QString staffId, QString currentPin, QString newPin) {
  qsizetype i = indexOfId(staff_, staffId);
  if (i < 0) co_return QStringLiteral("Staff not found.");
  QPointer<MockDbService> self(this);
  const QString storedPin = staff_[i].pin();
  const bool matches = co_await pinMatchesOffThread(storedPin, currentPin);
  if (!self) co_return std::nullopt;
  if (!matches) co_return QStringLiteral("Current PIN is incorrect.");
  const QString hashed = co_await hashPinOffThread(newPin);
  if (!self) co_return std::nullopt;
  i = indexOfId(staff_, staffId);
  if (i < 0) co_return QStringLiteral("Staff not found.");
  const Staff changed = staff_[i].copyWith({.pin = hashed});
  staff_[i] = changed;
  if (currentStaff_ && currentStaff_->id() == staffId) {
    currentStaff_ = changed;
    co_await saveSession();
  }
  co_await writeThroughStaff(changed);
  co_return std::nullopt;
}

// ---- invoices ----

QCoro::Task<> MockDbService::addInvoice(Invoice invoice) {
  QPointer<MockDbService> self(this);
  invoices_.append(invoice);
  if (!isGuest()) co_await cloud_.saveInvoice(invoice);
  if (!self) co_return;
  co_await _saveLocalBackup();
}

QCoro::Task<Refusal> MockDbService::updateInvoice(Invoice invoice) {
  QPointer<MockDbService> self(this);
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can edit records.");
  const qsizetype i = indexOfId(invoices_, invoice.id());
  if (i < 0) co_return QStringLiteral("Invoice not found.");
  invoices_[i] = invoice;
  if (!isGuest()) co_await cloud_.saveInvoice(invoice);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deleteInvoice(QString invoiceId) {
  QPointer<MockDbService> self(this);
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete records.");
  removeAllWithId(invoices_, invoiceId);
  if (!isGuest()) co_await cloud_.deleteInvoice(invoiceId);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

// ---- clients ----

QCoro::Task<Refusal> MockDbService::addClient(Client client) {
  QPointer<MockDbService> self(this);
  replaceOrAppend(clients_, client);
  if (!isGuest()) co_await cloud_.saveClient(client);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::updateClient(QString clientId, ClientChanges changes) {
  QPointer<MockDbService> self(this);
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can edit records.");
  const qsizetype i = indexOfId(clients_, clientId);
  if (i < 0) co_return QStringLiteral("Client not found.");
  const Client& stored = clients_[i];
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
  clients_[i] = updated;
  if (!isGuest()) co_await cloud_.saveClient(updated);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deleteClient(QString clientId) {
  QPointer<MockDbService> self(this);
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete records.");
  const qsizetype i = indexOfId(clients_, clientId);
  if (i < 0) co_return QStringLiteral("Client not found.");
  const QString businessName = clients_[i].businessName();
  const bool referenced = std::any_of(invoices_.cbegin(), invoices_.cend(),
                                      [&](const Invoice& inv) { return inv.customerName() == businessName; });
  if (referenced) co_return QStringLiteral("Cannot delete client. This client is referenced in existing invoices.");
  removeAllWithId(clients_, clientId);
  if (!isGuest()) co_await cloud_.deleteClient(clientId);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

// ---- catalog ----

QCoro::Task<> MockDbService::addCatalogItem(CatalogItem item) {
  QPointer<MockDbService> self(this);
  replaceOrAppend(catalogItems_, item);
  if (!isGuest()) co_await cloud_.saveCatalogItem(item);
  if (!self) co_return;
  co_await _saveLocalBackup();
}

QCoro::Task<Refusal> MockDbService::deleteCatalogItem(QString itemId) {
  QPointer<MockDbService> self(this);
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete records.");
  const qsizetype i = indexOfId(catalogItems_, itemId);
  if (i < 0) co_return QStringLiteral("Product not found.");
  const QString name = catalogItems_[i].name();
  const QString sku = catalogItems_[i].sku();
  for (const Invoice& invoice : invoices_) {
    for (const InvoiceItem& line : invoice.items()) {
      if (line.name() == name || (!sku.isEmpty() && line.sku() == sku)) {
        co_return QStringLiteral("Cannot delete product. This item is referenced in existing invoices.");
      }
    }
  }
  removeAllWithId(catalogItems_, itemId);
  if (!isGuest()) co_await cloud_.deleteCatalogItem(itemId);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

// ---- accounts and journal ----

QCoro::Task<> MockDbService::addAccount(Account account) {
  QPointer<MockDbService> self(this);
  replaceOrAppend(accounts_, account);
  if (!isGuest()) co_await cloud_.saveAccount(account);
  if (!self) co_return;
  co_await _saveLocalBackup();
}

QCoro::Task<Refusal> MockDbService::deleteAccount(QString accountId) {
  QPointer<MockDbService> self(this);
  if (!isAdmin()) co_return QStringLiteral("Unauthorized. Only Admins can delete accounts.");
  for (const JournalEntry& entry : journalEntries_) {
    for (const JournalLine& line : entry.lines()) {
      if (line.accountId() == accountId) {
        co_return QStringLiteral("Cannot delete account. This account has active journal entries.");
      }
    }
  }
  removeAllWithId(accounts_, accountId);
  if (!isGuest()) co_await cloud_.deleteAccount(accountId);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::addJournalEntry(JournalEntry entry) {
  QPointer<MockDbService> self(this);
  if (!entry.isBalanced())
    co_return QStringLiteral("Error: Journal entry is not balanced (Debits must equal Credits).");
  journalEntries_.append(entry);
  if (!isGuest()) co_await cloud_.saveJournalEntry(entry);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::updateJournalEntry(JournalEntry entry) {
  QPointer<MockDbService> self(this);
  if (!entry.isBalanced()) co_return QStringLiteral("Error: Journal entry is not balanced.");
  const qsizetype i = indexOfId(journalEntries_, entry.id());
  if (i < 0) co_return QStringLiteral("Journal entry not found.");
  journalEntries_[i] = entry;
  if (!isGuest()) co_await cloud_.saveJournalEntry(entry);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

QCoro::Task<Refusal> MockDbService::deleteJournalEntry(QString entryId) {
  QPointer<MockDbService> self(this);
  const qsizetype i = indexOfId(journalEntries_, entryId);
  if (i < 0) co_return QStringLiteral("Journal entry not found.");
  journalEntries_.removeAt(i);
  if (!isGuest()) co_await cloud_.deleteJournalEntry(entryId);
  if (!self) co_return std::nullopt;
  co_await _saveLocalBackup();
  co_return std::nullopt;
}

}  // namespace venquil
