#include "screens/settings/settings_screen_state.h"

#include <QPointer>

#include "backend/backend_error.h"
#include "services/backup_service.h"

#include <QCoro/QCoroTimer>

namespace venquil {
namespace {

QString none() { return QStringLiteral("None"); }

bool isDriveSuccess(const QString& message) {
  return message == QStringLiteral("\u2705 Backup updated on Google Drive!") ||
         message == QStringLiteral("\u2705 New backup created on Google Drive!");
}

}  // namespace

SettingsState::SettingsState(ScreenContext& context, MockDbService& store, FileDialogs* files, BackupFiles* backups,
                             DriveBackups* drive, QObject* parent)
    : ScreenState(context, parent), store_(store), files_(files), backups_(backups), drive_(drive) {
  connect(&ui::themeNotifier(), &ui::ThemeModeNotifier::modeChanged, this, &SettingsState::themeModeChanged);
  connect(this, &ScreenState::busyChanged, this, &SettingsState::changed);
}

QString SettingsState::activeCompany() const {
  const std::optional<Company>& company = store_.currentCompany();
  return company ? company->name() : none();
}

QString SettingsState::activeStaff() const {
  const std::optional<Staff>& staff = store_.currentStaff();
  return staff ? staff->name() : none();
}

QCoro::Task<> SettingsState::_openTeam() {
  if (!showsTeam()) co_return;
  QPointer<SettingsState> self(this);
  const Route team = routes::StaffManagement{};
  auto shown = context().push(team);
  co_await std::move(shown);
  if (self) Q_EMIT changed();
}

QCoro::Task<> SettingsState::_downloadBackup() {
  if (backups_ == nullptr) co_return;
  QPointer<SettingsState> self(this);
  ScreenContext* context = &this->context();
  auto download = backups_->downloadBackup();
  auto attempted = attempt(std::move(download), QStringLiteral("Error: "));
  const bool done = co_await std::move(attempted);
  // A cancelled save dialog ends here too, and is told the same.
  if (self && done) context->showSuccess(QStringLiteral("\u2705 Backup process complete!"));
}

QCoro::Task<> SettingsState::_importBackup() {
  if (!hasBackupFiles()) co_return;
  QPointer<SettingsState> self(this);
  ScreenContext* context = &this->context();
  BackupFiles* backups = backups_;
  const std::chrono::milliseconds pause = restartPause_;
  const QString prefix = QStringLiteral("Import failed: ");
  const QString title = QStringLiteral("Import Backup");
  const QString filter = FileSaver::kFilter;  // the save dialog's, so both dialogs read alike
  std::optional<Refusal> answer;
  try {
    auto choosing = files_->openFile(title, filter);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!self || !path || path->isEmpty()) co_return;
    // Off the UI thread, and refusing what is no regular file (a pipe would
    // block, a device would never end) or no UTF-8 text.
    const QString chosen = *path;
    auto reading = backup::readFile(chosen);
    const QString json = co_await std::move(reading);
    if (!self) co_return;
    auto importing = backups->importBackup(json);
    Refusal refusal = co_await std::move(importing);
    answer = refusal;
  } catch (const std::exception& error) {
    if (self) context->showError(prefix + errorText(error));
    co_return;
  }
  if (!self) co_return;
  if (answer->has_value()) {
    context->showError(**answer);
    co_return;
  }
  context->showSuccess(QStringLiteral("\u2705 Backup imported! Restarting..."));
  auto waiting = QCoro::sleepFor(pause);
  co_await std::move(waiting);
  if (!self) co_return;
  const Route shell = routes::MainShell{};
  coro::detach(context->replaceAll(shell));
}

QCoro::Task<> SettingsState::_backupToCloud() {
  if (!canUseDrive()) co_return;
  QPointer<SettingsState> self(this);
  ScreenContext* context = &this->context();
  DriveBackups* drive = drive_;
  setBusy(true);
  // The service words its own failures; anything it throws all the same
  // is shown rather than leaving the buttons disabled for good.
  QString message;
  try {
    auto backup = drive->backupToDrive();
    message = co_await std::move(backup);
  } catch (const std::exception& error) {
    message = errorText(error);
  }
  if (!self) co_return;
  setBusy(false);
  if (isDriveSuccess(message)) {
    context->showSuccess(message);
  } else {
    context->showError(message);
  }
}

QCoro::Task<> SettingsState::_restoreFromCloud() {
  if (!canUseDrive()) co_return;
  QPointer<SettingsState> self(this);
  ScreenContext* context = &this->context();
  DriveBackups* drive = drive_;
  setBusy(true);
  QString message;
  try {
    auto restore = drive->restoreFromDrive();
    message = co_await std::move(restore);
  } catch (const std::exception& error) {
    message = errorText(error);
  }
  if (!self) co_return;
  setBusy(false);
  if (!message.contains(QStringLiteral("Successfully"))) {
    context->showError(message);
    co_return;
  }
  const Route done = routes::Message{
      .title = QStringLiteral("Restore Complete"),
      .text = QStringLiteral("Data restored from Google Drive. The app will restart to apply changes."),
      .closeLabel = QStringLiteral("Restart Now"),
      .dismissible = false,
      .raised = true,
  };
  auto shown = context->showDialog(done);
  co_await std::move(shown);
  if (!self) co_return;
  const Route shell = routes::MainShell{};
  coro::detach(context->replaceAll(shell));
}

}  // namespace venquil
