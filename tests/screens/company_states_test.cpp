// The company selection, its create-company dialog and the staff login, on
// their states with a recording context: no window needed.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

#include "core/json.h"
#include "core/log.h"
#include "screens/auth/staff_login_screen_state.h"
#include "screens/company/company_selection_screen_state.h"
#include "support/async.h"
#include "support/event_loop_checker.h"
#include "support/gated_context.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"

namespace venquil {
namespace {

using test::await;
using Kind = test::RecordingContext::Kind;

// Serves as the signed-in user, as the owner of the seeded companies and as the address the screen
// loads for. The loads find the seeded companies because these agree.
const QString kAnn = QStringLiteral("ann@example.com");

// Puts a real store over fake cloud, preferences and sign-in. Seeding writes to the cloud alone,
// so a test has to load before the store or a screen knows the records.
class CompanyStatesTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override { signIn.setUser(backend::User(QStringLiteral("u-ann"), kAnn)); }

  // Each call makes a new service over the same sign-in, so a logout through one of them shows in
  // signIn.
  AuthService auth() { return AuthService(signIn, &google); }

  std::unique_ptr<CompanySelectionState> screen() {
    return std::make_unique<CompanySelectionState>(context, auth(), store, kAnn);
  }

  // Records straight into the cloud, as another device would have written them.
  template <typename Record>
  void seed(const QString& collection, const Record& record) {
    // The record's JSON is built with the document's own allocator and then copied into it, so the
    // text below is made from memory the document owns.
    json::Document doc;
    doc.CopyFrom(record.toJson(doc.GetAllocator()), doc.GetAllocator());
    // Writes to the data directly, so it adds nothing to database.calls and is not stopped by
    // failOn. Seeding the same id again replaces the record.
    database.data[collection][record.id()] = json::toCompact(doc);
  }
  void seedCompany(const QString& id, const QString& name) {
    // Carries the uid and email that SetUp() signs in with.
    seed(QStringLiteral("companies"),
         Company({.id = id, .name = name, .ownerEmail = kAnn, .ownerUid = QStringLiteral("u-ann")}));
  }
  // PINs in clear (the older form) keep the checks fast.
  void seedStaff(const QString& id, const QString& companyId, const QString& role, const QString& pin) {
    seed(QStringLiteral("staff"),
         Staff({.id = id, .companyId = companyId, .name = QStringLiteral("Member ") + id, .role = role, .pin = pin}));
  }

  // The dialog of a screen whose companies are loaded.
  CreateCompanyState* openDialog(CompanySelectionState& state) {
    // The load has to come first: _createCompany() gives null until the list is known.
    await(state._loadCompanies());
    return state._createCompany();
  }

  // Fills in and submits the steps from the company's name on.
  void fillIn(CreateCompanyState& dialog, const QString& company, const QString& name, const QString& pin) {
    // Expects the dialog at step 0, so it does not suit one that starts with the authorization. It
    // ends at the PIN step with both PIN fields filled but not submitted, leaving the caller to
    // change them or to run the last next().
    dialog.companyName()->setText(company);
    await(dialog.next());
    dialog.fullName()->setText(name);
    await(dialog.next());
    dialog.pin()->setText(pin);
    dialog.confirmPin()->setText(pin);
  }

  test::ScriptedGoogle google;
  // What the company-creation flow printed: the log without the store's
  // own lines.
  [[nodiscard]] QStringList printed() const {
    QStringList lines = log.lines();
    // The store logs under its own prefix. Dropping those lines lets tests compare the flow's
    // lines exactly, whatever the store prints between them.
    lines.removeIf([](const QString& line) { return line.startsWith(u"[MockDbService] "); });
    return lines;
  }

  test::RecordingContext context;
  // A member, so it captures from the start of each test. Tests that look at one attempt alone
  // clear it first.
  LogCapture log;
};

// ---- loading and opening ----

TEST_F(CompanyStatesTest, LoadingAsksTheCloudOnlyWhenMemoryHasNothingAndIgnoresItsFailure) {
  auto state = screen();
  EXPECT_TRUE(state->isLoading());
  // Makes the first load fail. The list stays empty and the spinner goes, but the user is told
  // nothing.
  database.failOn = QStringLiteral("query companies");
  await(state->_loadCompanies());
  EXPECT_FALSE(state->isLoading());
  EXPECT_TRUE(state->companies().isEmpty());
  EXPECT_TRUE(context.notices.empty());

  database.failOn.clear();
  seedCompany(QStringLiteral("c1"), QStringLiteral("Harbour Supplies"));
  // The failed load is not remembered as an answer: memory is still empty, so this one asks the
  // cloud again.
  await(state->_loadCompanies());
  ASSERT_EQ(state->companies().size(), 1);
  EXPECT_EQ(state->companies()[0].name(), QStringLiteral("Harbour Supplies"));

  // Now in memory: no further cloud query.
  database.calls.clear();
  await(state->_loadCompanies());
  EXPECT_EQ(state->companies().size(), 1);
  EXPECT_TRUE(database.calls.isEmpty());
}

TEST_F(CompanyStatesTest, OpeningACompanyWaitsBehindTheSpinnerOnlyWhenItsStaffIsNotInMemory) {
  seedCompany(QStringLiteral("c1"), QStringLiteral("With Staff"));
  seedStaff(QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("owner"), QStringLiteral("1234"));
  // No member is seeded for c2, so loading the companies leaves none of its staff in memory and
  // opening it has to ask the cloud.
  seedCompany(QStringLiteral("c2"), QStringLiteral("Without Staff"));
  auto state = screen();
  await(state->_loadCompanies());
  ASSERT_EQ(state->companies().size(), 2);
  // Counts changes of the spinner: none when the staff is in memory, two when it is shown and
  // taken away again.
  QSignalSpy opening(state.get(), &CompanySelectionState::openingChanged);

  // A copy: each opening reloads the screen's list when the staff login closes.
  const QList<Company> companies = state->companies();
  for (const Company& company : companies) {
    SCOPED_TRACE(company.name().toStdString());
    opening.clear();
    context.navigations.clear();
    await(state->_selectCompany(company));
    const bool hasStaff = company.id() == u"c1";
    EXPECT_EQ(opening.size(), hasStaff ? 0 : 2);  // shown, then closed
    EXPECT_FALSE(state->isOpening());
    ASSERT_TRUE(store.currentCompany().has_value());
    EXPECT_EQ(store.currentCompany()->id(), company.id());
    // The choice is written to the preferences as well as to the store, under the key "companyId".
    EXPECT_EQ(preferences.values.value(QStringLiteral("companyId")), company.id());
    ASSERT_EQ(context.navigations.size(), 1U);
    EXPECT_EQ(context.navigations[0].kind, Kind::push);
    // get_if gives null for another kind of route, which the assertion catches before the pointer
    // is used.
    const auto* route = std::get_if<routes::StaffLogin>(&context.navigations[0].route);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->company.id(), company.id());
  }
}

TEST_F(CompanyStatesTest, ACompanyMadeElsewhereShowsAtOnceEvenBehindTheStaffLogin) {
  seedCompany(QStringLiteral("c1"), QStringLiteral("First"));
  seedStaff(QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("owner"), QStringLiteral("1234"));
  // Keeps a pushed page open until closePage(), so the test can look at the selection while the
  // staff login covers it.
  test::GatedContext pages;
  CompanySelectionState state(pages, auth(), store, kAnn);
  await(state._loadCompanies());
  QSignalSpy changed(&state, &CompanySelectionState::companiesChanged);
  // Meanwhile another window of the same owner made a company.
  auto made = store.createCompany(QStringLiteral("Second"), kAnn);
  await(std::move(made));

  // One signal for the new company, and the list has already grown with no reload asked for here.
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(state.companies().size(), 2);

  // The task runs as far as it can before returning. With the staff in memory that is up to the
  // pushed page, so the navigation can be checked before awaiting.
  auto opening = state._selectCompany(state.companies()[0]);
  ASSERT_EQ(pages.navigations.size(), 1U);
  // Lets _selectCompany() go on and finish; the list has to hold both companies after that too.
  pages.closePage();
  await(std::move(opening));
  EXPECT_EQ(state.companies().size(), 2);
}

// Preferences whose writes take a while, as a busy disk's would.
class SlowPreferences : public test::MemoryPreferences {
 public:
  // Key and value are taken by value, so they live in the coroutine's frame across the wait and do
  // not depend on the caller's variables.
  QCoro::Task<> setValue(QString key, QString value) override {
    QTimer disk;
    disk.setSingleShot(true);
    // These 20 ms hold an opening at its preference write, which gives a test time to tap again
    // while it is under way.
    disk.start(20);
    auto written = qCoro(disk).waitForTimeout();
    co_await std::move(written);
    auto store = test::MemoryPreferences::setValue(key, value);
    co_await std::move(store);
  }
};

TEST_F(CompanyStatesTest, TapsWhileACompanyOpensAreIgnored) {
  seedCompany(QStringLiteral("c1"), QStringLiteral("First"));
  seedCompany(QStringLiteral("c2"), QStringLiteral("Second"));
  seedStaff(QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("owner"), QStringLiteral("1234"));
  seedStaff(QStringLiteral("s2"), QStringLiteral("c2"), QStringLiteral("owner"), QStringLiteral("5678"));
  SlowPreferences slow;
  // A second store over the same cloud and sign-in, differing in its preferences alone. The seeded
  // records reach it through the load.
  MockDbService slowStore(signIn, cloud, slow);
  CompanySelectionState state(context, auth(), slowStore, kAnn);
  await(state._loadCompanies());
  const QList<Company> companies = state.companies();
  ASSERT_EQ(companies.size(), 2);

  // Held and not awaited: it stops at the slow write with the state busy, and the taps below
  // arrive in that gap.
  auto first = state._selectCompany(companies[0]);
  EXPECT_TRUE(state.isBusy());
  // This tap and the logout are started before any task is awaited. Were the first awaited here,
  // the state would be idle again and there would be nothing to ignore.
  auto second = state._selectCompany(companies[1]);
  auto logout = state._logout();
  EXPECT_EQ(state._createCompany(), nullptr);
  // The ignored calls still return tasks that finish, so they can be awaited like the others.
  await(std::move(second));
  await(std::move(logout));
  await(std::move(first));

  EXPECT_FALSE(state.isBusy());
  // A single page, for c1. A second opening that slipped through would add a page or leave c2 as
  // the current company.
  ASSERT_EQ(context.navigations.size(), 1U);
  const auto* route = std::get_if<routes::StaffLogin>(&context.navigations[0].route);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->company.id(), QStringLiteral("c1"));
  ASSERT_TRUE(slowStore.currentCompany().has_value());
  EXPECT_EQ(slowStore.currentCompany()->id(), QStringLiteral("c1"));
  // The logout was dropped too, not put off until the opening was done.
  EXPECT_TRUE(signIn.currentUser().has_value());
}

TEST_F(CompanyStatesTest, AFailedOpeningSaysWhyAndStays) {
  seedCompany(QStringLiteral("c1"), QStringLiteral("Unreachable"));
  auto state = screen();
  await(state->_loadCompanies());
  // Set after the companies are loaded, so it hits the opening alone. No staff is seeded for c1,
  // which is what makes the opening query the cloud.
  database.failOn = QStringLiteral("query staff");
  await(state->_selectCompany(state->companies()[0]));
  EXPECT_FALSE(state->isOpening());
  EXPECT_TRUE(context.navigations.empty());
  ASSERT_EQ(context.notices.size(), 1U);
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  // Compares the beginning alone, as the failure's own text follows it.
  EXPECT_TRUE(context.notices[0].message.startsWith(u"Could not open the company: "));
}

TEST_F(CompanyStatesTest, LogoutClearsTheSessionSignsOutAndStartsAgain) {
  preferences.values.insert(QStringLiteral("companyId"), QStringLiteral("c1"));
  auto state = screen();
  await(state->_logout());
  EXPECT_FALSE(signIn.currentUser().has_value());
  EXPECT_FALSE(preferences.values.contains(QStringLiteral("companyId")));
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_EQ(context.navigations[0].kind, Kind::replaceAll);
  EXPECT_TRUE(std::holds_alternative<routes::AppStartup>(context.navigations[0].route));
}

TEST_F(CompanyStatesTest, ASessionThatCannotBeClearedKeepsTheUserSignedInAndSaysWhy) {
  preferences.values.insert(QStringLiteral("staffId"), QStringLiteral("s1"));
  // The removal of this one key fails, so the session cannot be cleared completely.
  preferences.failRemoveOn = QStringLiteral("staffId");
  const Company company({.id = QStringLiteral("c1"), .name = QStringLiteral("Acme"), .ownerEmail = kAnn});
  // Gives the store a session to lose, so that the checks below can tell a kept session from one
  // that was empty all along.
  store.setCurrentUserEmail(kAnn);
  store.setCurrentCompany(company);
  auto state = screen();
  await(state->_logout());
  EXPECT_TRUE(signIn.currentUser().has_value());
  // A logout that fails partway must not leave a half-ended session: the user, the email and the
  // company are all still there.
  EXPECT_EQ(store.currentUserEmail(), std::optional<QString>(kAnn));
  EXPECT_EQ(store.currentCompany(), std::optional<Company>(company));
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Could not log out: The disk is full.")});
}

// ---- the create-company dialog ----

TEST_F(CompanyStatesTest, TheDialogStartsWithAuthorizationOnlyWhenThereAreCompanies) {
  // The round without companies has to run first, because the company seeded in the second round
  // stays in the shared fakes.
  for (const bool hasCompanies : {false, true}) {
    SCOPED_TRACE(hasCompanies);
    if (hasCompanies) seedCompany(QStringLiteral("c1"), QStringLiteral("Existing"));
    auto state = screen();
    // Before the list is known the dialog cannot tell whether to ask for a PIN.
    EXPECT_EQ(state->_createCompany(), nullptr);
    CreateCompanyState* dialog = openDialog(*state);
    // Step -1 is the authorization, put before step 0, the company's name.
    const int first = hasCompanies ? -1 : 0;
    EXPECT_EQ(dialog->step(), first);
    // Steps 0 to 2 give three dots and -1 adds a fourth. The index counts from the dialog's own
    // first step, so it is 0 in both rounds although the step numbers differ.
    EXPECT_EQ(dialog->dotCount(), hasCompanies ? 4 : 3);
    EXPECT_EQ(dialog->dotIndex(), 0);
    EXPECT_FALSE(dialog->showsBack());
    EXPECT_EQ(dialog->role(), QStringLiteral("Owner"));
    EXPECT_EQ(CreateCompanyState::stepTitle(first),
              hasCompanies ? QStringLiteral("Verify Authorization") : QStringLiteral("New Company"));
    EXPECT_EQ(dialog->mainLabel(), QStringLiteral("Next \u2192"));
  }
}

TEST_F(CompanyStatesTest, BlankNamesKeepTheStepWithoutANoticeAndBackReturns) {
  auto state = screen();
  CreateCompanyState* dialog = openDialog(*state);
  // Judged after trimming, so three spaces count as no name and the step stays.
  dialog->companyName()->setText(QStringLiteral("   "));
  await(dialog->next());
  EXPECT_EQ(dialog->step(), 0);
  dialog->companyName()->setText(QStringLiteral(" Acme "));
  await(dialog->next());
  EXPECT_EQ(dialog->step(), 1);
  EXPECT_TRUE(dialog->showsBack());
  dialog->fullName()->setText(QStringLiteral("\t"));
  await(dialog->next());
  EXPECT_EQ(dialog->step(), 1);
  EXPECT_TRUE(context.notices.empty());
  dialog->back();
  EXPECT_EQ(dialog->step(), 0);
  dialog->back();  // not above the first step: stays
  EXPECT_EQ(dialog->step(), 0);
  // Trimming is for the check and the stored value; the field keeps the spaces that were typed.
  EXPECT_EQ(dialog->companyName()->text(), QStringLiteral(" Acme "));
}

TEST_F(CompanyStatesTest, AuthorizationTakesThePinOfAnOwnerOrAdminOfAnyCompany) {
  seedCompany(QStringLiteral("c1"), QStringLiteral("One"));
  seedCompany(QStringLiteral("c2"), QStringLiteral("Two"));
  // Each member has a PIN of its own, so the PIN alone tells which role and company let it
  // through. Roles come in both spellings, such as "owner" and "Owner", because their case must
  // not matter.
  seedStaff(QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("Manager"), QStringLiteral("1111"));
  seedStaff(QStringLiteral("s2"), QStringLiteral("c1"), QStringLiteral("staff"), QStringLiteral("2222"));
  seedStaff(QStringLiteral("s3"), QStringLiteral("c2"), QStringLiteral("owner"), QStringLiteral("3333"));
  seedStaff(QStringLiteral("s4"), QStringLiteral("c2"), QStringLiteral("Owner"), QStringLiteral("4444"));
  seedStaff(QStringLiteral("s5"), QStringLiteral("c2"), QStringLiteral("Admin"), QStringLiteral("5555"));
  seed(QStringLiteral("staff"), Staff({.id = QStringLiteral("s6"),
                                       .companyId = QStringLiteral("c1"),
                                       .name = QStringLiteral("Hashed"),
                                       .role = QStringLiteral("admin"),
                                       .pin = MockDbService::hashPin(QStringLiteral("6666"))}));
  struct Case {
    const char* pin;
    bool passes;
  };
  // The manager's 1111 and the staff's 2222 fail. 3333 and 4444 pass for the two spellings of
  // owner, 5555 for the admin of the second company and 6666 against a hash. "3333 " fails because
  // the PIN is not trimmed.
  const Case cases[] = {{"1111", false}, {"2222", false}, {"3333", true},   {"4444", true},
                        {"5555", true},  {"6666", true},  {"3333 ", false}, {"", false}};
  auto state = screen();
  await(state->_loadCompanies());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    context.notices.clear();
    CreateCompanyState* dialog = state->_createCompany();
    dialog->authorizationPin()->setText(QString::fromUtf8(c.pin));
    await(dialog->next());
    // The checking state has to end after a refusal as well as after a success.
    EXPECT_FALSE(dialog->isChecking());
    EXPECT_EQ(dialog->step(), c.passes ? 0 : -1);
    if (c.passes) {
      EXPECT_TRUE(context.notices.empty());
      // Step 0 offers a way back here because the authorization step lies before it.
      EXPECT_TRUE(dialog->showsBack());
    } else {
      ASSERT_EQ(context.notices.size(), 1U);
      EXPECT_EQ(context.notices[0].message, QStringLiteral("Invalid PIN. Authorization failed."));
      EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
    }
    // Ends this round's dialog, so that the next round starts with a new one.
    dialog->close();
  }
}

TEST_F(CompanyStatesTest, ThePinStepChecksLengthThenAgreement) {
  struct Case {
    const char* pin;
    const char* confirm;
    const char* notice;  // empty: the company is created
  };
  // "123" agrees with itself but is too short; 1234 and 1243 are long enough but differ. "abcd"
  // passes, as the length is checked and not whether they are digits. It has to stay last: it
  // creates a company, and a later dialog would then start with the authorization, where fillIn()
  // does not work.
  const Case cases[] = {
      {"123", "123", "PIN must be at least 4 digits."},
      {"", "", "PIN must be at least 4 digits."},
      {"1234", "1243", "PINs do not match. Please try again."},
      {"abcd", "abcd", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    context.notices.clear();
    auto state = screen();
    CreateCompanyState* dialog = openDialog(*state);
    fillIn(*dialog, QStringLiteral("Acme"), QStringLiteral("Ann"), QString::fromUtf8(c.pin));
    // Replaces the matching confirmation that fillIn() typed with the one of this case.
    dialog->confirmPin()->setText(QString::fromUtf8(c.confirm));
    ASSERT_EQ(dialog->step(), 2);
    EXPECT_EQ(dialog->mainLabel(), QStringLiteral("Create Company"));
    // Success may destroy the dialog during the await. The QPointer shows that, where the plain
    // pointer would dangle.
    QPointer<CreateCompanyState> alive(dialog);
    await(dialog->next());
    ASSERT_FALSE(context.notices.empty());
    // A first character of zero means an empty text, which marks the case that creates the
    // company. Its success notice is not compared here.
    if (*c.notice != 0) {
      EXPECT_EQ(context.notices.back().message, QString::fromUtf8(c.notice));
      EXPECT_EQ(context.notices.back().style, ui::NoticeStyle::standard);
      EXPECT_FALSE(dialog->isClosed());
      EXPECT_EQ(dialog->step(), 2);
    } else {
      // Either is a proper end: the object may be destroyed already or be closed and waiting for
      // its destruction.
      EXPECT_TRUE(alive.isNull() || alive->isClosed());
    }
  }
}

TEST_F(CompanyStatesTest, CreatingStoresTrimmedNamesAndTheLowerCaseRoleThenReloadsAndCloses) {
  auto state = screen();
  CreateCompanyState* dialog = openDialog(*state);
  QPointer<CreateCompanyState> alive(dialog);
  // Both spies are set before the submission, as the dialog may be gone when it returns.
  QSignalSpy finished(dialog, &CreateCompanyState::finished);
  QSignalSpy creating(dialog, &CreateCompanyState::savingChanged);
  fillIn(*dialog, QStringLiteral("  Harbour Supplies "), QStringLiteral(" Corin Halvey  "), QStringLiteral("2468"));
  dialog->setRole(QStringLiteral("Admin"));
  dialog->setRole(QStringLiteral("Admin"));  // choosing the chosen chip keeps it
  dialog->setRole(QStringLiteral("Boss"));   // not one of the chips
  EXPECT_EQ(dialog->role(), QStringLiteral("Admin"));
  // The staff id holds the creation time in milliseconds, so the time before and the time after
  // bound it.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  await(dialog->next());

  EXPECT_EQ(finished.size(), 1);
  EXPECT_TRUE(alive.isNull() || alive->isClosed());
  EXPECT_EQ(creating.size(), 1);  // set; never cleared on success, the dialog is gone
  EXPECT_EQ(printed(), (QStringList{QStringLiteral("[Flow] 1. Creating Company document..."),
                                    QStringLiteral("[Flow] 2. Creating Staff profile..."),
                                    QStringLiteral("[Flow] 3. Reloading workspaces...")}));
  ASSERT_EQ(state->companies().size(), 1);
  const Company company = state->companies()[0];
  EXPECT_EQ(company.name(), QStringLiteral("Harbour Supplies"));
  EXPECT_EQ(company.ownerEmail(), kAnn);
  const QList<Staff> staff = store.getStaffForCompany(company.id());
  ASSERT_EQ(staff.size(), 1);
  EXPECT_EQ(staff[0].name(), QStringLiteral("Corin Halvey"));
  // The chip reads "Admin", while the stored role is in lower case.
  EXPECT_EQ(staff[0].role(), QStringLiteral("admin"));
  // The profile carries the same owner uid as its company, the one of the signed-in user.
  EXPECT_EQ(staff[0].ownerUid(), company.ownerUid());
  EXPECT_EQ(staff[0].ownerUid(), std::optional<QString>(QStringLiteral("u-ann")));
  // Goes through pinMatches() rather than comparing texts, since the stored PIN is hashed and
  // differs from what was typed.
  EXPECT_TRUE(MockDbService::pinMatches(staff[0], QStringLiteral("2468")));
  ASSERT_TRUE(staff[0].id().startsWith(u's'));
  // Drops the leading "s". Text that is not a number would give 0 here and fail the lower bound.
  const qint64 ms = staff[0].id().mid(1).toLongLong();
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, QDateTime::currentMSecsSinceEpoch());
  ASSERT_EQ(context.notices.size(), 1U);
  EXPECT_EQ(context.notices[0].message, QStringLiteral("\u2705 \"Harbour Supplies\" created! You can now log in."));
}

// The database call to fail, the code and text it fails with, and the notice expected for it.
struct CreationFailure {
  const char* failOn;
  const char* code;
  const char* text;
  const char* message;
};

// Inherits the fixture, so each parameter gets fresh fakes, a fresh context and a fresh log.
class CreationErrorTest : public CompanyStatesTest, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationErrorTest, ShowsTheErrorWithDetailsAndKeepsTheDialog) {
  const CreationFailure& c = GetParam();
  database.failOn = QString::fromUtf8(c.failOn);
  database.failCode = QString::fromUtf8(c.code);
  database.failText = QString::fromUtf8(c.text);
  auto state = screen();
  CreateCompanyState* dialog = openDialog(*state);
  fillIn(*dialog, QStringLiteral("Acme"), QStringLiteral("Ann"), QStringLiteral("1234"));
  await(dialog->next());

  EXPECT_FALSE(dialog->isClosed());
  EXPECT_FALSE(dialog->isCreating());
  // The dialog stays at the PIN step with the PIN still typed, so the user can try again without
  // filling it in anew.
  EXPECT_EQ(dialog->step(), 2);
  EXPECT_EQ(dialog->pin()->text(), QStringLiteral("1234"));
  // Guards the index below, which reaches for the last line but one.
  ASSERT_GE(printed().size(), 2);
  EXPECT_EQ(printed()[printed().size() - 2], QStringLiteral("--- ERROR DURING COMPANY CREATION FLOW ---"));
  EXPECT_EQ(printed().back(), QStringLiteral("Details: ") + QString::fromUtf8(c.text));
  ASSERT_EQ(context.notices.size(), 1U);
  const ui::Notice& notice = context.notices[0];
  EXPECT_EQ(notice.message, QString::fromUtf8(c.message));
  EXPECT_EQ(notice.style, ui::NoticeStyle::error);
  EXPECT_EQ(notice.duration, std::chrono::seconds(10));
  ASSERT_TRUE(notice.action.has_value());
  EXPECT_EQ(notice.action->label, QStringLiteral("Details"));
  EXPECT_EQ(notice.action->color, Qt::white);
  // Presses the notice's button as a user would. The page opens from here and not by itself, so
  // the navigation belongs to this call.
  notice.action->onPressed();
  ASSERT_EQ(context.navigations.size(), 1U);
  const auto* details = std::get_if<routes::Message>(&context.navigations[0].route);
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->title, QStringLiteral("Error Details"));
  EXPECT_EQ(details->text, QString::fromUtf8(c.text));
  EXPECT_EQ(details->closeLabel, QStringLiteral("Close"));
}

// A refused permission puts advice before the database's text, while another code shows that text
// as it is. The two cases also fail at different points, the company's record and the staff
// profile.
INSTANTIATE_TEST_SUITE_P(
    CompanyStatesTest, CreationErrorTest,
    ::testing::Values(
        CreationFailure{"set companies", "permission-denied",
                        "Missing or insufficient permissions (permission-denied).",
                        "Access Denied: Please apply the NEW rules and try again. Technical code: Missing or "
                        "insufficient permissions (permission-denied)."},
        CreationFailure{"set staff", "unavailable", "The database is unreachable.", "The database is unreachable."}));

TEST_F(CompanyStatesTest, ARetryAfterTheProfileFailedDoesNotMakeASecondCompany) {
  auto state = screen();
  CreateCompanyState* dialog = openDialog(*state);
  fillIn(*dialog, QStringLiteral("Acme"), QStringLiteral("Ann"), QStringLiteral("1234"));
  // The company's record is written before this failure, so the first attempt stops with the
  // company made and no profile.
  database.failOn = QStringLiteral("set staff");
  await(dialog->next());
  ASSERT_FALSE(dialog->isClosed());
  EXPECT_EQ(store.getCompaniesForUser(kAnn).size(), 1);  // the company made stays

  database.failOn.clear();
  // Cleared so that the first printed line below belongs to the retry.
  log.clear();
  QPointer<CreateCompanyState> alive(dialog);
  await(dialog->next());
  EXPECT_TRUE(alive.isNull() || alive->isClosed());
  // The dialog remembers the company it made. Making another on each retry would leave companies
  // without a member.
  EXPECT_EQ(store.getCompaniesForUser(kAnn).size(), 1);
  EXPECT_EQ(database.data.value(QStringLiteral("companies")).size(), 1);
  EXPECT_EQ(database.data.value(QStringLiteral("staff")).size(), 1);
  EXPECT_EQ(printed().value(0), QStringLiteral("[Flow] 2. Creating Staff profile..."));
}

TEST_F(CompanyStatesTest, ADialogClosedDuringTheCreationShowsNothing) {
  auto state = screen();
  CreateCompanyState* dialog = openDialog(*state);
  fillIn(*dialog, QStringLiteral("Acme"), QStringLiteral("Ann"), QStringLiteral("1234"));
  // Started and held, so the dialog can be closed while the creation is suspended.
  auto creation = dialog->next();
  dialog->close();  // Cancel while the PIN is hashed
  await(std::move(creation));
  EXPECT_TRUE(context.notices.empty());
  // The work itself went through and the list shows it.
  EXPECT_EQ(state->companies().size(), 1);
}

// ---- the staff login ----

class StaffLoginTest : public CompanyStatesTest {
 protected:
  void SetUp() override {
    // Signs the user in first, as the base fixture does.
    CompanyStatesTest::SetUp();
    seedCompany(QStringLiteral("c1"), QStringLiteral("Acme"));
    seedStaff(QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("Admin"), QStringLiteral("1234"));
    seedStaff(QStringLiteral("s2"), QStringLiteral("c1"), QStringLiteral("staff"), QStringLiteral("9999"));
    // The seeds are in the cloud alone, and the login state reads the members from the store, so
    // they have to be loaded before it is built.
    await(store.loadCloudData(kAnn));
    // value(0) gives a default company if the load brought nothing, so the fixture does not go out
    // of bounds.
    company = store.getCompaniesForUser(kAnn).value(0);
    store.setCurrentCompany(company);
  }
  Company company;
};

TEST_F(StaffLoginTest, TheRightPinReplacesEverythingWithTheShell) {
  StaffLoginState state(context, store, company);
  // The tests below take the first entry to be the admin with the PIN 1234, which this one checks
  // by its role.
  ASSERT_EQ(state.staff().size(), 2);
  EXPECT_EQ(state.staff()[0].role(), QStringLiteral("Admin"));
  StaffPinState* dialog = state._showPinDialog(state.staff()[0]);
  QPointer<StaffPinState> alive(dialog);
  QSignalSpy finished(dialog, &StaffPinState::finished);
  dialog->pin()->setText(QStringLiteral("1234"));
  await(dialog->_login());
  // Told once, even though the dialog also closes itself on success.
  EXPECT_EQ(finished.size(), 1);
  EXPECT_TRUE(alive.isNull() || alive->isClosed());
  ASSERT_TRUE(store.currentStaff().has_value());
  EXPECT_EQ(store.currentStaff()->id(), QStringLiteral("s1"));
  ASSERT_EQ(context.navigations.size(), 1U);
  // The whole stack is replaced, so going back from the shell does not lead to the login again.
  EXPECT_EQ(context.navigations[0].kind, Kind::replaceAll);
  EXPECT_TRUE(std::holds_alternative<routes::MainShell>(context.navigations[0].route));
  EXPECT_TRUE(context.notices.empty());
}

// The sample PINs belong to the demo: in a real company they would invite
// guesses at the PINs that guard its books.
TEST_F(StaffLoginTest, TheSamplePinsAreSuggestedOnlyInTheGuestsWorkspace) {
  // An empty hint stands for no suggestion at all.
  const struct {
    const char* who;
    QString email;
    QString hint;
  } cases[] = {
      {"signed in", kAnn, QString()},
      {"guest", QStringLiteral("Guest@venquil.local"), kSamplePinHint.toString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    // Set before the state and its dialog are made. The company and its members are the same in
    // both rounds, so the email alone decides about the hint.
    store.setCurrentUserEmail(c.email);
    StaffLoginState state(context, store, company);
    StaffPinState* dialog = state._showPinDialog(state.staff()[0]);
    EXPECT_EQ(dialog->pinHint(), c.hint);
    dialog->close();
  }
  // Compares with the text itself. The loop checks against the constant, so by itself it would not
  // notice a change of wording.
  EXPECT_EQ(kSamplePinHint, u"(Try 1234, 0000, 1111)");
}

TEST_F(StaffLoginTest, AWrongPinOrAVanishedMemberClosesTheDialogWithTheNotice) {
  StaffLoginState state(context, store, company);
  const Staff gone({.id = QStringLiteral("s404"),
                    .companyId = company.id(),
                    .name = QStringLiteral("Gone"),
                    .pin = QStringLiteral("1234")});
  struct Case {
    Staff member;
    const char* pin;
  };
  // The second PIN has a trailing space and is not trimmed. The last member carries a PIN that
  // matches but is not in the store, so the check has to go by the stored members and not by the
  // record given to the dialog.
  const Case cases[] = {{state.staff()[0], "4321"}, {state.staff()[0], "1234 "}, {gone, "1234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    context.notices.clear();
    StaffPinState* dialog = state._showPinDialog(c.member);
    EXPECT_TRUE(dialog->pin()->text().isEmpty());  // each opening starts empty
    dialog->pin()->setText(QString::fromUtf8(c.pin));
    QPointer<StaffPinState> alive(dialog);
    await(dialog->_login());
    EXPECT_TRUE(alive.isNull() || alive->isClosed());
    EXPECT_TRUE(context.navigations.empty());
    // A refused login must leave no current member behind, whatever the reason.
    EXPECT_FALSE(store.currentStaff().has_value());
    ASSERT_EQ(context.notices.size(), 1U);
    EXPECT_EQ(context.notices[0].message, QStringLiteral("Invalid PIN! Please try again."));
  }
}

TEST_F(StaffLoginTest, ADialogClosedWhileThePinIsCheckedDoesNothingMore) {
  // A hashed PIN: its check takes long enough to close the dialog meanwhile
  // (a PIN in clear can be checked before the call even returns).
  const Staff hashed({.id = QStringLiteral("s3"),
                      .companyId = company.id(),
                      .name = QStringLiteral("Hashed"),
                      .role = QStringLiteral("Admin"),
                      .pin = MockDbService::hashPin(QStringLiteral("1234"))});
  seed(QStringLiteral("staff"), hashed);
  // Loads again, because SetUp() loaded before this member was seeded.
  await(store.loadCloudData(kAnn));
  StaffLoginState state(context, store, company);
  StaffPinState* dialog = state._showPinDialog(hashed);
  dialog->pin()->setText(QStringLiteral("1234"));
  // Counts how often the event loop gets a turn while the login is awaited.
  test::EventLoopChecker loop;
  auto login = dialog->_login();
  // Makes sure that the close below falls within the check. Had the login already finished, the
  // test would prove nothing.
  ASSERT_TRUE(dialog->isChecking());
  dialog->close();
  await(loop.watch(std::move(login)));
  // At least one turn shows that the check left the window responsive; a hash computed on this
  // thread would have blocked it.
  EXPECT_GT(loop.turns(), 0) << "the PIN check held the event loop for " << loop.longestGapMs() << " ms";
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_TRUE(context.notices.empty());
  EXPECT_FALSE(store.currentStaff().has_value());
  // Nothing is written to the preferences either, so the next start would not find this member
  // logged in.
  EXPECT_NE(preferences.values.value(prefs_keys::kStaffId), hashed.id());
}

TEST_F(StaffLoginTest, ARightPinWhoseSessionCannotBeSavedSaysWhyAndLogsNobodyIn) {
  // The PIN is right, but writing the member's id fails, so this reaches a part of the login that
  // a wrong PIN does not.
  preferences.failOn = prefs_keys::kStaffId;
  StaffLoginState state(context, store, company);
  StaffPinState* dialog = state._showPinDialog(state.staff()[0]);
  dialog->pin()->setText(QStringLiteral("1234"));
  await(dialog->_login());
  EXPECT_TRUE(context.navigations.empty());
  // The current member is not left set when its session could not be saved, so the store and the
  // preferences agree that nobody is logged in.
  EXPECT_FALSE(store.currentStaff().has_value());
  ASSERT_EQ(context.notices.size(), 1U);
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_EQ(context.notices[0].message, QStringLiteral("Could not log in: The disk is full."));
}

}  // namespace
}  // namespace venquil
