/*
 * Reads who is working from the store and runs the page's backup and restore actions as coroutines
 * that report through the screen context. The two restores share their steps: a question handed to
 * the service as a callback, a guard that mirrors the store's progress while the restore runs, and
 * a route to the company selection worked out before it starts. The state can be destroyed while a
 * coroutine waits, so what is needed later is copied first and a QPointer is checked before the
 * state is touched again.
 */
#include "screens/settings/settings_screen_state.h"

#include <QPointer>
#include <algorithm>
#include <memory>

#include "backend/backend_error.h"
#include "core/date_time.h"
#include "screens/auth/login_screen_state.h"
#include "services/backup_service.h"
#include "services/workspace.h"

#include <QCoro/QCoroTimer>

namespace venquil {
namespace {

QString none() { return QStringLiteral("None"); }

// A notice that lists a whole workspace takes longer to read than most.
constexpr std::chrono::milliseconds kSummaryNoticeDuration{8000};
// Past this many, the companies' names end in "and N more".
constexpr qsizetype kNamedCompanies = 5;

// The singular is for exactly 1: 0 gives "0 companies", 1 gives "1 company".
QString counted(qsizetype n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// "2 companies (Acme, Birch), 5 staff members, ..., 300 journal entries".
QString contents(const BackupSummary& summary) {
  QString companies = counted(summary.count<Company>(), "company", "companies");
  if (!summary.companyNames.isEmpty()) {
    QStringList names;
    // The smaller of the two sizes keeps first within the list. With seven companies, five are
    // named and " and 2 more" follows; a blank name is written as unnamed.
    for (const QString& name : summary.companyNames.first(std::min(summary.companyNames.size(), kNamedCompanies)))
      names << (name.trimmed().isEmpty() ? QStringLiteral("unnamed") : name);
    QString listed = names.join(QStringLiteral(", "));
    if (summary.companyNames.size() > kNamedCompanies)
      listed += QStringLiteral(" and %1 more").arg(summary.companyNames.size() - kNamedCompanies);
    companies += QStringLiteral(" (") + listed + u')';
  }
  QStringList parts{
      companies,
      counted(summary.count<Staff>(), "staff member", "staff members"),
      counted(summary.count<Invoice>(), "invoice", "invoices"),
      counted(summary.count<Client>(), "client", "clients"),
      counted(summary.count<CatalogItem>(), "catalog item", "catalog items"),
      counted(summary.count<Account>(), "account", "accounts"),
      counted(summary.count<JournalEntry>(), "journal entry", "journal entries"),
  };
  // Older backups hold none, and saying so would only add noise.
  if (summary.count<Payment>() > 0) parts << counted(summary.count<Payment>(), "payment", "payments");
  QString text = parts.join(QStringLiteral(", "));
  if (summary.duplicatesDropped > 0) {
    text += QStringLiteral("; %1 left out, as a later record has the same id")
                .arg(counted(summary.duplicatesDropped, "repeated record", "repeated records"));
  }
  return text;
}

// The local date and time the backup was made, to the minute.
QString madeAt(const QString& iso) {
  const std::optional<DateTime> parsed = DateTime::parse(iso);
  if (!parsed) return QStringLiteral("unknown");
  // A time in UTC is turned into local time; one that is not UTC is taken as it stands. Hour and
  // minute are padded to two digits, so 9:05 reads 09:05.
  const DateTime local = parsed->isUtc() ? parsed->toLocal() : *parsed;
  return screenDate(local) + QStringLiteral(" %1:%2")
                                 .arg(local.hour(), 2, 10, QLatin1Char('0'))
                                 .arg(local.minute(), 2, 10, QLatin1Char('0'));
}

// A ready no for askBeforeRestore's lambda. The lambda can then return a task on both paths
// without being a coroutine, whose frame would refer to captures that end with the lambda object.
QCoro::Task<bool> declined() { co_return false; }

}  // namespace

routes::Confirm SettingsState::restoreQuestion(const BackupSummary& summary, bool guest) {
  const QString question =
      guest ? QStringLiteral(
                  "Restore this backup? It replaces everything in this workspace; a safety copy of the "
                  "current one is kept.")
            : QStringLiteral(
                  "Restore this backup? Records in the backup replace the ones with the same ids; "
                  "records made since stay.");
  return routes::Confirm{
      .title = QStringLiteral("Restore Backup"),
      .text = question + QStringLiteral("\n\nMade: ") + madeAt(summary.madeAt) + QStringLiteral("\nHolds: ") +
              contents(summary) + u'.',
      .confirmLabel = QStringLiteral("Restore"),
      .destructive = true,
  };
}

QString SettingsState::restoredText(const BackupSummary& summary) {
  return QStringLiteral("Restored: ") + contents(summary) + u'.';
}

// Whether this is the guest's workspace is settled now, before the restore can change the session.
// The callback holds a QPointer, so a question that comes after the page has gone is answered with
// no.
RestoreQuestion SettingsState::askBeforeRestore() {
  const QPointer<SettingsState> self(this);
  const bool guest = store_.isGuest();
  return [self, guest](BackupSummary summary) -> QCoro::Task<bool> {
    if (!self) return declined();
    return self->confirm(restoreQuestion(summary, guest));
  };
}

QString SettingsState::progressText(const RestoreProgress& progress) {
  const QString counts = QStringLiteral("%1 of %2").arg(progress.done).arg(progress.total);
  switch (progress.step) {
    case RestoreProgress::Step::hashingPins:
      return QStringLiteral("Securing PINs: ") + counts;
    case RestoreProgress::Step::writing:
      return QStringLiteral("Writing records: ") + counts;
  }
  // Reached for a step other than those two, and gives the bare counts, such as "3 of 12".
  return counts;
}

void SettingsState::cancelRestore() {
  // Without progress there is nothing to stop, and a second press changes nothing. The flag is set
  // before the store is told and before the signal, so a view reading the state then finds it set;
  // the progress itself stays until followRestore's guard goes.
  if (!restoreProgress_ || cancelling_) return;
  cancelling_ = true;
  store_.cancelRestore();
  Q_EMIT restoreProgressChanged();
}

std::shared_ptr<void> SettingsState::followRestore() {
  const QPointer<SettingsState> self(this);
  const QMetaObject::Connection connection =
      connect(&store_, &MockDbService::restoreProgressed, this, [this](RestoreProgress progress) {
        restoreProgress_ = progress;
        Q_EMIT restoreProgressChanged();
      });
  // The pointer holds nothing and exists for its deleter, which shared_ptr runs even for null when
  // the last copy goes. That covers a normal end, an early return and an exception alike.
  return std::shared_ptr<void>(nullptr, [self, connection](void*) {
    // Disconnected first, so that no late report sets the progress again after it is cleared.
    QObject::disconnect(connection);
    if (!self) return;
    self->cancelling_ = false;
    // A restore that was declined or failed before its first report set no progress, so there is
    // no change to signal.
    if (!std::exchange(self->restoreProgress_, std::nullopt)) return;
    Q_EMIT self->restoreProgressChanged();
  });
}

// Both restores call this before they start, so the email is the one in force then. A signed-in
// session without an email gives an empty string.
Route SettingsState::afterRestore() const {
  const QString email = store_.isGuest() ? guestDisplayEmail() : store_.currentUserEmail().value_or(QString());
  return routes::CompanySelection{.userEmail = email};
}

SettingsState::SettingsState(ScreenContext& context, MockDbService& store, FileDialogs* files, BackupFiles* backups,
                             DriveBackups* drive, QObject* parent)
    : ScreenState(context, parent), store_(store), files_(files), backups_(backups), drive_(drive) {
  connect(&ui::themeNotifier(), &ui::ThemeModeNotifier::modeChanged, this, &SettingsState::themeModeChanged);
  connect(this, &ScreenState::busyChanged, this, &SettingsState::changed);
  // The active company and member show by name; the settings pages opened
  // from here may rename them.
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    if (notice.companyChanged || notice.staffChanged) Q_EMIT changed();
  });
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
  // The view hides the section from others; this check holds however the call is made.
  if (!showsTeam()) co_return;
  QPointer<SettingsState> self(this);
  const Route team = routes::StaffManagement{};
  auto shown = context().push(team);
  co_await std::move(shown);
  if (self) Q_EMIT changed();
}

QCoro::Task<> SettingsState::_openActivity() {
  if (!showsTeam()) co_return;
  QPointer<SettingsState> self(this);
  const Route activity = routes::Activity{};
  auto shown = context().push(activity);
  co_await std::move(shown);
  if (self) Q_EMIT changed();
}

QCoro::Task<> SettingsState::_downloadBackup() {
  if (!canUseBackupFiles()) co_return;
  QPointer<SettingsState> self(this);
  ScreenContext* context = &this->context();
  auto download = backups_->downloadBackup();
  auto attempted = attempt(std::move(download), QStringLiteral("Error: "));
  // An empty result counts like false, so the success message needs a true from the service.
  const std::optional<bool> written = co_await std::move(attempted);
  // A cancelled save dialog wrote nothing, and there is nothing to tell.
  if (self && written.value_or(false)) context->showSuccess(QStringLiteral("\u2705 Backup process complete!"));
}

QCoro::Task<> SettingsState::_importBackup() {
  if (!canUseBackupFiles()) co_return;
  QPointer<SettingsState> self(this);
  ScreenContext* context = &this->context();
  BackupFiles* backups = backups_;
  const std::chrono::milliseconds pause = restartPause_;
  const QString prefix = QStringLiteral("Import failed: ");
  const QString title = QStringLiteral("Import Backup");
  const QString filter = FileSaver::kFilter;  // the save dialog's, so both dialogs read alike
  const RestoreQuestion ask = askBeforeRestore();
  const Route next = afterRestore();
  // Declared outside the try block to outlive it. The early returns and the catch leave the
  // coroutine, so it has a value by the time the switch reads it.
  std::optional<RestoreOutcome> answer;
  try {
    auto choosing = files_->openFile(title, filter);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!self || !path || path->isEmpty()) co_return;
    // Off the UI thread, and refusing what is no regular file (a pipe would
    // block, a device would never end) or no UTF-8 text.
    const QString chosen = *path;
    auto reading = backup::readFile(chosen);
    QByteArray utf8 = co_await std::move(reading);
    if (!self) co_return;
    // Handed over, not shared: the restore parses the bytes where they are.
    const std::shared_ptr<void> following = followRestore();
    // The guard above ends with the try block, also when the import throws, so the progress is
    // cleared and its dialog closed before the outcome is reported.
    auto importing = backups->importBackup(std::move(utf8), ask);
    RestoreOutcome outcome = co_await std::move(importing);
    answer = std::move(outcome);
  } catch (const std::exception& error) {
    if (self) context->showError(prefix + errorText(error));
    co_return;
  }
  if (!self) co_return;
  switch (answer->kind) {
    case RestoreOutcome::Kind::declined:
      co_return;
    case RestoreOutcome::Kind::refused:
      context->showError(answer->message);
      co_return;
    case RestoreOutcome::Kind::cancelled:
      context->showNotice(answer->message);
      // Some of it written: nothing is current any more, as after a restore.
      if (answer->workspaceChanged) coro::detach(context->replaceAll(next));
      co_return;
    case RestoreOutcome::Kind::restored:
      break;
  }
  context->showNotice(ui::Notice{
      .message = QStringLiteral("\u2705 Backup imported! Restarting...\n") + restoredText(answer->summary),
      .style = ui::NoticeStyle::success,
      .duration = kSummaryNoticeDuration,
  });
  auto waiting = QCoro::sleepFor(pause);
  co_await std::move(waiting);
  // If the page went away during the pause, the move to the company selection is not made from
  // here.
  if (!self) co_return;
  coro::detach(context->replaceAll(next));
}

QCoro::Task<> SettingsState::_backupToCloud() {
  // canUseDrive is false while busy, and setBusy(true) comes before the first wait, so a second
  // click on either Drive button ends here.
  if (!canUseDrive()) co_return;
  QPointer<SettingsState> self(this);
  ScreenContext* context = &this->context();
  DriveBackups* drive = drive_;
  setBusy(true);
  // The service words its own failures; anything it throws all the same
  // is shown rather than leaving the buttons disabled for good.
  DriveOutcome outcome;
  try {
    auto backup = drive->backupToDrive();
    DriveOutcome answer = co_await std::move(backup);
    outcome = std::move(answer);
  } catch (const std::exception& error) {
    outcome.message = errorText(error);
  }
  // setBusy belongs to the state, so this check comes first.
  if (!self) co_return;
  setBusy(false);
  switch (outcome.kind) {
    case DriveOutcome::Kind::done:
      context->showSuccess(outcome.message);
      break;
    case DriveOutcome::Kind::declined:
      break;
    case DriveOutcome::Kind::failed:
      context->showError(outcome.message);
      break;
  }
}

QCoro::Task<> SettingsState::_restoreFromCloud() {
  if (!canUseDrive()) co_return;
  QPointer<SettingsState> self(this);
  ScreenContext* context = &this->context();
  DriveBackups* drive = drive_;
  const Route next = afterRestore();
  // What was restored is what the question offered: the restore replaces
  // the lists with exactly the backup's.
  const auto offered = std::make_shared<std::optional<BackupSummary>>();
  const RestoreQuestion question = askBeforeRestore();
  // Notes the summary before passing it on. offered is a shared pointer, so copies of the callback
  // write to the same place this coroutine reads at the end.
  const RestoreQuestion ask = [offered, question](BackupSummary summary) {
    *offered = summary;
    return question(std::move(summary));
  };
  setBusy(true);
  DriveOutcome outcome;
  try {
    // Lives until the end of the try block, so the progress is cleared before the buttons are
    // released and the outcome is shown.
    const std::shared_ptr<void> following = followRestore();
    auto restore = drive->restoreFromDrive(ask);
    DriveOutcome answer = co_await std::move(restore);
    outcome = std::move(answer);
  } catch (const std::exception& error) {
    outcome.message = errorText(error);
  }
  if (!self) co_return;
  setBusy(false);
  switch (outcome.kind) {
    case DriveOutcome::Kind::done:
      break;
    case DriveOutcome::Kind::declined:
      // Nothing changed.
      co_return;
    case DriveOutcome::Kind::failed:
      context->showError(outcome.message);
      // A failure after some records were written leaves the page out of date, so the user is
      // moved on all the same.
      if (outcome.workspaceChanged) coro::detach(context->replaceAll(next));
      co_return;
  }
  QString text = QStringLiteral("Data restored from Google Drive. The app will restart to apply changes.");
  // Empty if the service did not ask the question; the text then goes without a summary.
  if (*offered) text += QStringLiteral("\n\n") + restoredText(**offered);
  const Route done = routes::Message{
      .title = QStringLiteral("Restore Complete"),
      .text = text,
      .closeLabel = QStringLiteral("Restart Now"),
      .dismissible = false,
      .raised = true,
  };
  // The user's press takes the place of the import's pause: the move waits until this dialog has
  // closed.
  auto shown = context->showDialog(done);
  co_await std::move(shown);
  if (!self) co_return;
  coro::detach(context->replaceAll(next));
}

}  // namespace venquil
