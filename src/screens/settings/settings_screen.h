#pragma once
// The "Settings" area of the shell: who is working, the way to staff
// management, the backup file and Google Drive actions, and the theme.
#include <QPointer>
#include <QWidget>

#include "screens/settings/settings_screen_state.h"
#include "ui/dialogs.h"

namespace venquil::ui {
class Button;
class IconLabel;
class Label;
class ListRow;
class Spinner;
}  // namespace venquil::ui

namespace venquil {

// How far a restore is, with the way to cancel it. Esc and Cancel both
// cancel; the dialog closes when the restore ends, not before.
class RestoreProgressDialog : public ui::Dialog {
  Q_OBJECT
 public:
  RestoreProgressDialog(SettingsState* state, QWidget* parent);

  [[nodiscard]] ui::Label* progressLine() const { return line_; }
  [[nodiscard]] ui::Button* cancelButton() const { return cancel_; }

 protected:
  void reject() override;

 private:
  void showProgress();

  QPointer<SettingsState> state_;
  ui::Label* line_;
  ui::Button* cancel_;
};

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  // `context` and `store` must outlive the screen, and so must each service
  // given; a null one leaves its actions disabled.
  SettingsScreen(ScreenContext& context, MockDbService& store, FileDialogs* files, BackupFiles* backups,
                 DriveBackups* drive, QWidget* parent = nullptr);

  [[nodiscard]] SettingsState* state() const { return state_; }
  [[nodiscard]] ui::ListRow* companyRow() const { return company_; }
  [[nodiscard]] ui::ListRow* staffRow() const { return staff_; }
  // The divider, heading and card of "Security & Team".
  [[nodiscard]] QWidget* teamSection() const { return team_; }
  [[nodiscard]] ui::ListRow* manageTeamRow() const { return manageTeam_; }
  [[nodiscard]] ui::ListRow* activityRow() const { return activity_; }
  // "Ask an administrator to back up or restore.", shown to everybody but
  // owners and administrators.
  [[nodiscard]] ui::Label* adminsOnlyLine() const { return adminsOnly_; }
  [[nodiscard]] ui::Button* downloadButton() const { return download_; }
  [[nodiscard]] ui::Button* importButton() const { return import_; }
  [[nodiscard]] ui::Button* driveBackupButton() const { return driveBackup_; }
  [[nodiscard]] ui::Button* driveRestoreButton() const { return driveRestore_; }
  [[nodiscard]] ui::Spinner* driveSpinner() const { return spinner_; }
  // Shown while a restore runs past its question.
  [[nodiscard]] RestoreProgressDialog* restoreProgressDialog() const { return progress_; }
  // Dark, Light, System Default.
  [[nodiscard]] const QList<ui::ListRow*>& themeRows() const { return themeRows_; }
  // Whether the row of `mode` shows the check mark.
  [[nodiscard]] bool isChecked(ui::ThemeMode mode) const;

 private:
  void refresh();
  void showThemeMode();
  void showRestoreProgress();

  SettingsState* state_;
  ui::ListRow* company_;
  ui::ListRow* staff_;
  QWidget* team_;
  ui::ListRow* manageTeam_;
  ui::ListRow* activity_;
  ui::Label* adminsOnly_;
  ui::Button* download_;
  ui::Button* import_;
  ui::Button* driveBackup_;
  ui::Button* driveRestore_;
  ui::Spinner* spinner_;
  QList<ui::ListRow*> themeRows_;
  QPointer<RestoreProgressDialog> progress_;
  QList<ui::IconLabel*> checks_;
};

}  // namespace venquil
