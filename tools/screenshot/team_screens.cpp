// Staff management and the settings page, for the screenshots: a company
// with four profiles, shown to its owner or to a manager; a second store
// whose cloud never answers keeps the add-staff dialog saving, and a Drive
// that never answers keeps the Drive card busy.
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QTemporaryDir>

#include "app/route_views.h"
#include "backend/document_database.h"
#include "backend/embedded/embedded_backend.h"
#include "core/clock.h"
#include "core/pin_hash.h"
#include "screens.h"
#include "screens/activity/activity_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/staff/staff_management_screen.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "ui/buttons.h"

namespace venquil::screenshot {
namespace {

// The company, its profiles and the records on the activity page all carry this id; team() looks
// up the members by it.
const QString kCompanyId = QStringLiteral("c1");

// A wait of a day, far longer than the pictures take. It does end, so the callers still return an
// empty result after it.
QCoro::Task<> never() {
  auto wait = QCoro::sleepFor(std::chrono::hours(24));
  co_await std::move(wait);
}

// A cloud that takes every call and answers none.
class StalledDatabase : public backend::DocumentDatabase {
 public:
  // The return after the wait gives the task its type and is not reached while the pictures are
  // drawn. The calls without a result below can hand back never() directly.
  QCoro::Task<backend::Documents> get(QString, QString) override {
    co_await never();
    co_return backend::Documents();
  }
  QCoro::Task<backend::Documents> query(QString, backend::FieldFilter) override {
    co_await never();
    co_return backend::Documents();
  }
  QCoro::Task<> remove(QString, QString) override { return never(); }
  QCoro::Task<> commit(backend::DeleteBatch) override { return never(); }

 protected:
  QCoro::Task<> setDocument(QString, QString, std::string) override { return never(); }
};

// Keeps a clicked Drive button waiting for its outcome. The restore does not call the question it
// is given, so no question dialog opens by itself; the pictures of the question open that dialog
// directly.
class StalledDrive : public DriveBackups {
 public:
  QCoro::Task<DriveOutcome> backupToDrive() override {
    co_await never();
    co_return DriveOutcome();
  }
  QCoro::Task<DriveOutcome> restoreFromDrive(RestoreQuestion) override {
    co_await never();
    co_return DriveOutcome();
  }
};

// Only its presence matters: the pictures press none of its buttons.
class IdleBackups : public BackupFiles {
 public:
  QCoro::Task<bool> downloadBackup() override { co_return false; }
  QCoro::Task<RestoreOutcome> importBackup(QByteArray, RestoreQuestion) override {
    // Ends at once as declined, without reading the bytes or asking the question.
    co_return RestoreOutcome{.kind = RestoreOutcome::Kind::declined};
  }
};

// Answers at once with no path, so no system file dialog can open over a picture.
class IdleFiles : public FileDialogs {
 public:
  QCoro::Task<std::optional<QString>> openFile(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString) override { co_return std::nullopt; }
};

// Each profile has the PIN 1234, stored as a hash. The dialogs below type the same digits as the
// administrator's PIN.
Staff member(const char* id, const char* name, const char* role) {
  // Hashed with a low count here: only the pictures see these.
  return Staff({.id = QString::fromUtf8(id),
                .companyId = kCompanyId,
                .name = QString::fromUtf8(name),
                .role = QString::fromUtf8(role),
                .pin = hashPin(QStringLiteral("1234"), 1000)});
}

struct Team {
  Team() {
    // The profiles were made an hour before the morning the activity page shows.
    clock::setFixedMs(1'765'958'400'000);
    // Both stores get the same company and the same four profiles, so the page looks alike whether
    // its cloud answers or not.
    for (MockDbService* s : {&store, &stalledStore}) {
      s->setCurrentCompany(Company({.id = kCompanyId, .name = QStringLiteral("Harbour Supplies")}));
    }
    const Staff people[] = {member("s1", "Corin Halvey", "owner"), member("2", "Mara Stenlund", "Admin"),
                            member("3", "Tobias Reyne", "Manager"), member("4", "Ines Marlow", "Staff")};
    for (MockDbService* s : {&store, &stalledStore}) {
      // The guest has to be current while the profiles are added. A signed-in user's writes go to
      // the stalled cloud, and waitFor() on such a write would block for the whole day of never().
      // That is why the real address is set on the second store after this loop.
      s->setCurrentUserEmail(kGuestEmail.toString());
      for (const Staff& person : people)
        (void)QCoro::waitFor(s->addStaff(person));
    }
    // Lifts the fixed time, so that it covers the making of the profiles and nothing after it.
    clock::setFixedMs(std::nullopt);
    // Signed in, so its writes go to the cloud that never answers; the
    // owner's PIN in clear is checked at once.
    stalledStore.setCurrentUserEmail(QStringLiteral("corin@harbour.example"));
    // Has the id of the first profile but its PIN in clear, matching the 1234 that fillDialog()
    // types.
    stalledStore.setCurrentStaff(Staff({.id = QStringLiteral("s1"),
                                        .companyId = kCompanyId,
                                        .name = QStringLiteral("Corin Halvey"),
                                        .role = QStringLiteral("owner"),
                                        .pin = QStringLiteral("1234")}));
  }
  // Declared in the order they depend on each other. The two stores share the engine's sign-in and
  // preferences and differ in their cloud: one uses the engine's documents, the other the stalled
  // database, which must therefore come before stalledCloud.
  QTemporaryDir dir;
  backend::embedded::EmbeddedBackend engine{
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("team.sqlite"))}};
  FirestoreService cloud{engine.documents()};
  MockDbService store{engine.signIn(), cloud, engine.preferences()};
  StalledDatabase stalled;
  FirestoreService stalledCloud{stalled};
  MockDbService stalledStore{engine.signIn(), stalledCloud, engine.preferences()};
  StalledDrive drive;
  IdleBackups backups;
  IdleFiles files;
  StillContext context;
};

// Besides returning the shared object, each call changes the current member of `store`, so a plain
// team() switches back to the owner. stalledStore keeps the member set in the constructor.
Team& team(const char* role = "owner") {
  static Team t;
  for (const Staff& person : t.store.getStaffForCompany(kCompanyId)) {
    // Case is ignored because the stored roles are mixed: "admin" finds "Admin" and "staff" finds
    // "Staff". If no role matches, the member from the last call stays.
    if (person.role().compare(QString::fromUtf8(role), Qt::CaseInsensitive) == 0) t.store.setCurrentStaff(person);
  }
  return t;
}

// The add-staff dialog over the page, filled in as an owner would.
void fillDialog(StaffManagementScreen* screen) {
  // Fills the fields and stops there. The picture of the saving state presses the add button
  // itself, on the store whose cloud does not answer.
  AddStaffState* dialog = screen->state()->_showAddStaffDialog();
  dialog->adminPin()->setText(QStringLiteral("1234"));
  dialog->name()->setText(QStringLiteral("Dee Ray"));
  dialog->setRole(QStringLiteral("Manager"));
  dialog->pin()->setText(QStringLiteral("4321"));
}

// "Reset PIN" on the manager's card, filled in as the owner would.
void fillResetPin(StaffManagementScreen* screen) {
  for (const Staff& person : screen->state()->staff()) {
    // This comparison is exact, unlike the one in team(), and relies on the profile being stored
    // as "Manager". If none matches, no dialog opens.
    if (person.role() != QStringLiteral("Manager")) continue;
    ResetPinState* dialog = screen->state()->_showResetPinDialog(person);
    dialog->adminPin()->setText(QStringLiteral("1234"));
    dialog->pin()->setText(QStringLiteral("2468"));
    return;
  }
}

SettingsScreen* settings(const char* role) {
  // The member must be chosen before the screen is built, as the role is the one thing that
  // differs between these pages.
  Team& t = team(role);
  return new SettingsScreen(t.context, t.store, &t.files, &t.backups, &t.drive);
}

// A backup of a year's work in two companies.
BackupSummary sampleBackup() {
  BackupSummary summary;
  summary.madeAt = QStringLiteral("2026-11-30T17:42:05.000");
  // Filled by position, so the order of the numbers has to follow the type's own.
  summary.counts = {2, 6, 148, 37, 52, 41, 612};
  summary.companyNames = {QStringLiteral("Harbour Supplies"), QStringLiteral("Birch & Sons Joinery")};
  return summary;
}

// A morning's work by three members, told on the activity page.
ActivityScreen* activity() {
  // The store lives as long as the program, so a second call must not add the same records and log
  // the same work again.
  static bool done = false;
  Team& t = team();
  if (!done) {
    done = true;
    // Switches the current member of the shared store, so that the steps after it are done by that
    // person.
    const auto as = [](const char* role) { team(role); };
    // Minutes after the morning's start, in milliseconds: at(5) adds 300,000 and gives
    // 1765962300000, the number in the client's id. The profiles were made 3,600,000 earlier,
    // which is one hour.
    const auto at = [](int minutes) { clock::setFixedMs(1'765'962'000'000 + minutes * 60'000LL); };
    // The amount agrees with its single item: 2 at 295 make 590.
    const Invoice invoice({.id = QStringLiteral("inv1765962300000"),
                           .companyId = kCompanyId,
                           .customerName = QStringLiteral("Birch & Sons"),
                           .amount = 590,
                           .date = QStringLiteral("2026-12-17T00:00:00.000"),
                           .items = {InvoiceItem({.name = QStringLiteral("Oak shelf"), .qty = 2, .rate = 295})},
                           .companyCurrencySymbolSnapshot = QStringLiteral("$")});
    as("admin");
    at(5);
    (void)QCoro::waitFor(t.store.addClient(Client({.id = QStringLiteral("client1765962300000"),
                                                   .companyId = kCompanyId,
                                                   .businessName = QStringLiteral("Birch & Sons")})));
    // The invoice comes after the client it names and is deleted at minute 64, so the page can
    // tell of both its making and its removal.
    at(9);
    (void)QCoro::waitFor(t.store.addInvoice(invoice));
    as("manager");
    at(31);
    (void)QCoro::waitFor(t.store.addCatalogItem(CatalogItem({.id = QStringLiteral("item1765964160000"),
                                                             .companyId = kCompanyId,
                                                             .name = QStringLiteral("Oak shelf"),
                                                             .sku = QStringLiteral("OS-2"),
                                                             .unitPrice = 295})));
    // The owner resets the PIN of profile "3", Tobias Reyne. From here on his PIN in this store is
    // 2468 and no longer the 1234 of the others.
    as("owner");
    at(58);
    (void)QCoro::waitFor(t.store.resetPin(QStringLiteral("3"), QStringLiteral("2468")));
    at(64);
    (void)QCoro::waitFor(t.store.deleteInvoice(invoice.id()));
    // Without this the clock would stay at minute 64 for the pictures that follow.
    clock::setFixedMs(std::nullopt);
  }
  // The owner looks at the page, whether or not the morning was played through in this call.
  team("owner");
  return new ActivityScreen(t.context, t.store);
}

// The view of a dialog route over the page, as the window would show it.
// As the window shows it: inside, over a scrim.
void openDialog(QWidget* content, const Route& route) { showRouteDialog(content, route, team().context); }

}  // namespace

QList<Screen> teamScreens() {
  return {
      {QStringLiteral("activity"), QSize(900, 640), [] { return activity(); }},
      {QStringLiteral("staff-admin"), QSize(900, 560),
       [] { return new StaffManagementScreen(team().context, team().store); }},
      {QStringLiteral("staff-member"), QSize(900, 560),
       [] { return new StaffManagementScreen(team("manager").context, team("manager").store); }},
      {QStringLiteral("staff-add"), QSize(900, 700),
       [] { return new StaffManagementScreen(team().context, team().store); },
       [](QWidget* content) { fillDialog(static_cast<StaffManagementScreen*>(content)); }},
      {QStringLiteral("staff-saving"), QSize(900, 700),
       [] { return new StaffManagementScreen(team().context, team().stalledStore); },
       [](QWidget* content) {
         auto* screen = static_cast<StaffManagementScreen*>(content);
         fillDialog(screen);
         // The write goes to the stalled cloud and does not come back, so the dialog is still
         // saving when the picture is taken.
         screen->dialog()->addButton()->click();
       }},
      {QStringLiteral("staff-reset-pin"), QSize(900, 700),
       [] { return new StaffManagementScreen(team().context, team().store); },
       [](QWidget* content) { fillResetPin(static_cast<StaffManagementScreen*>(content)); }},
      {QStringLiteral("settings-admin"), QSize(900, 1240), [] { return settings("owner"); }},
      {QStringLiteral("settings-member"), QSize(900, 1100), [] { return settings("manager"); }},
      {QStringLiteral("settings-narrow"), QSize(400, 1340), [] { return settings("owner"); }},
      {QStringLiteral("settings-drive-busy"), QSize(900, 1240), [] { return settings("owner"); },
       [](QWidget* content) { static_cast<SettingsScreen*>(content)->driveBackupButton()->click(); }},
      {QStringLiteral("settings-staff"), QSize(900, 1100), [] { return settings("staff"); }},
      // A Drive restore that never ends, a third of the way through its PINs.
      {QStringLiteral("restore-progress"), QSize(900, 700), [] { return settings("owner"); },
       [](QWidget* content) {
         // The click starts a restore that waits on the stalled Drive, which reports no progress
         // of its own.
         static_cast<SettingsScreen*>(content)->driveRestoreButton()->click();
         // So the signal is sent by hand from the store the screen was built on: 412 of 1000 PINs,
         // about 41 percent.
         Q_EMIT team().store.restoreProgressed(RestoreProgress{RestoreProgress::Step::hashingPins, 412, 1000});
       }},
      {QStringLiteral("restore-question"), QSize(900, 700), [] { return settings("owner"); },
       [](QWidget* content) { openDialog(content, SettingsState::restoreQuestion(sampleBackup(), false)); }},
      {QStringLiteral("restore-question-guest"), QSize(900, 700), [] { return settings("owner"); },
       [](QWidget* content) { openDialog(content, SettingsState::restoreQuestion(sampleBackup(), true)); }},
      {QStringLiteral("restore-complete"), QSize(900, 700), [] { return settings("owner"); },
       [](QWidget* content) {
         // The text ends with the summary of the same sample backup that the two question pictures
         // use, so the three agree.
         openDialog(content, routes::Message{
                                 .title = QStringLiteral("Restore Complete"),
                                 .text = QStringLiteral("Data restored from Google Drive. The app will restart to "
                                                        "apply changes.\n\n") +
                                         SettingsState::restoredText(sampleBackup()),
                                 .closeLabel = QStringLiteral("Restart Now"),
                                 .dismissible = false,
                                 .raised = true,
                             });
       }},
  };
}

}  // namespace venquil::screenshot
