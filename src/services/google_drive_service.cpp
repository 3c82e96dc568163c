/*
 * Copies the workspace's lists to one JSON file on Google Drive and brings them back, turning both
 * results and exceptions into a DriveOutcome with the text to show. Backup and restore both begin
 * by getting a client from _getDriveApi, then look the file up by name. A backup reads the lists
 * out of the store and encodes them before that lookup; a restore hands the downloaded bytes to
 * the store, which does the parsing and asks the question. The coroutines can outlive the service,
 * so they watch it through a QPointer and check it before touching a member after a suspension.
 */
#include "services/google_drive_service.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "backend/backend_error.h"
#include "core/date_time.h"
#include "core/log.h"
#include "services/backup_document.h"
#include "services/mock_db_service.h"

#include <QCoro/QCoroFuture>

namespace venquil {
namespace {

// Not owned: setInstance stores the pointer, and the destructor of that same service clears it.
GoogleDriveService* sharedInstance = nullptr;

DriveOutcome done(QString message) { return {.kind = DriveOutcome::Kind::done, .message = std::move(message)}; }
DriveOutcome failed(QString message) { return {.kind = DriveOutcome::Kind::failed, .message = std::move(message)}; }
// Declined, and also what a service gone meanwhile answers: there is nobody to tell.
DriveOutcome nothingToTell() { return {.kind = DriveOutcome::Kind::declined}; }

DriveOutcome signInFailed() { return failed(QStringLiteral("Sign-in failed or was cancelled.")); }

// Past this many records the document is encoded on a worker thread.
constexpr qsizetype kBackgroundRecords = 2000;

}  // namespace

GoogleDriveService::GoogleDriveService(MockDbService& store, backend::google::ApiAuthorization& auth,
                                       backend::google::DriveClientOptions options, QObject* parent)
    : QObject(parent), store_(store), auth_(auth), client_(std::move(options), auth) {}

GoogleDriveService::~GoogleDriveService() {
  // Another service may have been set since; its pointer must survive this one's end.
  if (sharedInstance == this) sharedInstance = nullptr;
}

GoogleDriveService& GoogleDriveService::instance() {
  Q_ASSERT_X(sharedInstance != nullptr, "GoogleDriveService::instance", "the application makes it at start-up");
  return *sharedInstance;
}

void GoogleDriveService::setInstance(GoogleDriveService* service) { sharedInstance = service; }

// Gives a pointer into this object, so a caller must not use it once the service is gone. Null
// covers both no token and a sign-in that threw.
QCoro::Task<backend::google::DriveClient*> GoogleDriveService::_getDriveApi() {
  QPointer<GoogleDriveService> self(this);
  // Taken before the wait: should the user change during sign-in, accountFor_ names the earlier
  // one and the next call forgets the account.
  const std::optional<QString> user = store_.currentUserEmail();
  // Must come before accessToken(), which could otherwise answer with the account chosen for
  // another user.
  if (auth_.hasAccount() && accountFor_ != user) auth_.forget();
  try {
    auto asking = auth_.accessToken();
    const std::optional<QString> token = co_await std::move(asking);
    // The token is only tested for presence; client_ was built on the same auth_.
    if (!self || !token) co_return nullptr;
  } catch (const std::exception& error) {
    logLine(QStringLiteral("[GoogleDriveService] Google sign-in failed: ") + errorText(error));
    co_return nullptr;
  }
  accountFor_ = user;
  co_return &client_;
}

QCoro::Task<DriveOutcome> GoogleDriveService::backupToDrive() {
  QPointer<GoogleDriveService> self(this);
  auto getting = _getDriveApi();
  backend::google::DriveClient* drive = co_await std::move(getting);
  if (!self || drive == nullptr) co_return signInFailed();
  try {
    const QString timestamp = DateTime::now().toIso8601();
    WorkspaceLists lists;
    lists.of<Company>() = store_.allCompanies();
    lists.of<Staff>() = store_.allStaff();
    lists.of<Invoice>() = store_.allInvoices();
    lists.of<Client>() = store_.allClients();
    lists.of<CatalogItem>() = store_.allCatalogItems();
    lists.of<Account>() = store_.allAccounts();
    lists.of<JournalEntry>() = store_.allJournalEntries();
    lists.of<Payment>() = store_.allPayments();
    // Captures copies, so the worker thread touches neither the store nor this object.
    const auto encode = [lists, timestamp] {
      const std::string text = backup::encodeDriveForm(lists, timestamp);
      return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    };
    QByteArray bytes;
    // 2000 records are still encoded here; 2001 go to the worker.
    if (lists.recordCount() > kBackgroundRecords) {
      QFuture<QByteArray> future = QtConcurrent::run(encode);
      bytes = co_await future;
      if (!self) co_return nothingToTell();
    } else {
      bytes = encode();
    }
    const QString name = kFileName;

    auto finding = drive->findFiles(name);
    const std::optional<QStringList> found = co_await std::move(finding);
    // `drive` points into the service, so this check must precede its next use.
    if (!self) co_return nothingToTell();
    // No answer and an empty list both lead to a new file. When several match, only the first is
    // replaced.
    if (found && !found->isEmpty()) {
      const QString fileId = found->first();
      auto updating = drive->updateFile(fileId, name, std::move(bytes));
      co_await std::move(updating);
      co_return done(QStringLiteral("✅ Backup updated on Google Drive!"));
    }
    auto creating = drive->createFile(name, std::move(bytes));
    co_await std::move(creating);
    co_return done(QStringLiteral("✅ New backup created on Google Drive!"));
  } catch (const std::exception& error) {
    co_return failed(QStringLiteral("Backup failed: ") + errorText(error));
  }
}

QCoro::Task<DriveOutcome> GoogleDriveService::restoreFromDrive(RestoreQuestion ask) {
  QPointer<GoogleDriveService> self(this);
  auto getting = _getDriveApi();
  backend::google::DriveClient* drive = co_await std::move(getting);
  if (!self || drive == nullptr) co_return signInFailed();
  try {
    const QString name = kFileName;
    auto finding = drive->findFiles(name);
    const std::optional<QStringList> found = co_await std::move(finding);
    if (!self) co_return nothingToTell();
    if (!found || found->isEmpty()) co_return failed(QStringLiteral("No backup found in your Google Drive."));
    const QString fileId = found->first();
    auto downloading = drive->download(fileId);
    std::optional<QByteArray> content = co_await std::move(downloading);
    if (!self) co_return nothingToTell();
    if (!content) co_return failed(QStringLiteral("Unexpected response format from Drive API."));
    // Checked before the store sees anything; the throw is caught below and becomes a "Restore
    // failed: " outcome.
    if (!QByteArrayView(*content).isValidUtf8()) {
      throw backend::BackendError(backend::codes::kDataLoss,
                                  QStringLiteral("the backup on Google Drive is not UTF-8 text."));
    }
    // The bytes as they came: the restore parses them where they are.
    QByteArray utf8 = std::move(*content);
    content.reset();
    auto restoring = store_.restoreFromBackup(std::move(utf8), std::move(ask));
    // No check of the service is needed after this wait: the rest reads only the local outcome.
    const RestoreOutcome outcome = co_await std::move(restoring);
    switch (outcome.kind) {
      case RestoreOutcome::Kind::declined:
        co_return nothingToTell();
      case RestoreOutcome::Kind::refused:
        co_return failed(QStringLiteral("Restore failed: ") + outcome.message);
      // A cancelled restore may already have changed the workspace, so that flag is passed on with
      // the message.
      case RestoreOutcome::Kind::cancelled: {
        DriveOutcome stopped = failed(outcome.message);
        stopped.workspaceChanged = outcome.workspaceChanged;
        co_return stopped;
      }
      case RestoreOutcome::Kind::restored:
        break;
    }
    co_return done(QStringLiteral("Successfully restored from Google Drive!"));
  } catch (const std::exception& error) {
    co_return failed(QStringLiteral("Restore failed: ") + errorText(error));
  }
}

}  // namespace venquil
