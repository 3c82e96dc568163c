/*
 * Lays out the settings page as one scrolling column and keeps it in step with a SettingsState
 * that the screen creates as its own child. Clicks go to the state, which does the work in
 * coroutines; changes come back as signals, on which the screen reads the state again. Those
 * signals tell of later changes, so the constructor ends by filling in the rows and check marks
 * itself. During a restore the screen opens a progress dialog, which passes a cancel on to the
 * state, and closes it once the progress is gone.
 */
#include "screens/settings/settings_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <iterator>

#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/spinner.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

struct ThemeChoice {
  const char* label;
  ui::Icon icon;
  ui::ThemeMode mode;
};

// In the card's order.
const ThemeChoice kThemes[] = {
    {"Dark Theme", ui::Icon::darkMode, ui::ThemeMode::dark},
    {"Light Theme", ui::Icon::lightMode, ui::ThemeMode::light},
    {"System Default", ui::Icon::brightnessAuto, ui::ThemeMode::system},
};

ui::IconLabel* icon(ui::Icon symbol, ui::AccentRole accent = nullptr) {
  auto* label = new ui::IconLabel(symbol, 24, &ui::ColorScheme::onSurfaceVariant);
  if (accent != nullptr) label->setAccentRole(accent);
  return label;
}

ui::Label* heading(const QString& text) {
  auto* label = new ui::Label(text, ui::text::sectionHeading);
  label->setContentsMargins(4, 16, 4, 8);
  return label;
}

// A card of one data action: its symbol, bold title and a line of
// explanation that wraps on a narrow window, then its buttons full width.
struct ActionCard {
  ui::Card* card;
  QHBoxLayout* header;
  QVBoxLayout* buttons;
};

// Builds the card without its buttons: the caller adds them to the returned layout and may append
// to the header, as the Drive card does with its spinner. The widgets start without a parent and
// get one as they are added to the card and the page.
ActionCard actionCard(ui::Icon symbol, ui::AccentRole accent, const QString& title, const QString& text) {
  auto* card = new ui::Card(ui::CardKind::elevated);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  header->addWidget(icon(symbol, accent), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new ui::Label(title, ui::text::cardTitle));
  auto* line = new ui::Label(text, ui::text::mutedLine);
  line->setWordWrap(true);
  texts->addWidget(line);
  // The stretch gives the texts the width left over, so something appended after them sits at the
  // far edge.
  header->addLayout(texts, 1);
  column->addLayout(header);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(8);
  column->addLayout(buttons);
  card->contentLayout()->addWidget(inner);
  return {card, header, buttons};
}

ui::Button* actionButton(const QString& label, ui::Icon symbol, ui::ButtonKind kind) {
  auto* button = new ui::Button(label, kind);
  button->setLeadingIcon(symbol);
  button->setFullWidth(true);
  return button;
}

}  // namespace

RestoreProgressDialog::RestoreProgressDialog(SettingsState* state, QWidget* parent)
    : ui::Dialog(parent), state_(state) {
  setTitle(QStringLiteral("Restoring Backup"));
  setContentWidth(360);
  setDismissible(false);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
  line_ = new ui::Label(QString(), ui::text::mutedLine);
  line_->setAlignment(Qt::AlignCenter);
  layout->addWidget(line_);
  setContent(content);
  cancel_ = addAction(QStringLiteral("Cancel"));
  connect(cancel_, &QAbstractButton::clicked, this, &RestoreProgressDialog::reject);
  connect(state, &SettingsState::restoreProgressChanged, this, &RestoreProgressDialog::showProgress);
  // The signal that led to this dialog was sent before the connection above existed, so the first
  // line is filled in here, once line_ and cancel_ are set.
  showProgress();
}

// The base class's reject is left out, as it would close the dialog while the restore still runs.
// The state answers with restoreProgressChanged, and showProgress then switches to the cancelling
// line.
void RestoreProgressDialog::reject() {
  // The restore ends the dialog once it has stopped.
  if (state_) state_->cancelRestore();
}

void RestoreProgressDialog::showProgress() {
  // The progress is empty once the restore has ended; the last line then stays until the screen
  // closes the dialog.
  if (!state_ || !state_->restoreProgress()) return;
  // Looked at before the counts, so that progress arriving after a cancel does not overwrite this
  // line.
  if (state_->isCancellingRestore()) {
    line_->setText(QStringLiteral("Cancelling..."));
    cancel_->setEnabled(false);
    return;
  }
  line_->setText(SettingsState::progressText(*state_->restoreProgress()));
}

SettingsScreen::SettingsScreen(ScreenContext& context, MockDbService& store, FileDialogs* files, BackupFiles* backups,
                               DriveBackups* drive, QWidget* parent)
    : QWidget(parent), state_(new SettingsState(context, store, files, backups, drive, this)) {
  auto* scaffold = pageScaffold(this);
  auto* bar = new ui::TitleBar(QStringLiteral("Settings"));
  bar->setCentered(true);
  scaffold->setTitleBar(bar);
  auto* body = new ui::ScrollColumn(720, 16);
  body->column()->setSpacing(8);
  scaffold->setBody(body);

  company_ = new ui::ListRow(QStringLiteral("Active Company"));
  company_->setLeading(icon(ui::Icon::business, &ui::AccentColors::info));
  body->addWidget(company_);
  staff_ = new ui::ListRow(QStringLiteral("Active Staff"));
  staff_->setLeading(icon(ui::Icon::person, &ui::AccentColors::success));
  body->addWidget(staff_);

  // One widget holds the divider, heading and card, so refresh shows or hides the section with a
  // single call and no stray divider is left.
  team_ = new QWidget;
  auto* teamLayout = new QVBoxLayout(team_);
  teamLayout->setContentsMargins(0, 0, 0, 0);
  teamLayout->setSpacing(0);
  teamLayout->addWidget(new ui::Divider);
  teamLayout->addWidget(heading(QStringLiteral("Security & Team")));
  auto* teamCard = new ui::Card(ui::CardKind::elevated);
  manageTeam_ = new ui::ListRow(QStringLiteral("Manage Team"), QStringLiteral("Add/Remove staff and manage roles"));
  manageTeam_->setLeading(icon(ui::Icon::groupAdd, &ui::AccentColors::purple));
  manageTeam_->addTrailing(icon(ui::Icon::arrowForward));
  manageTeam_->setClickable(true);
  connect(manageTeam_, &QAbstractButton::clicked, state_, [this] { state_->launch(&SettingsState::_openTeam); });
  teamCard->contentLayout()->addWidget(manageTeam_);
  activity_ = new ui::ListRow(QStringLiteral("Activity"), QStringLiteral("Who changed what, and when"));
  activity_->setLeading(icon(ui::Icon::schedule, &ui::AccentColors::purple));
  activity_->addTrailing(icon(ui::Icon::arrowForward));
  activity_->setClickable(true);
  connect(activity_, &QAbstractButton::clicked, state_, [this] { state_->launch(&SettingsState::_openActivity); });
  teamCard->contentLayout()->addWidget(activity_);
  teamLayout->addWidget(teamCard);
  body->addWidget(team_);

  body->addWidget(new ui::Divider);
  body->addWidget(heading(QStringLiteral("Backup & Restore")));
  // Settled once here and not in refresh, because the service pointers behind these checks are set
  // in the state's constructor and do not change.
  if (!state_->hasBackupFiles() || !state_->hasDrive()) {
    auto* missing = new ui::Label(QStringLiteral("Backups are not available in this build."), ui::text::mutedLine);
    missing->setWordWrap(true);
    body->addWidget(missing);
  }
  adminsOnly_ = new ui::Label(SettingsState::kAdminsOnly, ui::text::mutedLine);
  adminsOnly_->setWordWrap(true);
  adminsOnly_->setContentsMargins(4, 0, 4, 4);  // under the heading's text
  body->addWidget(adminsOnly_);
  const ActionCard download = actionCard(ui::Icon::download, nullptr, QStringLiteral("Download Backup"),
                                         QStringLiteral("Exports all your accounting data as a JSON file"));
  download_ = actionButton(QStringLiteral("Download Backup (.json)"), ui::Icon::download, ui::ButtonKind::elevated);
  download.buttons->addWidget(download_);
  body->addWidget(download.card);
  const ActionCard import = actionCard(ui::Icon::uploadFile, nullptr, QStringLiteral("Import Backup"),
                                       QStringLiteral("Restore from a previously downloaded .json backup file"));
  import_ = actionButton(QStringLiteral("Import from File (.json)"), ui::Icon::upload, ui::ButtonKind::outlined);
  import.buttons->addWidget(import_);
  body->addWidget(import.card);
  // Besides the disabled buttons, the coroutines check the member's rights again when they start.
  connect(download_, &QAbstractButton::clicked, state_, [this] { state_->launch(&SettingsState::_downloadBackup); });
  connect(import_, &QAbstractButton::clicked, state_, [this] { state_->launch(&SettingsState::_importBackup); });

  body->addWidget(heading(QStringLiteral("Cloud Sync")));
  const ActionCard sync = actionCard(ui::Icon::cloudSync, &ui::AccentColors::info, QStringLiteral("Google Drive Sync"),
                                     QStringLiteral("Auto-sync & backup to your personal Google Drive"));
  spinner_ = new ui::Spinner(20, 2);
  // Follows isBusy, which both Drive actions set while they run.
  sync.header->addWidget(spinner_, 0, Qt::AlignVCenter);
  driveBackup_ =
      actionButton(QStringLiteral("Backup to Google Drive"), ui::Icon::cloudUpload, ui::ButtonKind::elevated);
  driveRestore_ =
      actionButton(QStringLiteral("Restore from Google Drive"), ui::Icon::cloudDownload, ui::ButtonKind::outlined);
  sync.buttons->addWidget(driveBackup_);
  sync.buttons->addWidget(driveRestore_);
  body->addWidget(sync.card);
  connect(driveBackup_, &QAbstractButton::clicked, state_, [this] { state_->launch(&SettingsState::_backupToCloud); });
  connect(driveRestore_, &QAbstractButton::clicked, state_,
          [this] { state_->launch(&SettingsState::_restoreFromCloud); });

  body->addWidget(heading(QStringLiteral("Appearance")));
  auto* themes = new ui::Card(ui::CardKind::elevated);
  // themeRows_ and checks_ are filled in step with kThemes, and isChecked and showThemeMode rely
  // on that: Light Theme is index 1, so its mark is checks_[1].
  for (const ThemeChoice& choice : kThemes) {
    auto* row = new ui::ListRow(QString::fromUtf8(choice.label));
    row->setLeading(icon(choice.icon));
    ui::IconLabel* check = icon(ui::Icon::checkCircle, &ui::AccentColors::info);
    row->addTrailing(check);
    row->setClickable(true);
    const ui::ThemeMode mode = choice.mode;
    // Leaves the check marks alone; they move when the notifier's signal comes back through
    // themeModeChanged, so a change made elsewhere shows too.
    connect(row, &QAbstractButton::clicked, state_, [mode] { SettingsState::chooseTheme(mode); });
    themes->contentLayout()->addWidget(row);
    themeRows_.append(row);
    checks_.append(check);
  }
  body->addWidget(themes);
  body->column()->addStretch(1);

  connect(state_, &SettingsState::changed, this, &SettingsScreen::refresh);
  connect(state_, &SettingsState::themeModeChanged, this, &SettingsScreen::showThemeMode);
  connect(state_, &SettingsState::restoreProgressChanged, this, &SettingsScreen::showRestoreProgress);
  // Both calls need the widgets above to exist. showRestoreProgress needs no first call, as a new
  // state has no restore under way.
  refresh();
  showThemeMode();
}

void SettingsScreen::refresh() {
  company_->setSubtitle(state_->activeCompany());
  staff_->setSubtitle(state_->activeStaff());
  team_->setVisible(state_->showsTeam());
  // Said only where the build has backups at all.
  adminsOnly_->setVisible(!state_->canBackUp() && (state_->hasBackupFiles() || state_->hasDrive()));
  download_->setEnabled(state_->canUseBackupFiles());
  import_->setEnabled(state_->canUseBackupFiles());
  // Also false while a Drive action runs. The state passes busyChanged on as changed, so this
  // function disables both buttons and shows the spinner at the start, and undoes it at the end.
  const bool drive = state_->canUseDrive();
  driveBackup_->setEnabled(drive);
  driveRestore_->setEnabled(drive);
  spinner_->setVisible(state_->isBusy());
}

// Acts at the two ends of a restore: the first progress opens the dialog, an empty one closes it.
// In between, the dialog hears the same signal and updates its own line.
void SettingsScreen::showRestoreProgress() {
  const bool running = state_->restoreProgress().has_value();
  if (running && !progress_) {
    progress_ = new RestoreProgressDialog(state_, this);
    progress_->open();
  } else if (!running && progress_) {
    // done closes the dialog directly, since reject is overridden to ask for a cancel. Deletion is
    // put off because this runs during a signal the dialog is connected to as well; progress_
    // turns null when it is gone.
    progress_->done(QDialog::Accepted);
    progress_->deleteLater();
  }
}

bool SettingsScreen::isChecked(ui::ThemeMode mode) const {
  for (int i = 0; i < static_cast<int>(std::size(kThemes)); ++i) {
    // isHidden tells what setVisible last asked for; isVisible would also be false while the
    // screen itself is not shown.
    if (kThemes[i].mode == mode) return !checks_[i]->isHidden();
  }
  return false;
}

void SettingsScreen::showThemeMode() {
  // The modes in kThemes differ, so at most one mark shows: in dark mode index 0 is visible, 1 and
  // 2 are hidden.
  const ui::ThemeMode now = SettingsState::themeMode();
  for (int i = 0; i < static_cast<int>(std::size(kThemes)); ++i)
    checks_[i]->setVisible(kThemes[i].mode == now);
}

}  // namespace venquil
