// The window with the Firebase backend: accounts in the Authentication
// emulator, records in the Cloud Firestore emulator under the project's
// rules (tests/firebase/with_emulators.sh starts both around this program).
// Sign up, create a company, log in with the PIN, and a restart comes
// straight back.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_backend.h"
#include "app/main_shell.h"
#include "app/venquil_accounts_app.h"
#include "backend/firebase/firestore_database.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "support/async.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/notices.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::shown;
using test::type;

// One start of the program on Firebase; the credential store outlives it,
// as the system's does.
struct CloudRun {
  // The data file and the credential store are both handed in, so a second run with the same
  // arguments finds what the first one left. The store is held by pointer and must outlive this
  // object.
  CloudRun(const QTemporaryDir& dir, backend::SecretStore& secrets)
      : backend(BackendOptions{.firebase = {.projectId = QStringLiteral("demo-test"),
                                            .apiKey = QStringLiteral("test-key"),
                                            .authEmulatorHost = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST"),
                                            .firestoreEmulatorHost = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST")},
                               .dataPath = dir.filePath(QStringLiteral("data.sqlite")),
                               .secrets = &secrets}) {
    // The start is finished before the window is built, so a kept sign-in is already known when
    // the constructor returns.
    test::await(backend.start());
    window = std::make_unique<VenquilAccountsApp>(&backend);
    window->show();
  }
  [[nodiscard]] ui::Navigator* nav() const { return window->navigator(); }

  // Declared before the window so that it is destroyed after it: the window holds a pointer to the
  // backend.
  AppBackend backend;
  std::unique_ptr<VenquilAccountsApp> window;
};

// A cloud step's bound: generous, as the Java emulator answers its first
// requests slowly on a busy machine.
constexpr int kCloudStepMs = 30000;

int companyCount(CompanySelectionScreen* screen) { return screen->companyModel().rowCount(); }

// The emulator's own identity, past the rules: what the cloud holds.
class EmulatorOwner : public backend::firebase::IdTokenSource {
 public:
  // The refresh flag is ignored, since the emulator takes this fixed word as an administrator's
  // token.
  QCoro::Task<QString> idToken(bool) override { co_return QStringLiteral("owner"); }
};

TEST(FirebaseJourney, SignUpCreateLogInWithThePinAndARestartComesStraightBack) {
  // An ASSERT, so that a run without the emulators ends here with a hint instead of going on with
  // empty host names.
  ASSERT_FALSE(qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST").isEmpty())
      << "run through tests/firebase/with_emulators.sh";
  ASSERT_FALSE(qEnvironmentVariable("FIRESTORE_EMULATOR_HOST").isEmpty())
      << "run through tests/firebase/with_emulators.sh";
  QTemporaryDir dir;
  QNetworkAccessManager network;
  EmulatorOwner owner;
  // A second client beside the app's own. Its queries show what reached the emulator, not what the
  // app believes it has saved.
  backend::firebase::FirestoreDocumentDatabase firestore(
      network, owner,
      {.projectId = QStringLiteral("demo-test"),
       .origin = QUrl(QStringLiteral("http://") + qEnvironmentVariable("FIRESTORE_EMULATOR_HOST"))});
  // Like the folder, this lives outside the two blocks below; what is kept in it is what the
  // restart has to go on.
  backend::MemorySecretStore secrets;
  // The milliseconds give each run a new address, so that an account left in the emulator by an
  // earlier run does not make the sign-up fail as a duplicate.
  const QString address = QStringLiteral("journey%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
  {
    // The block ends the first run: window and backend are gone before the second one opens the
    // same data file.
    CloudRun app(dir, secrets);
    ASSERT_TRUE(app.backend.isFirebase());
    // qWaitFor runs the event loop until the condition holds, which lets the network answers and
    // the change of screens happen; a blocking wait would hold them up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 5000));
    test::routedLogin(app.nav())->signupButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<SignupScreen>(app.nav()) != nullptr; }, 5000));
    SignupScreen* signup = shown<SignupScreen>(app.nav());
    type(signup->emailField(), address);
    type(signup->passwordField(), QStringLiteral("secret12"));
    type(signup->confirmField(), QStringLiteral("secret12"));
    // Return in the last field submits the form; no button is clicked here.
    QTest::keyClick(signup->confirmField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, kCloudStepMs));

    CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
    // The screen is shown before its companies have been loaded, so the test waits for that before
    // it opens the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !companies->state()->isLoading(); }, kCloudStepMs));
    companies->newCompanyButton()->click();
    CreateCompanyDialog* dialog = companies->createDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog->companyNameField(), QStringLiteral("Harbour Supplies"));
    QTest::keyClick(dialog->companyNameField()->editor(), Qt::Key_Return);
    type(dialog->fullNameField(), QStringLiteral("Corin Halvey"));
    QTest::keyClick(dialog->fullNameField()->editor(), Qt::Key_Return);
    type(dialog->pinField(), QStringLiteral("2468"));
    type(dialog->confirmPinField(), QStringLiteral("2468"));
    // A QPointer turns null when the dialog is destroyed, whereas the plain pointer would dangle.
    // The wait below relies on this to see it closed.
    QPointer<CreateCompanyDialog> open(dialog);
    dialog->mainButton()->click();
    // Both conditions are needed: the dialog has to be gone, and the new company has to be in the
    // list, as its first row is clicked later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() && companyCount(companies) == 1; }, kCloudStepMs));
    const ui::Notice* notice = ui::Notices::of(companies)->current();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->message, QStringLiteral("\u2705 \"Harbour Supplies\" created! You can now log in."));
    // In the cloud, owned by the new account.
    const QString uid = app.backend.signIn().currentUser()->uid();
    // The address is new, so this account owns exactly one company. Its id then leads to the
    // single staff record written along with it.
    const backend::Documents inCloud = test::await(
        firestore.query(QStringLiteral("companies"), backend::FieldFilter::equals(QStringLiteral("ownerUid"), uid)));
    ASSERT_EQ(inCloud.size(), 1);
    EXPECT_EQ(test::await(firestore.query(QStringLiteral("staff"),
                                          backend::FieldFilter::equals(QStringLiteral("companyId"), inCloud.id(0))))
                  .size(),
              1);

    ui::CardListView* list = companies->companyList();
    // The click goes to the viewport because visualRect gives viewport coordinates and an item
    // view takes its mouse events there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(companies->companyModel().index(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffLoginScreen>(app.nav()) != nullptr; }, kCloudStepMs));
    StaffLoginScreen* staff = shown<StaffLoginScreen>(app.nav());
    // The profiles arrive after the screen does; without a row there would be no rectangle to
    // click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return staff->staffModel().rowCount() == 1; }, kCloudStepMs));
    ui::CardListView* profiles = staff->staffList();
    QTest::mouseClick(profiles->viewport(), Qt::LeftButton, {},
                      profiles->visualRect(staff->staffModel().index(0)).center());
    // The dialog has to be there as soon as the click returns, so there is no wait.
    ASSERT_NE(staff->pinDialog(), nullptr);
    type(staff->pinDialog()->pinField(), QStringLiteral("2468"));
    staff->pinDialog()->loginButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, kCloudStepMs));
    ASSERT_TRUE(app.backend.store().currentStaff().has_value());
  }
  {
    // Signed in at once from the kept refresh token, and the saved session
    // reloads the company from the cloud.
    CloudRun app(dir, secrets);
    // Not waited for: the constructor has already awaited the backend's start, and the account
    // must be known by then.
    ASSERT_TRUE(app.backend.signIn().currentUser().has_value());
    EXPECT_EQ(app.backend.signIn().currentUser()->email(), address);
    // The main window comes up although no PIN was typed in this run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, kCloudStepMs));
    // These are the initials of the full name typed in the first run, so the staff member was
    // restored along with the company.
    EXPECT_EQ(shown<MainShell>(app.nav())->avatar()->content().text, QStringLiteral("CH"));
  }
}

}  // namespace
}  // namespace venquil
