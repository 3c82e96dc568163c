/*
 * Lays out the login page and wires its controls to a LoginScreenState, which does the work. The
 * e-mail and password fields are bound to the state's text controllers, so the state reads the
 * text from there and the slots pass no values. Buttons start the state's coroutines through
 * `launch`, and the busy flag comes back through busyChanged to showBusy.
 */
#include "screens/auth/login_screen.h"

#include <QHBoxLayout>

#include "screens/auth/auth_widgets.h"
#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"

namespace venquil {

// The state is a child of the screen and is made before the body runs, since the bindings and
// connections below use it. `auth` is moved into it and must not be read afterwards.
LoginScreen::LoginScreen(ScreenContext& context, AuthService auth, MockDbService& store, QWidget* parent)
    : QWidget(parent), state_(new LoginScreenState(context, std::move(auth), store, this)) {
  auto* scaffold = pageScaffold(this);

  auto* bar = new ui::TitleBar;
  bar->setStyle(ui::TitleBarStyle::flat);
  themeMenu_ = new ui::MenuButton(ui::Icon::brightness, QStringLiteral("Change Theme"));
  themeMenu_->menu()->addItem(QStringLiteral("Light Theme"), QStringLiteral("light"));
  themeMenu_->menu()->addItem(QStringLiteral("Dark Theme"), QStringLiteral("dark"));
  themeMenu_->menu()->addItem(QStringLiteral("System Default"), QStringLiteral("system"));
  // The value is the second text given to addItem above, so the two lists must stay in step: an
  // item whose value is not tested here would change nothing.
  connect(themeMenu_, &ui::MenuButton::triggered, this, [](const QString& value) {
    if (value == u"light") LoginScreenState::setThemeMode(ui::ThemeMode::light);
    if (value == u"dark") LoginScreenState::setThemeMode(ui::ThemeMode::dark);
    if (value == u"system") LoginScreenState::setThemeMode(ui::ThemeMode::system);
  });
  bar->addAction(themeMenu_);
  scaffold->setTitleBar(bar);

  auto* body = new ui::ScrollColumn(400, 24);
  body->setVerticallyCentered(true);
  scaffold->setBody(body);

  auth_widgets::addHeading(body, 100, QStringLiteral("Welcome Back"), QStringLiteral("Login to access your accounts."));

  email_ = auth_widgets::emailField();
  email_->bind(state_->email());
  body->addWidget(email_);

  password_ = auth_widgets::passwordField(QStringLiteral("Password"));
  password_->setObscureToggle(true);
  password_->bind(state_->password());
  body->addWidget(password_);
  // These two connections keep the eye in the field and the state's flag equal in both directions.
  // The round ends because setHidePassword returns early when the value has not changed.
  connect(password_, &ui::TextField::obscuredChanged, state_, &LoginScreenState::setHidePassword);
  connect(state_, &LoginScreenState::hidePasswordChanged, password_, &ui::TextField::setObscured);
  connect(password_, &ui::TextField::submitted, state_, [this] {
    // Enter does not pass through the Login button, so disabling that button would not stop a
    // second sign-in; the busy flag is checked here instead.
    if (!state_->isBusy()) state_->launch(&LoginScreenState::_login);
  });
  connect(email_, &ui::TextField::submitted, password_, [this] { password_->editor()->setFocus(); });

  forgot_ = new ui::Button(QStringLiteral("Forgot Password?"), ui::ButtonKind::text);
  connect(forgot_, &QAbstractButton::clicked, state_, [this] { state_->launch(&LoginScreenState::_resetPassword); });
  body->addWidget(forgot_, 0, Qt::AlignRight);

  login_ = new ui::Button(QStringLiteral("Login"), ui::ButtonKind::filled);
  login_->setFullWidth(true);
  connect(login_, &QAbstractButton::clicked, state_, [this] { state_->launch(&LoginScreenState::_login); });
  body->addWidget(login_);

  guest_ = new ui::Button(QStringLiteral("Explore as Guest / Demo Mode"), ui::ButtonKind::text);
  guest_->setFullWidth(true);
  connect(guest_, &QAbstractButton::clicked, state_, [this] { state_->launch(&LoginScreenState::_enterAsGuest); });
  body->addWidget(guest_);

  body->addWidget(new ui::Divider(QStringLiteral("OR")));

  google_ = auth_widgets::googleButton(QStringLiteral("Sign in with Google"));
  connect(google_, &QAbstractButton::clicked, state_, [this] { state_->launch(&LoginScreenState::_loginWithGoogle); });
  body->addWidget(google_);

  signup_ = new ui::Button(QStringLiteral("Sign Up"), ui::ButtonKind::text);
  // Called directly rather than launched, because _openSignup returns nothing to await.
  connect(signup_, &QAbstractButton::clicked, state_, [this] { state_->_openSignup(); });
  body->addWidget(auth_widgets::promptRow(QStringLiteral("Don't have an account? "), signup_));

  connect(state_, &LoginScreenState::busyChanged, this, &LoginScreen::showBusy);
  // Focus given to the screen as a whole lands in the e-mail field.
  setFocusProxy(email_);
}

// Locks the three ways into the application while the state is busy. The busy mark appears on
// Login even when the flag was set by a Google sign-in or a password reset.
void LoginScreen::showBusy(bool busy) {
  login_->setBusy(busy);
  login_->setEnabled(!busy);
  guest_->setEnabled(!busy);
  google_->setEnabled(!busy);
}

}  // namespace venquil
