// The main shell's state on a recording context: which area is selected,
// the pushed pages and the rebuild after them, and the log-out's order and
// failures. No window needed.
#include <gtest/gtest.h>

#include "app/main_shell_state.h"
#include "services/mock_db_service.h"
#include "support/async.h"
#include "support/gated_context.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"

namespace venquil {
namespace {

using test::await;
using Kind = test::RecordingContext::Kind;

// A settings file that can be read but not changed.
class ReadOnlyPreferences : public test::MemoryPreferences {
 public:
  // Only removal is overridden, so the log-out test fails at the step that clears the saved
  // session, and everything else works as in MemoryPreferences.
  QCoro::Task<> remove(QString) override {
    throw backend::BackendError(backend::codes::kReadOnly, QStringLiteral("The settings file is read-only."));
    // Not reached, but it makes the function a coroutine: the error is kept in the returned task
    // and rethrown to whoever awaits it, not thrown out of the plain call.
    co_return;
  }
};

class MainShellStateTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  // Every test starts signed in as Ann, with her staff record in the store and three saved session
  // keys. The log-out tests need all three kinds of state present to show which of them went away.
  void SetUp() override {
    signIn.setUser(backend::User(QStringLiteral("u1"), QStringLiteral("ann@example.com")));
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    store.setCurrentStaff(Staff(Staff::Fields{.id = QStringLiteral("s1"), .name = QStringLiteral("Ann Lee")}));
    // Written straight into the fake's map, so the keys are there without the store having saved
    // them.
    for (const QString& key : {prefs_keys::kUserEmail, prefs_keys::kCompanyId, prefs_keys::kStaffId})
      preferences.values.insert(key, QStringLiteral("saved"));
  }

  // Each call wraps the same signIn fake, so a sign-out made through a state's own copy shows up
  // in signIn.currentUser().
  AuthService auth() { return AuthService(signIn, nullptr); }

  // A pushed page counts as open until closePage() is called, which lets a test look at the state
  // while its task is still waiting.
  test::GatedContext context;
  const LogCapture quiet;
};

TEST_F(MainShellStateTest, TheSelectionStartsAtInvoicesAndTakesOnlyTheFiveAreas) {
  MainShellState state(context, auth(), store);
  QList<int> changes;
  QObject::connect(&state, &MainShellState::selectedIndexChanged, [&](int index) { changes << index; });
  EXPECT_EQ(state.selectedIndex(), 0);
  // From 0: 4 is taken, 5 and -1 are outside 0 to 4, the second 4 changes nothing, and 2 is taken.
  // Two signals come out of five calls.
  for (int index : {4, 5, -1, 4, 2})
    state.select(index);
  EXPECT_EQ(state.selectedIndex(), 2);
  EXPECT_EQ(changes, (QList<int>{4, 2})) << "out of range and unchanged choices are ignored";
}

TEST_F(MainShellStateTest, ProfileAndCompanySettingsPushTheirPageAndKeepTheSelection) {
  struct Case {
    const char* name;
    // A pointer to the member coroutine, so both account pages run through the same steps below.
    QCoro::Task<> (MainShellState::*open)();
    bool (*isRoute)(const Route&);
  };
  const Case cases[] = {
      {"profile", &MainShellState::onProfile,
       [](const Route& r) { return std::holds_alternative<routes::ProfileSettings>(r); }},
      {"company", &MainShellState::onCompanySettings,
       [](const Route& r) { return std::holds_alternative<routes::CompanySettings>(r); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The context belongs to the fixture and both cases share it. Without this the second case
    // would count the first one's push as well.
    context.navigations.clear();
    MainShellState state(context, auth(), store);
    state.select(3);
    // The task runs at once up to its first real wait, so the push is already recorded when the
    // call returns.
    QCoro::Task<> running = (state.*c.open)();
    ASSERT_EQ(context.navigations.size(), 1U);
    EXPECT_EQ(context.navigations[0].kind, Kind::push);
    EXPECT_TRUE(c.isRoute(context.navigations[0].route));

    // The page must close before the await, or the task would wait for a page that nobody closes.
    context.closePage();
    await(std::move(running));
    EXPECT_EQ(state.selectedIndex(), 3) << "the selection survives the pushed page";
  }
}

TEST_F(MainShellStateTest, APageThatClosesAfterTheShellWentAwayChangesNothing) {
  auto state = std::make_unique<MainShellState>(context, auth(), store);
  QCoro::Task<> running = state->onCompanySettings();
  // The state dies while its coroutine is suspended on the open page. When the page closes the
  // coroutine resumes without its object, so it has to notice that before it touches a member or
  // rebuilds anything.
  state.reset();
  context.closePage();
  await(std::move(running));
  EXPECT_EQ(context.navigations.size(), 1U);
}

TEST_F(MainShellStateTest, LogOutClearsTheSessionThenSignsOutThenStartsAgainFromTheRouter) {
  MainShellState state(context, auth(), store);
  // Empty means the signal did not come at all. Comparing with optional(false) below therefore
  // checks both that the sign-out was announced and that the staff key was gone by then.
  std::optional<bool> sessionSavedAtSignOut;
  QObject::connect(&signIn, &backend::SignInService::signInStateChanged,
                   [&] { sessionSavedAtSignOut = preferences.values.contains(prefs_keys::kStaffId); });

  await(state.onLogout());
  // The sign-in change is delivered from the event loop, so the loop has to turn before the
  // results are read.
  QCoreApplication::processEvents();

  EXPECT_TRUE(preferences.values.isEmpty());
  EXPECT_FALSE(store.currentStaff().has_value());
  EXPECT_FALSE(store.currentUserEmail().has_value());
  EXPECT_FALSE(signIn.currentUser().has_value());
  EXPECT_EQ(sessionSavedAtSignOut, std::optional<bool>(false)) << "the session is cleared before the sign-out";
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_EQ(context.navigations[0].kind, Kind::replaceAll);
  EXPECT_TRUE(std::holds_alternative<routes::AppStartup>(context.navigations[0].route));
  EXPECT_TRUE(context.notices.empty());
}

// The sign-out may finish inside the call that starts it; the router still
// hears of it only from the event loop, after the shell has moved on.
TEST_F(MainShellStateTest, TheRouterHearsOfTheSignOutOnlyAfterTheLogOutReturned) {
  auto state = std::make_unique<MainShellState>(context, auth(), store);
  bool returned = false;
  int heard = 0;
  QObject::connect(&signIn, &backend::SignInService::signInStateChanged, [&](const std::optional<backend::User>& user) {
    // SetUp changed the user before this connection was made, but its signal may still be waiting
    // in the event loop and arrive here with a user.
    if (user) return;  // the set-up's sign-in
    ++heard;
    EXPECT_TRUE(returned) << "delivered inside the log-out";
    // Stands in for a router that takes the shell down on hearing of the sign-out. If the signal
    // came inside onLogout(), this would destroy the state under its own running call.
    state.reset();
  });
  QCoro::Task<> running = state->onLogout();
  // Set between the call and the await: a signal sent from within onLogout() would still find
  // false here and fail the check in the handler.
  returned = true;
  await(std::move(running));
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(signIn.currentUser().has_value());
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_EQ(context.navigations[0].kind, Kind::replaceAll);
}

TEST_F(MainShellStateTest, ASessionThatCannotBeClearedStopsTheLogOutAndTheMenuSaysWhy) {
  ReadOnlyPreferences readOnly;
  // A second store on the same sign-in and cloud fakes. Only its preferences differ, so the
  // failure can come from nothing but the clearing of the session.
  MockDbService stuck(signIn, cloud, readOnly);
  const Staff ann(Staff::Fields{.id = QStringLiteral("s1"), .name = QStringLiteral("Ann Lee")});
  stuck.setCurrentStaff(ann);
  MainShellState state(context, auth(), stuck);

  // The error has to leave the task before the sign-out step. The checks after it show that the
  // user, the staff member and the current page all stayed as they were.
  EXPECT_THROW(await(state.onLogout()), backend::BackendError);
  EXPECT_TRUE(signIn.currentUser().has_value()) << "still signed in";
  EXPECT_EQ(stuck.currentStaff(), std::optional<Staff>(ann)) << "the shell keeps showing the same person";
  EXPECT_TRUE(context.navigations.empty());

  // The menu's entry does not wait: the failure comes as a notice.
  state.logOut();
  // Nothing on this path really waits, so the notice is there as soon as logOut() returns. Its
  // text is a fixed lead followed by the error's own message.
  ASSERT_EQ(context.notices.size(), 1U);
  EXPECT_EQ(context.notices[0].message, QStringLiteral("Could not log out: The settings file is read-only."));
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_TRUE(signIn.currentUser().has_value());
}

}  // namespace
}  // namespace venquil
