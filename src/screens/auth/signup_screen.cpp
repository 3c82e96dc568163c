/*
 * Lays out the sign-up page and connects it to a SignupScreenState, which checks the input and
 * registers the account. Three fields write into the state's text controllers, and both "Create
 * Account" and Enter in the last field start _signup, which reads them. The busy flag returns
 * through busyChanged and locks the buttons that would start another registration.
 */
#include "screens/auth/signup_screen.h"

#include <QVBoxLayout>

#include "screens/auth/auth_widgets.h"
#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"

namespace venquil {

SignupScreen::SignupScreen(ScreenContext& context, AuthService auth, MockDbService& store, QWidget* parent)
    : QWidget(parent), state_(new SignupScreenState(context, std::move(auth), store, this)) {
  auto* scaffold = pageScaffold(this);

  bar_ = new ui::TitleBar(QStringLiteral("Create Account"));
  bar_->setStyle(ui::TitleBarStyle::flat);
  bar_->setBackButton(true);
  // The title bar's arrow and the "Login" button at the bottom share this slot, so both leave by
  // popping the page.
  connect(bar_, &ui::TitleBar::backClicked, state_, &SignupScreenState::_backToLogin);
  scaffold->setTitleBar(bar_);

  auto* body = new ui::ScrollColumn(400, 24);
  body->setVerticallyCentered(true);
  scaffold->setBody(body);

  auth_widgets::addHeading(body, 80, QStringLiteral("Create an Account"),
                           QStringLiteral("Start managing your accounts with Venquil."));

  email_ = auth_widgets::emailField();
  email_->bind(state_->email());
  body->addWidget(email_);

  password_ = auth_widgets::passwordField(QStringLiteral("Password"));
  password_->setObscureToggle(true);
  password_->bind(state_->password());
  body->addWidget(password_);

  confirm_ = auth_widgets::passwordField(QStringLiteral("Confirm Password"));
  // This field has no eye of its own; it only follows the state's flag through the connection
  // below.
  confirm_->bind(state_->confirmPassword());
  body->addWidget(confirm_);

  // One flag hides both password fields; the eye sits on the first.
  connect(password_, &ui::TextField::obscuredChanged, state_, &SignupScreenState::setHidePassword);
  // Setting the first field again is harmless when the change came from its own eye: if it reports
  // back, setHidePassword sees an equal value and emits nothing.
  connect(state_, &SignupScreenState::hidePasswordChanged, this, [this](bool hide) {
    password_->setObscured(hide);
    confirm_->setObscured(hide);
  });
  // Enter walks down the form, from e-mail to password to confirmation, and only the last field
  // submits it.
  connect(email_, &ui::TextField::submitted, password_, [this] { password_->editor()->setFocus(); });
  connect(password_, &ui::TextField::submitted, confirm_, [this] { confirm_->editor()->setFocus(); });
  connect(confirm_, &ui::TextField::submitted, state_, [this] {
    // A disabled "Create Account" button does not stop the Enter key, so a registration already
    // running has to be noticed here.
    if (!state_->isBusy()) state_->launch(&SignupScreenState::_signup);
  });

  body->addSpacing(8);
  create_ = new ui::Button(QStringLiteral("Create Account"), ui::ButtonKind::filled);
  create_->setFullWidth(true);
  connect(create_, &QAbstractButton::clicked, state_, [this] { state_->launch(&SignupScreenState::_signup); });
  body->addWidget(create_);

  body->addWidget(new ui::Divider(QStringLiteral("OR")));

  google_ = auth_widgets::googleButton(QStringLiteral("Continue with Google"));
  connect(google_, &QAbstractButton::clicked, state_,
          [this] { state_->launch(&SignupScreenState::_signupWithGoogle); });
  body->addWidget(google_);

  login_ = new ui::Button(QStringLiteral("Login"), ui::ButtonKind::text);
  connect(login_, &QAbstractButton::clicked, state_, &SignupScreenState::_backToLogin);
  body->addWidget(auth_widgets::promptRow(QStringLiteral("Already have an account? "), login_));

  connect(state_, &SignupScreenState::busyChanged, this, &SignupScreen::showBusy);
  setFocusProxy(email_);
}

// Both ways to register are locked together, so one cannot start while the other waits. "Login"
// and the back arrow stay usable.
void SignupScreen::showBusy(bool busy) {
  create_->setBusy(busy);
  create_->setEnabled(!busy);
  google_->setEnabled(!busy);
}

}  // namespace venquil
