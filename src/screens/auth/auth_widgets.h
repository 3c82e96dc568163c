#pragma once
// Parts the login and sign-up screens share.
#include <QWidget>

namespace venquil::ui {
class Button;
class ScrollColumn;
class TextField;
}  // namespace venquil::ui

namespace venquil::auth_widgets {

// The application's logo, `height` logical pixels high, sharp on any screen.
QWidget* logo(int height);
// The logo, `height` high, a bold title and a grey line under it, centred in `body`.
void addHeading(ui::ScrollColumn* body, int logoHeight, const QString& title, const QString& subtitle);
// A line of text followed by a text button, centred: "Don't have an account? Sign Up".
QWidget* promptRow(const QString& text, ui::Button* button);
// The full-width outlined button with the Google "G" that starts a Google sign-in.
ui::Button* googleButton(const QString& text);
// A field for an e-mail address with a mail icon.
ui::TextField* emailField();
// A field for a password with a lock icon, its text hidden.
ui::TextField* passwordField(const QString& label);

}  // namespace venquil::auth_widgets
