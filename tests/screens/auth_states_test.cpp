// The login and sign-up screens' rules, on their states with a recording
// context: no window needed.
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "core/log.h"
#include "screens/auth/login_screen_state.h"
#include "screens/auth/signup_screen_state.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"

namespace venquil {
namespace {

using test::await;
using Kind = test::RecordingContext::Kind;

// Already trimmed and in lower case, so it can stand both as typed input and as the address
// expected in the store.
const QString kAnn = QStringLiteral("ann@example.com");

// Runs the real screen states over scripted services: a test sets the answer or refusal on signIn
// and google, awaits one action of a state, then reads the recorded calls, notices, navigations
// and the store. Nothing is reset within a test, so loops over cases clear the records they
// compare.
class AuthStatesTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {}

  // Every state gets its own AuthService, but all of them share the fixture's signIn and google,
  // so a script set at any time before the call takes effect.
  AuthService auth() { return AuthService(signIn, &google); }

  // The route of the only navigation, or fails.
  template <typename R>
  R onlyRoute(Kind kind) {
    EXPECT_EQ(context.navigations.size(), 1U);
    // EXPECT only records a failure and goes on, and ASSERT cannot be used in a function that
    // returns a value; this return keeps the index below within range.
    if (context.navigations.size() != 1U) return R{};
    EXPECT_EQ(context.navigations[0].kind, kind);
    // get_if gives null when the navigation holds another route type; the test then fails and gets
    // a default route instead of dereferencing null.
    const R* route = std::get_if<R>(&context.navigations[0].route);
    EXPECT_NE(route, nullptr);
    return route ? *route : R{};
  }

  test::ScriptedGoogle google;
  // What the sign-in operations logged: the log without the store's lines.
  [[nodiscard]] QStringList printed() const {
    QStringList lines = log.lines();
    // Only this local list is thinned; the captured log keeps its lines.
    lines.removeIf([](const QString& line) { return line.startsWith(u"[MockDbService] "); });
    return lines;
  }

  test::RecordingContext context;
  LogCapture log;
};

// ---- login ----

TEST_F(AuthStatesTest, LoginTrimsAndLowerCasesTheAddressAndPassesThePasswordExactly) {
  struct Case {
    const char* email;
    const char* password;
    const char* call;  // empty: nothing is called and the form is refused
  };
  // The address is trimmed and lower-cased, the password is not: " pass word " keeps both outer
  // spaces. An address of spaces alone counts as empty, while a one-letter password goes through.
  const Case cases[] = {
      {"  Ann@Example.COM ", " pass word ", "signIn ann@example.com| pass word "},
      {"ann@example.com", "x", "signIn ann@example.com|x"},
      {"   ", "secret", ""},
      {"ann@example.com", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    // The fakes outlive each round while the state is new, so the records of the previous case
    // must go first.
    signIn.calls.clear();
    context.notices.clear();
    LoginScreenState state(context, auth(), store);
    state.email()->setText(QString::fromUtf8(c.email));
    state.password()->setText(QString::fromUtf8(c.password));
    await(state._login());
    if (*c.call == 0) {
      EXPECT_TRUE(signIn.calls.isEmpty());
      EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Please fill in all fields")});
    } else {
      EXPECT_EQ(signIn.calls, QStringList{QString::fromUtf8(c.call)});
      // No answer is scripted in this test, so even a form that is accepted ends in the failure
      // notice.
      EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Login failed. Check your email and password.")});
    }
    EXPECT_FALSE(state.isBusy());
  }
}

TEST_F(AuthStatesTest, LoginSetsTheAccountsAddressOrTheTypedOne) {
  LoginScreenState state(context, auth(), store);
  state.email()->setText(QStringLiteral(" Typed@Example.com"));
  state.password()->setText(QStringLiteral("pw"));

  // The account's own address wins over the typed one, and is stored in lower case.
  signIn.answer = backend::User(QStringLiteral("u1"), QStringLiteral("Ann@Example.com"));
  await(state._login());
  EXPECT_EQ(store.currentUserEmail(), kAnn);

  // An account without an address falls back on the typed one, trimmed and lower-cased.
  signIn.answer = backend::User(QStringLiteral("u2"), std::nullopt);
  await(state._login());
  EXPECT_EQ(store.currentUserEmail(), QStringLiteral("typed@example.com"));
  // The router moves on; the login screen itself shows and opens nothing.
  EXPECT_TRUE(context.notices.empty());
  EXPECT_TRUE(context.navigations.empty());
}

TEST_F(AuthStatesTest, LoginIsBusyWhileTheCallRunsAndDoesNothingWhenTheScreenWentAway) {
  // While hold is set the service keeps its answer back until release(), which lets the test look
  // at the state in mid-call.
  signIn.hold = true;
  signIn.answer = backend::User(QStringLiteral("u1"), kAnn);
  auto state = std::make_unique<LoginScreenState>(context, auth(), store);
  QList<bool> busy;
  QObject::connect(state.get(), &LoginScreenState::busyChanged, [&busy](bool b) { busy << b; });
  state->email()->setText(kAnn);
  state->password()->setText(QStringLiteral("pw"));

  // A QCoro task starts running at once and comes back at its first real wait, so the busy flag
  // can be checked before anything is awaited.
  QCoro::Task<> running = state->_login();
  EXPECT_TRUE(state->isBusy());
  signIn.release();
  await(std::move(running));
  EXPECT_EQ(busy, (QList<bool>{true, false}));

  // Now the screen goes before the answer comes.
  signIn.answer.reset();
  // A marker address: if the orphaned login wrote to the store, it would be overwritten. With the
  // answer taken away, a login that carried on would also show the failure notice.
  store.setCurrentUserEmail(QStringLiteral("before@example.com"));
  QCoro::Task<> orphan = state->_login();
  // The state is destroyed while its coroutine still waits for the service; the release afterwards
  // resumes it without its screen.
  state.reset();
  signIn.release();
  await(std::move(orphan));
  EXPECT_TRUE(context.notices.empty());
  EXPECT_EQ(store.currentUserEmail(), QStringLiteral("before@example.com"));
}

TEST_F(AuthStatesTest, PasswordResetChecksTheFieldAsTypedAndSendsItTrimmed) {
  struct Case {
    const char* email;
    bool refuse;
    const char* call;
    const char* notice;
  };
  // Only a field that is empty as typed is stopped here. Three spaces pass that check and are sent
  // trimmed, as "reset |". Unlike login, the reset keeps the capitals of the address.
  const Case cases[] = {
      {"", false, "", "Please enter your email address first"},
      {"   ", true, "reset |", "Failed to send reset link. Please check the email address."},
      {" Ann@Example.com ", false, "reset Ann@Example.com|", "Password reset link sent! Check your email."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    signIn.calls.clear();
    signIn.refuseReset = c.refuse;
    context.notices.clear();
    log.clear();
    LoginScreenState state(context, auth(), store);
    state.email()->setText(QString::fromUtf8(c.email));
    await(state._resetPassword());
    // The empty list has to be spelled out: a list made from an empty string would hold one
    // element and not match a record without calls.
    EXPECT_EQ(signIn.calls, *c.call ? QStringList{QString::fromUtf8(c.call)} : QStringList{});
    EXPECT_EQ(context.noticeTexts(), QStringList{QString::fromUtf8(c.notice)});
    // Only the refused request leaves a line in the log; the empty field and the sent link leave
    // none.
    EXPECT_EQ(printed().size(), c.refuse ? 1 : 0);
    EXPECT_FALSE(state.isBusy());
  }
}

TEST_F(AuthStatesTest, GoogleSignInCancelledOrWithoutAnAddress) {
  LoginScreenState state(context, auth(), store);
  // No tokens are scripted yet, which stands for a cancelled choice: the sign-in service is not
  // reached at all.
  await(state._loginWithGoogle());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Google Sign-In failed or was cancelled.")});
  EXPECT_TRUE(printed().isEmpty()) << "a cancelled choice prints nothing";
  EXPECT_TRUE(signIn.calls.isEmpty());

  context.notices.clear();
  google.tokens = backend::google::GoogleTokens{.accessToken = QStringLiteral("at"), .idToken = QStringLiteral("it")};
  signIn.answer = backend::User(QStringLiteral("g1"), std::nullopt);
  await(state._loginWithGoogle());
  // The access token is what the service receives, not the ID token.
  EXPECT_EQ(signIn.calls, QStringList{QStringLiteral("google at")});
  // Neither the account nor the form offers an address here, so a fixed name takes its place in
  // the store.
  EXPECT_EQ(store.currentUserEmail(), QStringLiteral("google_user"));
  EXPECT_TRUE(context.notices.empty());
}

TEST_F(AuthStatesTest, GuestEntryOpensTheCompaniesOfTheGuestAndSavesTheSession) {
  LoginScreenState state(context, auth(), store);
  await(state._enterAsGuest());
  const auto route = onlyRoute<routes::CompanySelection>(Kind::pushReplacement);
  EXPECT_EQ(route.userEmail, QStringLiteral("Guest@venquil.local"));
  // The route carries the address with its capital letter; the saved one is compared in lower
  // case, so its spelling does not matter here.
  EXPECT_EQ(preferences.values.value(prefs_keys::kUserEmail).toLower(), kGuestEmail.toString());
  EXPECT_FALSE(state.isBusy());
  EXPECT_TRUE(context.notices.empty());
  EXPECT_TRUE(signIn.calls.isEmpty());
}

TEST_F(AuthStatesTest, GuestEntryThatCannotSaveTheSessionSaysSoAndStays) {
  // Makes the fake fail when this key is written, so the session cannot be saved; the guest must
  // then stay on the login screen with the reason in an error notice.
  preferences.failOn = prefs_keys::kUserEmail;
  LoginScreenState state(context, auth(), store);
  await(state._enterAsGuest());
  EXPECT_TRUE(context.navigations.empty());
  ASSERT_EQ(context.notices.size(), 1U);
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_TRUE(context.notices[0].message.contains(u"The disk is full.")) << context.notices[0].message.toStdString();
}

TEST_F(AuthStatesTest, GuestEntryOverADamagedBackupEntersAndSaysWhereItsTextWasKept) {
  QTemporaryDir folder;
  store.setDamagedBackupFolder(folder.path());
  // The text is valid JSON and its company is readable, but the staff list holds a number where a
  // profile belongs, so the backup can be read only in part.
  preferences.values[prefs_keys::kGuestBackup] =
      QStringLiteral(R"({"companies":[{"id":"c1","name":"Kept"}],"staff":[7]})");
  LoginScreenState state(context, auth(), store);
  await(state._enterAsGuest());
  // Called for its checks alone: the damage is reported, yet the guest still enters.
  onlyRoute<routes::CompanySelection>(Kind::pushReplacement);
  ASSERT_EQ(context.notices.size(), 1U);
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  // Must stop the test when there is no copy, because the last check dereferences it.
  ASSERT_TRUE(store.damagedGuestBackupCopy().has_value());
  EXPECT_TRUE(context.notices[0].message.startsWith(u"The local workspace could not be read fully."))
      << context.notices[0].message.toStdString();
  EXPECT_TRUE(context.notices[0].message.endsWith(QDir::toNativeSeparators(*store.damagedGuestBackupCopy())));
}

TEST_F(AuthStatesTest, ThemeMenuSetsTheProcessWideMode) {
  LoginScreenState::setThemeMode(ui::ThemeMode::dark);
  EXPECT_EQ(ui::themeNotifier().mode(), ui::ThemeMode::dark);
  // The mode belongs to the process and outlives this test, so the closing call also leaves system
  // mode for the tests that run later.
  LoginScreenState::setThemeMode(ui::ThemeMode::system);
  EXPECT_EQ(ui::themeNotifier().mode(), ui::ThemeMode::system);
}

// ---- sign-up ----

TEST_F(AuthStatesTest, SignupRegistersTheTrimmedLowerCasedAddressAndReturnsToTheRouter) {
  SignupScreenState state(context, auth(), store);
  state.email()->setText(QStringLiteral(" New@Example.com "));
  state.password()->setText(QStringLiteral(" pw "));
  state.confirmPassword()->setText(QStringLiteral(" pw "));
  // The service answers in another spelling; the store must still end up with the lower-case
  // address.
  signIn.answer = backend::User(QStringLiteral("u9"), QStringLiteral("NEW@example.com"));
  await(state._signup());
  EXPECT_EQ(signIn.calls, QStringList{QStringLiteral("register new@example.com| pw ")});
  // Back to the router, which routes the new account.
  ASSERT_EQ(context.navigations.size(), 1U);
  // Sign-up closes itself with a pop, whereas a login leaves the navigation alone.
  EXPECT_EQ(context.navigations[0].kind, Kind::pop);
  EXPECT_EQ(store.currentUserEmail(), QStringLiteral("new@example.com"));
  EXPECT_FALSE(state.isBusy());
}

TEST_F(AuthStatesTest, SignupPassesEmptyFieldsOnAndReportsARefusal) {
  signIn.refusal = backend::BackendError(backend::codes::kEmailAlreadyInUse, QStringLiteral("Taken."));
  SignupScreenState state(context, auth(), store);
  // Sign-up has no check for empty fields: two empty passwords are equal, so the call goes out as
  // "register |", where login would have refused the form.
  await(state._signup());
  EXPECT_EQ(signIn.calls, QStringList{QStringLiteral("register |")});
  // The service's own text, "Taken.", does not appear: for a taken address the fixed sentence is
  // used.
  EXPECT_EQ(context.noticeTexts(),
            QStringList{QStringLiteral("Registration failed. This email may already be registered.")});
  EXPECT_TRUE(context.navigations.empty());
}

// A refusal is told as it is; only a taken address (or one nobody explains)
// keeps the guess that the address is registered.
TEST_F(AuthStatesTest, SignupTellsTheServicesReasonForARefusal) {
  struct Case {
    QStringView code;
    const char* text;
    const char* notice;
  };
  // The first three reasons are appended to "Registration failed." word for word. The taken
  // address gets the fixed sentence despite its text, and the last case gets it because its text
  // is empty.
  const Case cases[] = {
      {backend::codes::kWeakPassword, "The password must have at least 6 characters.",
       "Registration failed. The password must have at least 6 characters."},
      {backend::codes::kInvalidEmail, "The e-mail address is not valid.",
       "Registration failed. The e-mail address is not valid."},
      {backend::codes::kUnavailable, "Could not reach the sign-in service.",
       "Registration failed. Could not reach the sign-in service."},
      {backend::codes::kEmailAlreadyInUse, "An account already exists for this e-mail address.",
       "Registration failed. This email may already be registered."},
      {backend::codes::kInternal, "", "Registration failed. This email may already be registered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    context.notices.clear();
    signIn.refusal = backend::BackendError(c.code, QString::fromUtf8(c.text));
    SignupScreenState state(context, auth(), store);
    state.email()->setText(kAnn);
    state.password()->setText(QStringLiteral("12345"));
    // Both passwords must match, or the form would be refused before the scripted refusal is
    // reached.
    state.confirmPassword()->setText(QStringLiteral("12345"));
    await(state._signup());
    EXPECT_EQ(context.noticeTexts(), QStringList{QString::fromUtf8(c.notice)});
    EXPECT_TRUE(context.navigations.empty());
    EXPECT_FALSE(state.isBusy());
  }
}

TEST_F(AuthStatesTest, PasswordResetBlamesTheAddressOnlyWhenItIsAtFault) {
  struct Case {
    QStringView code;
    const char* text;
    const char* notice;
  };
  // The first two codes have nothing to do with the address, so the service's text is passed on.
  // For an invalid or unknown address that text is replaced by the request to check the address.
  const Case cases[] = {
      {backend::codes::kOperationNotAllowed,
       "Password reset e-mails cannot be sent: the accounts of this installation are kept on this computer, which "
       "has no mail service.",
       "Failed to send reset link. Password reset e-mails cannot be sent: the accounts of this installation are kept "
       "on this computer, which has no mail service."},
      {backend::codes::kTooManyRequests, "Too many password reset requests. Wait a while and try again.",
       "Failed to send reset link. Too many password reset requests. Wait a while and try again."},
      {backend::codes::kInvalidEmail, "The e-mail address is not valid.",
       "Failed to send reset link. Please check the email address."},
      {backend::codes::kUserNotFound, "There is no account for this e-mail address.",
       "Failed to send reset link. Please check the email address."},
  };
  // Holds for every case; the loop changes only the reason given with the refusal.
  signIn.refuseReset = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    context.notices.clear();
    signIn.refusal = backend::BackendError(c.code, QString::fromUtf8(c.text));
    LoginScreenState state(context, auth(), store);
    state.email()->setText(kAnn);
    await(state._resetPassword());
    EXPECT_EQ(context.noticeTexts(), QStringList{QString::fromUtf8(c.notice)});
    EXPECT_FALSE(state.isBusy());
  }
}

TEST_F(AuthStatesTest, SignupRefusesDifferentPasswordsBeforeRegistering) {
  SignupScreenState state(context, auth(), store);
  state.email()->setText(kAnn);
  state.password()->setText(QStringLiteral("secret1"));
  state.confirmPassword()->setText(QStringLiteral("secret2"));
  await(state._signup());
  // The passwords are compared before the service is called, so no account can be made from a
  // mistyped one.
  EXPECT_TRUE(signIn.calls.isEmpty());
  ASSERT_EQ(context.notices.size(), 1U);
  // Looks for a single word, so the rest of the sentence may be reworded freely.
  EXPECT_TRUE(context.notices[0].message.contains(u"passwords")) << context.notices[0].message.toStdString();
  EXPECT_FALSE(state.isBusy());
}

TEST_F(AuthStatesTest, SignupWithGoogle) {
  SignupScreenState state(context, auth(), store);
  // Without scripted tokens the choice counts as cancelled; the notice says Sign-Up here, not
  // Sign-In as on the login screen.
  await(state._signupWithGoogle());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Google Sign-Up failed or was cancelled.")});
  EXPECT_TRUE(printed().isEmpty());

  context.notices.clear();
  google.tokens = backend::google::GoogleTokens{.accessToken = QStringLiteral("at"), .idToken = QStringLiteral("it")};
  signIn.answer = backend::User(QStringLiteral("g1"), std::nullopt);
  await(state._signupWithGoogle());
  EXPECT_EQ(store.currentUserEmail(), QStringLiteral("google_user"));
  // One navigation over both attempts: the cancelled one has not closed the screen, the successful
  // one has.
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_EQ(context.navigations[0].kind, Kind::pop);
}

TEST_F(AuthStatesTest, SignupScreenGoneBeforeTheAnswerDoesNothing) {
  signIn.hold = true;
  // A successful answer is scripted, so a state that carried on after its destruction would show
  // up as a pop.
  signIn.answer = backend::User(QStringLiteral("u1"), kAnn);
  auto state = std::make_unique<SignupScreenState>(context, auth(), store);
  // The fields can stay empty, because sign-up passes them on and so still reaches the held call.
  QCoro::Task<> running = state->_signup();
  EXPECT_TRUE(state->isBusy());
  state.reset();
  signIn.release();
  await(std::move(running));
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_TRUE(context.notices.empty());
}

// A sign-in can answer inside the call that starts it (the embedded engine's
// check may be done before it is awaited); the router still hears of it only
// from the event loop, when the state has finished with its answer.
TEST_F(AuthStatesTest, TheRouterHearsOfASignInOnlyAfterTheCallReturned) {
  using Start = QCoro::Task<> (*)(CredentialsState&);
  // Each function casts the base reference down without a check. That is valid only because the
  // loop picks the class from the name: a row starting with "login" gets a LoginScreenState, any
  // other a SignupScreenState.
  const std::pair<const char*, Start> cases[] = {
      {"login", [](CredentialsState& s) { return static_cast<LoginScreenState&>(s)._login(); }},
      {"login with Google", [](CredentialsState& s) { return static_cast<LoginScreenState&>(s)._loginWithGoogle(); }},
      {"sign-up", [](CredentialsState& s) { return static_cast<SignupScreenState&>(s)._signup(); }},
      {"sign-up with Google",
       [](CredentialsState& s) { return static_cast<SignupScreenState&>(s)._signupWithGoogle(); }},
  };
  google.tokens = backend::google::GoogleTokens{.accessToken = QStringLiteral("at"), .idToken = QStringLiteral("it")};
  signIn.answer = backend::User(QStringLiteral("u1"), kAnn);
  for (const auto& [name, start] : cases) {
    SCOPED_TRACE(name);
    std::unique_ptr<CredentialsState> state;
    if (std::string_view(name).starts_with("login")) {
      state = std::make_unique<LoginScreenState>(context, auth(), store);
    } else {
      state = std::make_unique<SignupScreenState>(context, auth(), store);
    }
    state->email()->setText(kAnn);
    state->password()->setText(QStringLiteral("pw"));
    // The cast gives null for a login state, which has no such field. Sign-up needs the matching
    // value, or it would stop before the service is called.
    if (auto* signup = qobject_cast<SignupScreenState*>(state.get()))
      signup->confirmPassword()->setText(QStringLiteral("pw"));
    context.navigations.clear();
    bool returned = false;
    int heard = 0;
    // Plays the router, which drops the screen once it hears of the sign-in. Destroying the state
    // is the point: a signal delivered within the call would take the object away while its
    // coroutine is still using it.
    const QMetaObject::Connection router = QObject::connect(&signIn, &backend::SignInService::signInStateChanged, [&] {
      ++heard;
      EXPECT_TRUE(returned) << "delivered inside the sign-in call";
      state.reset();
    });
    QCoro::Task<> running = start(*state);
    // Set only once start has come back, so a handler that runs inside the call still sees false
    // and fails the test.
    returned = true;
    await(std::move(running));
    // Delivers what is still queued in the event loop before the handler is removed and the
    // signals are counted.
    QCoreApplication::processEvents();
    // The handler refers to locals of this round and signIn outlives them, so the connection must
    // end before the next round.
    QObject::disconnect(router);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(state, nullptr);
    EXPECT_TRUE(context.notices.empty());
    EXPECT_EQ(store.currentUserEmail(), kAnn);
  }
}

}  // namespace
}  // namespace venquil
