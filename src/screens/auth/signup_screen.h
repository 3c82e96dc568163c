/*
 * Declares the widget half of sign-up, which holds pointers to its state and controls and leaves
 * every decision to SignupScreenState.
 */
#pragma once
// The sign-up screen, pushed over the login screen: e-mail registration and
// Google, then the company selection.
#include <QWidget>

#include "screens/auth/signup_screen_state.h"

namespace venquil::ui {
// Pointers need no more than these names; code that calls into the widgets must include their own
// ui headers.
class Button;
class TextField;
class TitleBar;
}  // namespace venquil::ui

namespace venquil {

class SignupScreen : public QWidget {
  Q_OBJECT
 public:
  SignupScreen(ScreenContext& context, AuthService auth, MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] SignupScreenState* state() const { return state_; }

  // The accessors lend pointers to widgets living inside this screen; do not delete them or keep
  // them after it closes.
  [[nodiscard]] ui::TitleBar* titleBar() const { return bar_; }
  [[nodiscard]] ui::TextField* emailField() const { return email_; }
  [[nodiscard]] ui::TextField* passwordField() const { return password_; }
  [[nodiscard]] ui::TextField* confirmField() const { return confirm_; }
  [[nodiscard]] ui::Button* createButton() const { return create_; }
  [[nodiscard]] ui::Button* googleButton() const { return google_; }
  [[nodiscard]] ui::Button* loginButton() const { return login_; }

 private:
  void showBusy(bool busy);

  // Made in the constructor as a child of the screen, so it is deleted with it.
  SignupScreenState* state_;
  ui::TitleBar* bar_;
  ui::TextField* email_;
  ui::TextField* password_;
  ui::TextField* confirm_;
  ui::Button* create_;
  ui::Button* google_;
  ui::Button* login_;
};

}  // namespace venquil
