#pragma once
// The login screen: e-mail and password, Google, the password reset, the
// guest demo and the theme menu. Shown by the start-up router while nobody
// is signed in.
#include <QWidget>

#include "screens/auth/login_screen_state.h"

namespace venquil::ui {
class Button;
class MenuButton;
class TextField;
}  // namespace venquil::ui

namespace venquil {

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  LoginScreen(ScreenContext& context, AuthService auth, MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] LoginScreenState* state() const { return state_; }

  // For tests and the screenshot tool.
  [[nodiscard]] ui::TextField* emailField() const { return email_; }
  [[nodiscard]] ui::TextField* passwordField() const { return password_; }
  [[nodiscard]] ui::Button* loginButton() const { return login_; }
  [[nodiscard]] ui::Button* guestButton() const { return guest_; }
  [[nodiscard]] ui::Button* googleButton() const { return google_; }
  [[nodiscard]] ui::Button* forgotButton() const { return forgot_; }
  [[nodiscard]] ui::Button* signupButton() const { return signup_; }
  [[nodiscard]] ui::MenuButton* themeMenu() const { return themeMenu_; }

 private:
  void showBusy(bool busy);

  LoginScreenState* state_;
  ui::TextField* email_;
  ui::TextField* password_;
  ui::Button* forgot_;
  ui::Button* login_;
  ui::Button* guest_;
  ui::Button* google_;
  ui::Button* signup_;
  ui::MenuButton* themeMenu_;
};

}  // namespace venquil
