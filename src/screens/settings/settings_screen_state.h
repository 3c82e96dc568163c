#pragma once
// What the settings page knows and does: who is working, the way to staff
// management for administrators, the four data actions (a backup file and
// Google Drive, each both ways), which only owners and administrators may
// use, and the theme.
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

#include "screens/screen_state.h"
#include "services/backup_actions.h"
#include "services/file_dialogs.h"
#include "services/mock_db_service.h"
#include "ui/core/theme_mode.h"

namespace venquil {

class SettingsState : public ScreenState {
  Q_OBJECT
 public:
  // The pause between the notice of an import and the new main shell, so
  // the notice can be read.
  static constexpr std::chrono::milliseconds kRestartPause{1000};

  // `context` and `store` must outlive this state; so must the services,
  // each of which may be null when this build has none: its actions are
  // then unavailable.
  SettingsState(ScreenContext& context, MockDbService& store, FileDialogs* files, BackupFiles* backups,
                DriveBackups* drive, QObject* parent = nullptr);

  // The names of the current company and staff member, or "None".
  [[nodiscard]] QString activeCompany() const;
  [[nodiscard]] QString activeStaff() const;
  // Whether "Security & Team" shows.
  [[nodiscard]] bool showsTeam() const { return store_.isAdmin(); }

  // A backup holds every record of the workspace and every PIN hash, and a
  // restore replaces the company's records: owners and administrators only.
  [[nodiscard]] bool canBackUp() const { return store_.isAdmin(); }
  // Why the data actions are disabled for everybody else.
  static inline const QString kAdminsOnly = QStringLiteral("Ask an administrator to back up or restore.");

  [[nodiscard]] bool hasBackupFiles() const { return backups_ != nullptr && files_ != nullptr; }
  [[nodiscard]] bool hasDrive() const { return drive_ != nullptr; }
  [[nodiscard]] bool canUseBackupFiles() const { return hasBackupFiles() && canBackUp(); }
  // isBusy(): a Drive backup or restore runs; both Drive buttons wait.
  [[nodiscard]] bool canUseDrive() const { return hasDrive() && canBackUp() && !isBusy(); }

  // The question before a restore replaces the workspace with `summary`'s
  // backup: for the guest, whose workspace it replaces whole, or for a
  // signed-in user, whose records made since the backup stay.
  [[nodiscard]] static routes::Confirm restoreQuestion(const BackupSummary& summary, bool guest);
  // "Restored: " and what the workspace now holds.
  [[nodiscard]] static QString restoredText(const BackupSummary& summary);

  // The mode whose row carries the check mark: the program's mode now.
  [[nodiscard]] static ui::ThemeMode themeMode() { return ui::themeNotifier().mode(); }
  static void chooseTheme(ui::ThemeMode mode) { ui::themeNotifier().setMode(mode); }

  // "Manage Team": staff management over the shell; the page reads the
  // store again when it closes.
  QCoro::Task<> _openTeam();
  // "Activity": the company's trail, for owners and administrators.
  QCoro::Task<> _openActivity();
  QCoro::Task<> _downloadBackup();
  QCoro::Task<> _importBackup();
  QCoro::Task<> _backupToCloud();
  QCoro::Task<> _restoreFromCloud();

  // How far the restore under way is, while one runs past its question;
  // none otherwise. The view shows it with a Cancel button.
  [[nodiscard]] const std::optional<RestoreProgress>& restoreProgress() const { return restoreProgress_; }
  [[nodiscard]] static QString progressText(const RestoreProgress& progress);
  // Stops the restore at its next step: before the first write nothing has
  // changed; after it, what was written stays.
  void cancelRestore();
  [[nodiscard]] bool isCancellingRestore() const { return cancelling_; }

  // Tests shorten the pause.
  void setRestartPause(std::chrono::milliseconds pause) { restartPause_ = pause; }

 Q_SIGNALS:
  // What the rows show may differ: the view reads them again.
  void changed();
  void themeModeChanged(venquil::ui::ThemeMode mode);
  void restoreProgressChanged();

 private:
  // Asks restoreQuestion in a dialog while this page is shown; no once it
  // has gone.
  [[nodiscard]] RestoreQuestion askBeforeRestore();
  // Where the user goes once a restore has left nothing current: the
  // company selection, as after any session that was cleared.
  [[nodiscard]] Route afterRestore() const;
  // Follows the store's restore progress until the returned guard goes.
  [[nodiscard]] std::shared_ptr<void> followRestore();

  MockDbService& store_;
  FileDialogs* files_;
  BackupFiles* backups_;
  DriveBackups* drive_;
  std::chrono::milliseconds restartPause_ = kRestartPause;
  std::optional<RestoreProgress> restoreProgress_;
  bool cancelling_ = false;
};

}  // namespace venquil
