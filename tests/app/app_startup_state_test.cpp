// The start-up router's decisions, on its state with a sign-in service the
// test drives and a store in memory.
#include <gtest/gtest.h>

#include "app/app_startup_state.h"
#include "core/log.h"
#include "screens/auth/signup_screen_state.h"
#include "screens/company/company_selection_screen_state.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"

#include <QCoro/QCoroSignal>

namespace venquil {
namespace {

using Phase = AppStartupState::Phase;
using test::await;

const QString kAnn = QStringLiteral("ann@example.com");

// Preferences whose reads wait for the test, to catch a restore mid-way.
class SlowPreferences : public test::MemoryPreferences {
 public:
  bool hold = false;
  // Any signal without a private argument serves as the gate.
  test::ScriptedSignInService gate;
  QCoro::Task<std::optional<QString>> value(QString key) override {
    if (hold) {
      auto opened = qCoro(&gate, &test::ScriptedSignInService::released);
      co_await opened;
    }
    auto task = MemoryPreferences::value(key);
    std::optional<QString> v = co_await std::move(task);
    co_return v;
  }
  void open() { gate.release(); }
};

class RouterTest : public ::testing::Test, public test::StoreOverFakes<SlowPreferences> {
 protected:
  void SetUp() override { test::ensureApplication(); }

  // The addresses whose session the store tried to restore, in order.
  [[nodiscard]] QStringList restores() const {
    QStringList addresses;
    for (const QString& line : log.lines()) {
      if (line.startsWith(u"[MockDbService] restoreSession attempt for: ")) addresses << line.section(u' ', -1);
    }
    return addresses;
  }

  // Runs queued events: the first state and finished restores arrive there.
  static void settle() {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }

  LogCapture log;
  AppStartupState router{&signIn, &store};
};

TEST_F(RouterTest, WaitsForTheFirstStateThenShowsLoginAndClearsTheSession) {
  preferences.values.insert(prefs_keys::kUserEmail, kAnn);
  preferences.values.insert(prefs_keys::kCompanyId, QStringLiteral("c1"));
  store.setCurrentUserEmail(kAnn);
  router.start();
  EXPECT_EQ(router.phase(), Phase::waiting);
  settle();
  EXPECT_EQ(router.phase(), Phase::signedOut);
  EXPECT_FALSE(store.currentUserEmail().has_value());
  EXPECT_TRUE(preferences.values.isEmpty()) << "a guest or old session is not restored at start-up";
  EXPECT_TRUE(restores().isEmpty());
}

TEST_F(RouterTest, RestoresOncePerAccount) {
  router.start();
  settle();
  struct Step {
    const char* uid;  // nullptr: signed out
    const char* email;
    Phase phase;
    QStringList restores;  // all restores so far
  };
  const QString fallback = backend::kNoEmailAccount.toString();
  const Step steps[] = {
      {"u1", "Ann@Example.com", Phase::notRestored, {kAnn}},
      // The same account again (a token refresh, a repeated update): no new restore.
      {"u1", "Ann@Example.com", Phase::notRestored, {kAnn}},
      // Another account while the router is shown.
      {"u2", "bo@example.com", Phase::notRestored, {kAnn, QStringLiteral("bo@example.com")}},
      {nullptr, nullptr, Phase::signedOut, {kAnn, QStringLiteral("bo@example.com")}},
      // After a sign-out the same account is restored again.
      {"u2",
       "bo@example.com",
       Phase::notRestored,
       {kAnn, QStringLiteral("bo@example.com"), QStringLiteral("bo@example.com")}},
      // An account without an address goes by the fallback identifier.
      {"u3",
       nullptr,
       Phase::notRestored,
       {kAnn, QStringLiteral("bo@example.com"), QStringLiteral("bo@example.com"), fallback}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.uid ? s.uid : "signed out");
    if (s.uid == nullptr) {
      signIn.setUser(std::nullopt);
    } else {
      signIn.setUser(backend::User(QString::fromUtf8(s.uid),
                                   s.email ? std::optional<QString>(QString::fromUtf8(s.email)) : std::nullopt));
    }
    settle();
    EXPECT_EQ(router.phase(), s.phase);
    EXPECT_EQ(restores(), s.restores);
  }
  EXPECT_EQ(router.routedEmail(), fallback);
  EXPECT_EQ(store.currentUserEmail(), fallback);
}

TEST_F(RouterTest, ShowsTheMainShellWhenTheSavedSessionComesBack) {
  const QString company = QStringLiteral("c1");
  await(cloud.saveCompany(
      Company({.id = company, .name = QStringLiteral("Acme"), .ownerEmail = kAnn, .ownerUid = QStringLiteral("u1")})));
  await(cloud.saveStaff(Staff({.id = QStringLiteral("s1"),
                               .companyId = company,
                               .name = QStringLiteral("Ann"),
                               .role = QStringLiteral("owner"),
                               .pin = QStringLiteral("1111")})));
  preferences.values.insert(prefs_keys::kCompanyId, company);
  preferences.values.insert(prefs_keys::kStaffId, QStringLiteral("s1"));
  signIn.setUser(backend::User(QStringLiteral("u1"), kAnn));
  QList<Phase> seen;
  QObject::connect(&router, &AppStartupState::phaseChanged, [&seen](Phase p) { seen << p; });
  router.start();
  settle();
  EXPECT_EQ(router.phase(), Phase::restored);
  ASSERT_TRUE(store.currentCompany().has_value());
  EXPECT_EQ(store.currentCompany()->id(), company);

  // Repeated updates for the same account do not flicker back to the spinner.
  seen.clear();
  signIn.setUser(backend::User(QStringLiteral("u1"), kAnn));
  settle();
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(restores().size(), 1);
}

TEST_F(RouterTest, ARestoreThatEndsAfterTheAccountChangedIsDropped) {
  router.start();
  settle();
  preferences.hold = true;
  signIn.setUser(backend::User(QStringLiteral("u1"), kAnn));
  settle();
  EXPECT_EQ(router.phase(), Phase::restoring);
  signIn.setUser(std::nullopt);
  settle();
  EXPECT_EQ(router.phase(), Phase::signedOut);
  preferences.hold = false;
  preferences.open();
  settle();
  EXPECT_EQ(router.phase(), Phase::signedOut) << "the old restore must not show the company selection";
}

// The sign-up screen goes back to the router, which alone routes the new
// account; the restore of a session that was never saved queries nothing,
// so the companies are queried once, by the company selection.
TEST_F(RouterTest, ASignupIsRoutedByTheRouterAndQueriesTheCompaniesOnce) {
  router.start();
  settle();
  test::RecordingContext context;
  test::ScriptedGoogle google;
  const AuthService auth(signIn, &google);
  SignupScreenState signup(context, auth, store);
  signup.email()->setText(QStringLiteral("New@Example.com"));
  signup.password()->setText(QStringLiteral("secret1"));
  signup.confirmPassword()->setText(QStringLiteral("secret1"));
  signIn.answer = backend::User(QStringLiteral("u9"), QStringLiteral("new@example.com"));
  await(signup._signup());
  settle();
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_EQ(context.navigations[0].kind, test::RecordingContext::Kind::pop);
  EXPECT_EQ(router.phase(), Phase::notRestored);
  ASSERT_EQ(router.routedEmail(), QStringLiteral("new@example.com"));

  CompanySelectionState companies(context, auth, store, router.routedEmail());
  await(companies._loadCompanies());
  EXPECT_EQ(database.calls.filter(QStringLiteral("query companies")).size(), 1)
      << database.calls.join(u'\n').toStdString();
}

// A Google account without an address: what it creates after the sign-up
// must still be listed when the router brings it back after a restart.
TEST_F(RouterTest, ACompanyOfAnAccountWithoutAnAddressIsListedAfterARestart) {
  router.start();
  settle();
  test::RecordingContext context;
  test::ScriptedGoogle google;
  google.tokens = backend::google::GoogleTokens{.accessToken = QStringLiteral("at"), .idToken = QStringLiteral("it")};
  const AuthService auth(signIn, &google);
  signIn.answer = backend::User(QStringLiteral("g1"), std::nullopt);
  SignupScreenState signup(context, auth, store);
  await(signup._signupWithGoogle());
  settle();
  ASSERT_EQ(router.phase(), Phase::notRestored);

  CompanySelectionState before(context, auth, store, router.routedEmail());
  await(before._loadCompanies());
  CreateCompanyState* dialog = before._createCompany();
  ASSERT_NE(dialog, nullptr);
  dialog->companyName()->setText(QStringLiteral("Acme"));
  await(dialog->next());
  dialog->fullName()->setText(QStringLiteral("Gil"));
  await(dialog->next());
  dialog->pin()->setText(QStringLiteral("1234"));
  dialog->confirmPin()->setText(QStringLiteral("1234"));
  await(dialog->next());
  ASSERT_EQ(before.companies().size(), 1);

  // A new run: another store and router over the same signed-in account.
  MockDbService restarted{signIn, cloud, preferences};
  AppStartupState again{&signIn, &restarted};
  again.start();
  settle();
  ASSERT_EQ(again.phase(), Phase::notRestored);
  CompanySelectionState after(context, auth, restarted, again.routedEmail());
  await(after._loadCompanies());
  ASSERT_EQ(after.companies().size(), 1);
  EXPECT_EQ(after.companies()[0].name(), QStringLiteral("Acme"));
}

TEST(RouterWithoutBackend, SaysItIsUnavailableInsteadOfWaiting) {
  test::ensureApplication();
  AppStartupState router(nullptr, nullptr);
  router.start();
  QCoreApplication::processEvents();
  EXPECT_EQ(router.phase(), Phase::unavailable);
}

}  // namespace
}  // namespace venquil
