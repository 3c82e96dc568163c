// The login view's binding to its state: keys, the busy rule on the buttons.
#include <gtest/gtest.h>

#include <QTest>

#include "screens/auth/login_screen.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "ui/buttons.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

class LoginView : public ::testing::Test, public test::StoreOverFakes<> {};

TEST_F(LoginView, EnterInThePasswordLogsInAndBusyDisablesOnlyTheSignInButtons) {
  test::RecordingContext context;
  LoginScreen screen(context, AuthService(signIn, nullptr), store);
  screen.resize(800, 800);
  screen.show();

  signIn.hold = true;
  QTest::keyClicks(screen.emailField()->editor(), QStringLiteral(" Ann@Example.com"));
  QTest::keyClicks(screen.passwordField()->editor(), QStringLiteral("pw"));
  QTest::keyClick(screen.passwordField()->editor(), Qt::Key_Return);
  EXPECT_EQ(signIn.calls, QStringList{QStringLiteral("signIn ann@example.com|pw")});

  EXPECT_TRUE(screen.loginButton()->isBusy());
  EXPECT_FALSE(screen.loginButton()->isEnabled());
  EXPECT_FALSE(screen.guestButton()->isEnabled());
  EXPECT_FALSE(screen.googleButton()->isEnabled());
  EXPECT_TRUE(screen.forgotButton()->isEnabled());
  EXPECT_TRUE(screen.signupButton()->isEnabled());
  // A second Enter while the first call runs starts nothing.
  QTest::keyClick(screen.passwordField()->editor(), Qt::Key_Return);
  EXPECT_EQ(signIn.calls.size(), 1);

  signIn.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.loginButton()->isEnabled(); }, 5000));
  EXPECT_FALSE(screen.loginButton()->isBusy());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Login failed. Check your email and password.")});

  // The eye shows the password and hides it again.
  EXPECT_TRUE(screen.passwordField()->isObscured());
  screen.state()->setHidePassword(false);
  EXPECT_FALSE(screen.passwordField()->isObscured());
}

}  // namespace
}  // namespace venquil
