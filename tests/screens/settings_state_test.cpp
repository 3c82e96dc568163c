// The settings page on its state: the rows by role, the theme, and the four
// data actions through fakes of the file dialog, the backup file and Drive.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "screens/settings/settings_screen_state.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using Kind = test::RecordingContext::Kind;

// A call that does not answer until the test lets it go, as a slow Drive or
// a save dialog left open does.
class Hold {
 public:
  // An hour is far longer than a test runs, so the wait ends only through release(). Arming again
  // replaces the timer, so an earlier wait must have finished first.
  void arm() {
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->start(std::chrono::hours(1));
  }
  // Stays true after release(), which restarts the timer but does not drop it.
  [[nodiscard]] bool armed() const { return timer_ != nullptr; }
  // Needs arm() first, as the timer does not exist before. The zero interval fires on a later turn
  // of the event loop, not inside this call, so a test can still set up a spy after releasing.
  void release() { timer_->start(0); }
  // Waits on the timer itself, so the Hold and its current timer have to live until the waiting
  // call has resumed.
  QCoro::Task<> passed() {
    QTimer* timer = timer_.get();
    auto timeout = qCoro(timer).waitForTimeout();
    co_await std::move(timeout);
  }

 private:
  std::unique_ptr<QTimer> timer_;
};

class FakeFiles : public FileDialogs {
 public:
  // Left empty, it is the answer of a cancelled dialog.
  std::optional<QString> chosen;
  QStringList asked;
  QCoro::Task<std::optional<QString>> openFile(QString title, QString filter) override {
    // Title and filter are joined so that one comparison checks both.
    asked << title + u" | "_s + filter;
    const std::optional<QString> answer = chosen;
    co_return answer;
  }
  // The page's export does not come through here in these tests; whether its save dialog was
  // cancelled is decided by FakeBackups::saveCancelled.
  QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString) override { co_return std::nullopt; }
};

// What the fakes offer: a backup of one company.
BackupSummary offeredBackup() {
  BackupSummary summary;
  // Carries no zone, so it is read as local time and shown as 14:07 wherever the test runs.
  summary.madeAt = u"2025-03-05T14:07:09.000"_s;
  // In the order of the sentence the tests expect: 1 company, 2 staff members, 3 invoices, 1
  // client, 0 catalog items, 12 accounts, 1 journal entry. Between them they cover singular,
  // plural and zero.
  summary.counts = {1, 2, 3, 1, 0, 12, 1};
  summary.companyNames = {u"Harbour Supplies"_s};
  return summary;
}

// Both calls first record that they were reached, then wait if the hold is armed, then throw if a
// failure is set. An import goes on through the refusal, the question and the cancelled outcome,
// and the first of these that applies ends it.
class FakeBackups : public BackupFiles {
 public:
  Hold hold;
  QString failure;  // thrown when set
  Refusal refusal;  // the store's message
  // Answered once the question has been: the store's cancelled restore.
  std::optional<RestoreOutcome> cancelled;
  // Makes downloadBackup() return false, which is not an error: nothing was written because the
  // user closed the save dialog.
  bool saveCancelled = false;
  BackupSummary offered = offeredBackup();
  QList<QByteArray> imported;
  int downloads = 0;

  QCoro::Task<bool> downloadBackup() override {
    // Counted before the hold, so a test can see that the call has arrived while it is still
    // waiting.
    ++downloads;
    if (hold.armed()) {
      auto wait = hold.passed();
      co_await std::move(wait);
    }
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    const bool written = !saveCancelled;
    co_return written;
  }
  // As the store does: the question comes once the backup has been read.
  QCoro::Task<RestoreOutcome> importBackup(QByteArray utf8, RestoreQuestion ask) override {
    imported << utf8;
    if (hold.armed()) {
      auto wait = hold.passed();
      co_await std::move(wait);
    }
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    RestoreOutcome outcome;
    outcome.summary = offered;
    // A refused backup returns before the question, so the user is not asked about a file that
    // cannot be restored. The kind keeps its default and the message tells why.
    if (refusal) {
      outcome.message = *refusal;
      co_return outcome;
    }
    // The question is a callable that may be empty; then the restore goes ahead unasked.
    if (ask) {
      const BackupSummary summary = offered;
      // Runs the page's own question and suspends until it is answered. A no ends the import as
      // declined, with nothing restored.
      auto asking = ask(summary);
      const bool yes = co_await std::move(asking);
      if (!yes) {
        outcome.kind = RestoreOutcome::Kind::declined;
        co_return outcome;
      }
    }
    // Reached only after a yes. The test supplies the whole outcome, including whether the
    // workspace was changed, and that replaces the one built so far.
    if (cancelled) {
      const RestoreOutcome stopped = *cancelled;
      co_return stopped;
    }
    outcome.kind = RestoreOutcome::Kind::restored;
    co_return outcome;
  }
};

class FakeDrive : public DriveBackups {
 public:
  Hold hold;
  // The default is success, so a test that sets neither kind nor message gets a completed action
  // with an empty message.
  DriveOutcome::Kind kind = DriveOutcome::Kind::done;
  QString message;
  BackupSummary offered = offeredBackup();
  int calls = 0;
  // Shares answer() with the restore but hands over an empty question, so a backup does not ask.
  QCoro::Task<DriveOutcome> backupToDrive() override { return answer({}); }
  // The question comes before a restore that would succeed.
  QCoro::Task<DriveOutcome> restoreFromDrive(RestoreQuestion ask) override { return answer(std::move(ask)); }

 private:
  QCoro::Task<DriveOutcome> answer(RestoreQuestion ask) {
    // Backups and restores share this counter: a test that runs one of each expects 2.
    ++calls;
    if (hold.armed()) {
      auto wait = hold.passed();
      co_await std::move(wait);
    }
    DriveOutcome outcome{.kind = kind, .message = message};
    // A restore set to fail returns without asking. After a no the whole outcome is replaced, so
    // the success message prepared by the test is dropped with it.
    if (ask && outcome.isDone()) {
      const BackupSummary summary = offered;
      auto asking = ask(summary);
      const bool yes = co_await std::move(asking);
      if (!yes) outcome = DriveOutcome{.kind = DriveOutcome::Kind::declined};
    }
    co_return outcome;
  }
};

class SettingsTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  // Starts each test as a signed-in owner with a current company, a role that may use every action
  // on the page; tests about other roles log in again.
  void SetUp() override {
    store.setCurrentUserEmail(u"ann@example.com"_s);
    store.setCurrentCompany(company);
    logIn(u"owner"_s);
  }
  // The theme notifier is shared by the whole program, so a mode left behind would reach the next
  // test, and one of them expects to start from system.
  void TearDown() override { ui::themeNotifier().setMode(ui::ThemeMode::system); }

  // The id and name stay the same for each role, so a test that logs in again changes the role
  // alone.
  void logIn(const QString& role) {
    store.setCurrentStaff(Staff({.id = u"s1"_s, .companyId = u"c1"_s, .name = u"Corin Halvey"_s, .role = role}));
  }
  std::unique_ptr<SettingsState> page() {
    // What the fixture set up before the page opened is no news to it.
    test::deliverQueued();
    auto state = std::make_unique<SettingsState>(context, store, &files, &backups, &drive);
    // Shortens the wait before the companies open, to keep awaited restores quick. Tests that look
    // at the pause itself set a longer one.
    state->setRestartPause(std::chrono::milliseconds(20));
    return state;
  }
  // A file in the test's folder with these bytes.
  QString file(const QByteArray& bytes) {
    // The path is the same for each call, so a new file replaces the previous one and the expected
    // notices can name it.
    const QString path = dir.filePath(u"backup.json"_s);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Closed and flushed when the QFile goes out of scope on return, before the page reads it.
    out.write(bytes);
    return path;
  }
  // Lets the event loop run for a while, for work a test does not await.
  static void spin(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    QSignalSpy done(&timer, &QTimer::timeout);
    // Runs the event loop until the timer fires. The extra second is slack, so that the timer and
    // not the spy's own limit normally ends the wait.
    done.wait(ms + 1000);
  }
  // Lets the event loop run until `done` holds, for at most ten seconds: a
  // file read on a worker takes as long as the machine makes it.
  template <typename Pred>
  static bool spinUntil(Pred done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
      spin(5);
    // Asks once more after the loop, so a condition met during the last spin still counts as
    // reached.
    return done();
  }
  // Whether the last move went to the company selection of `email`, alone.
  [[nodiscard]] bool restarted(const QString& email = u"ann@example.com"_s) const {
    // Looks at the last navigation only, so a question or message shown before the restart does
    // not get in the way.
    if (context.navigations.empty() || context.navigations.back().kind != Kind::replaceAll) return false;
    const auto* companies = std::get_if<routes::CompanySelection>(&context.navigations.back().route);
    return companies != nullptr && companies->userEmail == email;
  }
  // The questions asked and dialogs shown, in order.
  [[nodiscard]] std::vector<Route> dialogs() const {
    std::vector<Route> shown;
    for (const auto& n : context.navigations)
      if (n.kind == Kind::dialog) shown.push_back(n.route);
    return shown;
  }

  Company company{{.id = u"c1"_s, .name = u"Harbour Supplies"_s}};
  test::RecordingContext context;
  FakeFiles files;
  FakeBackups backups;
  FakeDrive drive;
  QTemporaryDir dir;
};

TEST_F(SettingsTest, TheRowsAndTheTeamSectionFollowWhoIsWorking) {
  // The capitalised Admin has to count as an administrator, and with nobody logged in the member
  // row reads None and the team section is hidden.
  const struct {
    const char* role;  // none: nobody logged in
    bool team;
  } cases[] = {{"owner", true}, {"Admin", true}, {"manager", false}, {"Staff", false}, {nullptr, false}};
  for (const auto& c : cases) {
    if (c.role != nullptr) {
      logIn(QString::fromUtf8(c.role));
    } else {
      store.setCurrentStaff(std::nullopt);
    }
    auto state = page();
    EXPECT_EQ(state->activeCompany(), u"Harbour Supplies"_s);
    EXPECT_EQ(state->activeStaff(), c.role ? u"Corin Halvey"_s : u"None"_s) << c.role;
    EXPECT_EQ(state->showsTeam(), c.team) << c.role;
    context.navigations.clear();
    // Called even where the section is hidden: the action itself has to check the role and push
    // nothing.
    await(state->_openTeam());
    EXPECT_EQ(context.navigations.size(), c.team ? 1u : 0u) << c.role;
  }
  store.setCurrentCompany(std::nullopt);
  EXPECT_EQ(page()->activeCompany(), u"None"_s);
}

TEST_F(SettingsTest, TheRowsFollowACompanyOrMemberRenamedWhileThePageIsOpen) {
  logIn(u"owner"_s);
  auto state = page();
  QSignalSpy changed(state.get(), &SettingsState::changed);
  store.setCurrentCompany(Company({.id = u"c1"_s, .name = u"Harbour & Sons"_s}));
  // The store's news reaches the page through the event queue, so without this the signal count
  // would still be 0.
  test::deliverQueued();
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(state->activeCompany(), u"Harbour & Sons"_s);
}

TEST_F(SettingsTest, ManageTeamPushesStaffManagementAndReadsTheRowsAgainAfter) {
  auto state = page();
  QSignalSpy changed(state.get(), &SettingsState::changed);
  await(state->_openTeam());
  ASSERT_EQ(context.navigations.size(), 1u);
  EXPECT_EQ(context.navigations[0].kind, Kind::push);
  EXPECT_TRUE(std::holds_alternative<routes::StaffManagement>(context.navigations[0].route));
  // The signal comes once the pushed page has returned, since staff may have been renamed or
  // changed there.
  EXPECT_EQ(changed.size(), 1);
}

TEST_F(SettingsTest, TheThemeRowsSetTheProgramsModeAndTheCheckMarkFollows) {
  auto state = page();
  QSignalSpy followed(state.get(), &SettingsState::themeModeChanged);
  EXPECT_EQ(SettingsState::themeMode(), ui::ThemeMode::system);
  // A static call that knows nothing of the open page; the page's signal has to come by way of the
  // shared notifier.
  SettingsState::chooseTheme(ui::ThemeMode::dark);
  EXPECT_EQ(ui::themeNotifier().mode(), ui::ThemeMode::dark);
  // Changed elsewhere (another page's menu), the mark follows too.
  ui::themeNotifier().setMode(ui::ThemeMode::light);
  EXPECT_EQ(SettingsState::themeMode(), ui::ThemeMode::light);
  // Two changes, from system to dark and from dark to light, one signal for each.
  EXPECT_EQ(followed.size(), 2);
}

TEST_F(SettingsTest, DownloadSaysCompleteOnlyWhenWrittenAndShowsWhyItFailed) {
  auto state = page();
  await(state->_downloadBackup());
  backups.saveCancelled = true;
  await(state->_downloadBackup());  // a cancelled save dialog: nothing to tell
  backups.saveCancelled = false;
  backups.failure = u"The disk is full."_s;
  await(state->_downloadBackup());
  // Three calls but two notices: the written backup and the thrown failure are told, while the
  // cancelled save in between stays silent.
  EXPECT_EQ(backups.downloads, 3);
  ASSERT_EQ(context.noticeTexts(), (QStringList{u"\u2705 Backup process complete!"_s, u"Error: The disk is full."_s}));
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::success);
  EXPECT_EQ(context.notices[1].style, ui::NoticeStyle::error);
  EXPECT_FALSE(state->isBusy());
}

// A backup holds every record and every PIN hash, and a restore replaces the
// company's records: only owners and administrators reach either.
TEST_F(SettingsTest, OnlyOwnersAndAdministratorsMayBackUpOrRestore) {
  files.chosen = file("{}");
  drive.message = u"Successfully restored from Google Drive!"_s;
  const struct {
    const char* who;
    const char* role;  // none: nobody logged in
    bool guest;
    bool allowed;
  } cases[] = {
      {"owner", "owner", false, true},  {"admin", "Admin", false, true},        {"manager", "manager", false, false},
      {"staff", "Staff", false, false}, {"guest's owner", "owner", true, true}, {"nobody", nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    store.setCurrentUserEmail(c.guest ? u"Guest@venquil.local"_s : u"ann@example.com"_s);
    if (c.role != nullptr) {
      logIn(QString::fromUtf8(c.role));
    } else {
      store.setCurrentStaff(std::nullopt);
    }
    // The fakes and the context outlive each case, so their records are emptied before the next
    // page opens.
    backups.downloads = 0;
    backups.imported.clear();
    drive.calls = 0;
    context.notices.clear();
    context.navigations.clear();
    auto state = page();
    EXPECT_EQ(state->canBackUp(), c.allowed);
    EXPECT_EQ(state->canUseBackupFiles(), c.allowed);
    EXPECT_EQ(state->canUseDrive(), c.allowed);
    // Each action as if its button were pressed; the restores' questions
    // are answered no.
    await(state->_downloadBackup());
    await(state->_importBackup());
    await(state->_backupToCloud());
    await(state->_restoreFromCloud());
    EXPECT_EQ(backups.downloads, c.allowed ? 1 : 0);
    EXPECT_EQ(backups.imported.size(), c.allowed ? 1 : 0);
    // One backup and one restore reach Drive, hence 2. The two dialogs checked next are the
    // questions of the file import and of the Drive restore; with no answers queued, both count as
    // a no.
    EXPECT_EQ(drive.calls, c.allowed ? 2 : 0);
    EXPECT_EQ(dialogs().size(), c.allowed ? 2u : 0u);
    // Someone without the right gets no notice either. The allowed cases are left out because
    // their finished backups do show notices.
    if (!c.allowed) {
      EXPECT_TRUE(context.notices.empty());
    }
  }
  EXPECT_EQ(SettingsState::kAdminsOnly, u"Ask an administrator to back up or restore."_s);
}

TEST_F(SettingsTest, ImportShowsEachFailureAndPassesTheFilesTextOn) {
  // Holds a letter outside ASCII, so comparing the bytes further down would reveal text that was
  // re-encoded on its way to the import.
  const QString valid = u"{\"companies\":[{\"name\":\"Caf\u00e9\"}]}"_s;
  const struct {
    const char* what;
    std::optional<QByteArray> bytes;  // none: the dialog is cancelled
    const char* failure;              // thrown by the import
    Refusal refusal;
    const char* notice;  // none: nothing shown
  } cases[] = {
      {"cancelled", std::nullopt, "", std::nullopt, nullptr},
      {"refused", valid.toUtf8(), "", u"Invalid backup format."_s, "Invalid backup format."},
      {"not json", "hello", "", u"Restore error: not JSON"_s, "Restore error: not JSON"},
      {"throws", valid.toUtf8(), "The store is gone.", std::nullopt, "Import failed: The store is gone."},
      {"not utf-8", QByteArray("{\"name\":\"\xff\xfe\"}"), "", std::nullopt, "Import failed: %1 is not UTF-8 text."},
  };
  for (const auto& c : cases) {
    context.notices.clear();
    backups.imported.clear();
    files.chosen = c.bytes ? std::optional(file(*c.bytes)) : std::nullopt;
    backups.failure = QString::fromUtf8(c.failure);
    backups.refusal = c.refusal;
    auto state = page();
    await(state->_importBackup());
    if (c.notice == nullptr) {
      EXPECT_TRUE(context.notices.empty()) << c.what;
    } else {
      // %1 stands for the chosen file's path.
      const QString expected =
          QString::fromUtf8(c.notice).replace(u"%1"_s, QDir::toNativeSeparators(dir.filePath(u"backup.json"_s)));
      ASSERT_EQ(context.noticeTexts(), QStringList{expected}) << c.what;
      EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error) << c.what;
    }
    // The encoding is checked before the import is called, so that file does not arrive there.
    // Text that is not JSON does arrive, as judging the content is left to the store.
    const bool reachedImport = c.bytes && std::string_view(c.what) != "not utf-8";
    EXPECT_EQ(backups.imported.size(), reachedImport ? 1 : 0) << c.what;
    if (c.bytes && reachedImport) {
      EXPECT_EQ(backups.imported.value(0), *c.bytes) << c.what;
    }
  }
  // Each case ends before the question, so no dialog may have been shown.
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_EQ(files.asked.value(0), u"Import Backup | JSON files (*.json)"_s);
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsAnImportFailure) {
  // Only the path is given and the file is not created, so the read itself fails and the import is
  // not called.
  files.chosen = dir.filePath(u"missing.json"_s);
  auto state = page();
  await(state->_importBackup());
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0].message,
            u"Import failed: "_s + QDir::toNativeSeparators(dir.filePath(u"missing.json"_s)) + u" does not exist."_s)
      << context.notices[0].message.toStdString();
  EXPECT_TRUE(backups.imported.isEmpty());
}

TEST_F(SettingsTest, TheRestoreQuestionSaysWhatIsReplacedWhenTheBackupWasMadeAndWhatItHolds) {
  const QString signedIn =
      u"Restore this backup? Records in the backup replace the ones with the same ids; records made since stay."_s;
  const QString guest =
      u"Restore this backup? It replaces everything in this workspace; a safety copy of the current one is kept."_s;
  BackupSummary many = offeredBackup();
  // The Z marks UTC: 19:07 less five hours, as summer time has not begun on 5 March, gives the
  // expected 14:07. The process has to run in that time zone for the text to match.
  many.madeAt = u"2025-03-05T19:07:00.000Z"_s;  // UTC, shown in local time (New York)
  many.counts = {7, 1, 1, 0, 2, 1, 5};
  // Seven names, of which five are listed. The empty third one appears as unnamed, and the
  // remaining two become "and 2 more".
  many.companyNames = {u"A"_s, u"B"_s, u""_s, u"D"_s, u"E"_s, u"F"_s, u"G"_s};
  BackupSummary undated = offeredBackup();
  // Cannot be read as a date, so the question says unknown instead of showing the raw text.
  undated.madeAt = u"yesterday"_s;
  const struct {
    BackupSummary summary;
    bool guest;
    QString text;
  } cases[] = {
      {offeredBackup(), false,
       signedIn + u"\n\nMade: 2025-03-05 14:07\nHolds: 1 company (Harbour Supplies), 2 staff members, 3 invoices, "
                  u"1 client, 0 catalog items, 12 accounts, 1 journal entry."_s},
      {offeredBackup(), true,
       guest + u"\n\nMade: 2025-03-05 14:07\nHolds: 1 company (Harbour Supplies), 2 staff members, 3 invoices, "
               u"1 client, 0 catalog items, 12 accounts, 1 journal entry."_s},
      {many, false,
       signedIn + u"\n\nMade: 2025-03-05 14:07\nHolds: 7 companies (A, B, unnamed, D, E and 2 more), 1 staff member, "
                  u"1 invoice, 0 clients, 2 catalog items, 1 account, 5 journal entries."_s},
      {undated, true,
       guest + u"\n\nMade: unknown\nHolds: 1 company (Harbour Supplies), 2 staff members, "
               u"3 invoices, 1 client, 0 catalog items, 12 accounts, 1 journal entry."_s},
  };
  for (const auto& c : cases) {
    const routes::Confirm question = SettingsState::restoreQuestion(c.summary, c.guest);
    EXPECT_EQ(question.title, u"Restore Backup"_s);
    EXPECT_EQ(question.text, c.text);
    EXPECT_EQ(question.confirmLabel, u"Restore"_s);
    EXPECT_EQ(question.cancelLabel, u"Cancel"_s);
    EXPECT_TRUE(question.destructive);
  }
}

TEST_F(SettingsTest, AnImportAsksFirstAndANoChangesNothingAndSaysNothing) {
  files.chosen = file("{}");
  auto state = page();
  context.dialogAnswers = {false};
  await(state->_importBackup());
  const std::vector<Route> shown = dialogs();
  ASSERT_EQ(shown.size(), 1u);
  const auto* question = std::get_if<routes::Confirm>(&shown[0]);
  ASSERT_NE(question, nullptr);
  // Compares with the page's own builder, so the wording is spelled out in the test above and here
  // it only matters that the right summary was used.
  EXPECT_EQ(question->text, SettingsState::restoreQuestion(offeredBackup(), false).text);
  EXPECT_TRUE(context.notices.empty());
  // The question is the only move: a no must not lead on to the company selection.
  EXPECT_EQ(context.navigations.size(), 1u);

  // Dismissed (Esc, a click outside) is a no too.
  await(state->_importBackup());
  EXPECT_EQ(dialogs().size(), 2u);
  EXPECT_TRUE(context.notices.empty());
  // The single queued answer was used up by the first import, so the second question got none.
  // That has to count as a no as well.
  EXPECT_EQ(context.navigations.size(), 2u);
}

TEST_F(SettingsTest, ASuccessfulImportSaysWhatWasRestoredThenOpensTheCompaniesAfterAPause) {
  files.chosen = file("{}");
  auto state = page();
  // Long enough to examine the notice and the navigations before the restart comes.
  state->setRestartPause(std::chrono::milliseconds(300));
  context.dialogAnswers = {true};
  // Launched rather than awaited, because awaiting would come back only after the pause and there
  // would be nothing left to observe in between.
  state->launch(&SettingsState::_importBackup);
  spinUntil([&] { return !context.notices.empty(); });
  ASSERT_EQ(context.noticeTexts(),
            QStringList{u"\u2705 Backup imported! Restarting...\nRestored: 1 company (Harbour Supplies), 2 staff "
                        u"members, 3 invoices, 1 client, 0 catalog items, 12 accounts, 1 journal entry."_s});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::success);
  EXPECT_EQ(dialogs().size(), 1u);
  EXPECT_EQ(context.navigations.size(), 1u);  // still in the pause
  // Nothing is current after a restore: the company selection, not a shell
  // without a company.
  EXPECT_TRUE(spinUntil([&] { return restarted(); }));
}

// A cancelled restore says how far it got; once part of it was written,
// nothing is current, so the companies open again as after a restore.
TEST_F(SettingsTest, ACancelledImportSaysHowFarItGotAndRestartsOnlyWhenSomethingWasWritten) {
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "after the first write" : "before any write");
    context.navigations.clear();
    context.notices.clear();
    files.chosen = file("{}");
    const QString message = written ? u"Restore cancelled after 500 of 900 records were written; they stay restored."_s
                                    : u"Restore cancelled. Nothing was changed."_s;
    // The last member decides about the restart: with false the page stays where it is, with true
    // the company selection opens. The message is shown as it stands in both passes.
    backups.cancelled = RestoreOutcome{
        .kind = RestoreOutcome::Kind::cancelled, .message = message, .summary = {}, .workspaceChanged = written};
    auto state = page();
    // The fake reports the cancelled outcome only after a yes; a no would end the import as
    // declined and the message would not be shown.
    context.dialogAnswers = {true};
    await(state->_importBackup());
    EXPECT_EQ(context.noticeTexts(), QStringList{message});
    EXPECT_EQ(restarted(), written);
  }
}

TEST_F(SettingsTest, TheGuestIsAskedAboutTheWholeWorkspaceAndComesBackToTheGuestsCompanies) {
  // Set before the page opens. The address picks both the wording of the question and whose
  // companies are opened after the restore.
  store.setCurrentUserEmail(u"Guest@venquil.local"_s);
  files.chosen = file("{}");
  auto state = page();
  context.dialogAnswers = {true};
  state->launch(&SettingsState::_importBackup);
  ASSERT_TRUE(spinUntil([&] { return restarted(u"Guest@venquil.local"_s); }));
  const std::vector<Route> shown = dialogs();
  ASSERT_FALSE(shown.empty());
  const auto* question = std::get_if<routes::Confirm>(&shown[0]);
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(
      question->text.startsWith(u"Restore this backup? It replaces everything in this workspace; a safety "
                                u"copy of the current one is kept.\n\nMade: 2025-03-05 14:07"_s))
      << question->text.toStdString();
}

TEST_F(SettingsTest, APageLeftDuringTheImportsPauseDoesNotRestart) {
  files.chosen = file("{}");
  auto state = page();
  state->setRestartPause(std::chrono::milliseconds(100));
  context.dialogAnswers = {true};
  state->launch(&SettingsState::_importBackup);
  spinUntil([&] { return !context.notices.empty(); });
  ASSERT_EQ(context.notices.size(), 1u);
  // Destroys the page while its import is still waiting out the pause.
  state.reset();
  // Twice the pause, so a restart that was still pending would have happened by now and would show
  // up as a second navigation.
  spin(200);
  EXPECT_EQ(context.navigations.size(), 1u);  // the question only
}

// The colour follows what the service says happened, never its wording: a
// failure whose text reads like a success is still red.
TEST_F(SettingsTest, DriveBackupNoticesAreGreenExactlyWhenTheBackupWasDone) {
  using enum DriveOutcome::Kind;
  const struct {
    DriveOutcome::Kind kind;
    const char* message;
    ui::NoticeStyle style;
  } cases[] = {
      {done, "\u2705 Backup updated on Google Drive!", ui::NoticeStyle::success},
      {done, "\u2705 New backup created on Google Drive!", ui::NoticeStyle::success},
      {failed, "Sign-in failed or was cancelled.", ui::NoticeStyle::error},
      {failed, "Backup failed: quota exceeded", ui::NoticeStyle::error},
      {failed, "\u2705 Backup updated on Google Drive!", ui::NoticeStyle::error},
  };
  auto state = page();
  // One page serves all the rows, so each action also has to leave the page ready for the next.
  for (const auto& c : cases) {
    context.notices.clear();
    drive.kind = c.kind;
    drive.message = QString::fromUtf8(c.message);
    await(state->_backupToCloud());
    ASSERT_EQ(context.noticeTexts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(context.notices[0].style, c.style) << c.message;
  }
}

TEST_F(SettingsTest, ADriveActionKeepsBothDriveButtonsWaitingButNotTheFileOnes) {
  auto state = page();
  QSignalSpy changed(state.get(), &SettingsState::changed);
  drive.hold.arm();
  drive.message = u"\u2705 Backup updated on Google Drive!"_s;
  // Runs without a break up to the armed hold, so the busy flag and the first changed signal can
  // be checked without turning the event loop.
  state->launch(&SettingsState::_backupToCloud);
  EXPECT_TRUE(state->isBusy());
  EXPECT_FALSE(state->canUseDrive());
  EXPECT_EQ(changed.size(), 1);
  // A second Drive action waits; a file export does not.
  await(state->_restoreFromCloud());
  await(state->_backupToCloud());
  EXPECT_EQ(drive.calls, 1);
  // Goes to FakeBackups, whose own hold is not armed, and therefore completes while Drive is still
  // busy. The page must stay busy afterwards, for the export does not end the Drive action.
  await(state->_downloadBackup());
  EXPECT_EQ(backups.downloads, 1);
  EXPECT_TRUE(state->isBusy());

  drive.hold.release();
  // Created after the release without missing anything, as the held call resumes only when wait()
  // turns the event loop.
  QSignalSpy idle(state.get(), &ScreenState::busyChanged);
  ASSERT_TRUE(idle.wait(5000));
  EXPECT_FALSE(state->isBusy());
  EXPECT_TRUE(state->canUseDrive());
  // One signal when the Drive action began and one when it ended; the export in between added
  // none.
  EXPECT_EQ(changed.size(), 2);
  // Takes the last notice because the export has already left one of its own.
  EXPECT_EQ(context.noticeTexts().last(), u"\u2705 Backup updated on Google Drive!"_s);
}

TEST_F(SettingsTest, ADriveRestoreAsksFirstThenTellsWhatCameBackInADialogThatCannotBeDismissed) {
  auto state = page();
  drive.kind = DriveOutcome::Kind::failed;
  drive.message = u"Restore failed: Invalid backup format."_s;
  await(state->_restoreFromCloud());
  ASSERT_EQ(context.noticeTexts(), QStringList{u"Restore failed: Invalid backup format."_s});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  // A failed restore is told by its notice alone, with neither a question nor a restart.
  EXPECT_TRUE(context.navigations.empty());

  // Declined: nothing more.
  drive.kind = DriveOutcome::Kind::done;
  drive.message = u"Successfully restored from Google Drive!"_s;
  context.dialogAnswers = {false};
  await(state->_restoreFromCloud());
  // Still the single notice from the failed restore above; declining adds none, although the fake
  // had a success message ready.
  EXPECT_EQ(context.notices.size(), 1u);
  ASSERT_EQ(context.navigations.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<routes::Confirm>(context.navigations[0].route));
  EXPECT_FALSE(state->isBusy());

  context.navigations.clear();
  context.dialogAnswers = {true};
  await(state->_restoreFromCloud());
  EXPECT_EQ(context.notices.size(), 1u);
  // The three moves in order are the question, the message about what came back, and the restart
  // to the company selection.
  ASSERT_EQ(context.navigations.size(), 3u);
  const auto* question = std::get_if<routes::Confirm>(&context.navigations[0].route);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text, SettingsState::restoreQuestion(offeredBackup(), false).text);
  EXPECT_EQ(context.navigations[1].kind, Kind::dialog);
  const auto* dialog = std::get_if<routes::Message>(&context.navigations[1].route);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title, u"Restore Complete"_s);
  EXPECT_EQ(dialog->text,
            u"Data restored from Google Drive. The app will restart to apply changes.\n\nRestored: 1 "
            u"company (Harbour Supplies), 2 staff members, 3 invoices, 1 client, 0 catalog items, "
            u"12 accounts, 1 journal entry."_s);
  EXPECT_EQ(dialog->closeLabel, u"Restart Now"_s);
  // The records have been replaced by this point, so the user can only go on to the restart and
  // not close the message to stay on the old page.
  EXPECT_FALSE(dialog->dismissible);
  EXPECT_TRUE(restarted());
  EXPECT_FALSE(state->isBusy());
}

TEST_F(SettingsTest, NothingIsShownForAnActionThatEndsAfterThePageWasLeft) {
  files.chosen = file("{}");
  const std::function<void(SettingsState&)> actions[] = {
      [](SettingsState& s) { s.launch(&SettingsState::_downloadBackup); },
      [](SettingsState& s) { s.launch(&SettingsState::_importBackup); },
      [](SettingsState& s) { s.launch(&SettingsState::_backupToCloud); },
      [](SettingsState& s) { s.launch(&SettingsState::_restoreFromCloud); },
  };
  drive.message = u"Successfully restored from Google Drive!"_s;
  for (const auto& start : actions) {
    // Both holds are armed, although an action uses just one of them, so the same loop serves file
    // and Drive actions.
    backups.hold.arm();
    drive.hold.arm();
    auto state = page();
    // An action raises one of the three counters, so a rise of their sum tells that it has reached
    // its service, whichever that is.
    const int before = backups.downloads + int(backups.imported.size()) + drive.calls;
    start(*state);
    // The import reads its file on a worker before it reaches the service.
    ASSERT_TRUE(spinUntil([&] { return backups.downloads + int(backups.imported.size()) + drive.calls > before; }));
    // The order matters: the page goes while the service call is held, and only then is the call
    // let go, so that its answer finds no page.
    state.reset();
    backups.hold.release();
    drive.hold.release();
    // Lets the released call run to its end before the next pass arms the hold again and replaces
    // its timer.
    spin(50);
  }
  // Shows that the silence checked below is not for want of work: each action did reach its
  // service, with the backup and the restore sharing the Drive counter.
  EXPECT_EQ(backups.downloads, 1);
  EXPECT_EQ(backups.imported.size(), 1);
  EXPECT_EQ(drive.calls, 2);
  EXPECT_TRUE(context.notices.empty());
  EXPECT_TRUE(context.navigations.empty());
}

TEST_F(SettingsTest, WithoutTheServicesTheDataActionsAreUnavailable) {
  // The service pointers may be null. The actions then have to return without a notice or a move,
  // even when called directly and for an owner who would otherwise be allowed.
  SettingsState state(context, store, nullptr, nullptr, nullptr);
  EXPECT_FALSE(state.hasBackupFiles());
  EXPECT_FALSE(state.hasDrive());
  EXPECT_FALSE(state.canUseDrive());
  await(state._downloadBackup());
  await(state._importBackup());
  await(state._backupToCloud());
  await(state._restoreFromCloud());
  EXPECT_TRUE(context.notices.empty());
  EXPECT_TRUE(context.navigations.empty());
}

}  // namespace
}  // namespace venquil
