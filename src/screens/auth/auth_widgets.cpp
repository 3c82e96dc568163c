/*
 * Builds the pieces that the login and sign-up pages put in their columns. Widgets are created
 * without a parent and get one when they are added to a layout, here for the heading and by the
 * caller for the rest. No signal is connected here: whoever asks for a button or field wires it
 * up.
 */
#include "screens/auth/auth_widgets.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/buttons.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"
#include "widgets/logo.h"

namespace venquil::auth_widgets {

QWidget* logo(int height) { return new Logo(height); }

ui::Button* googleButton(const QString& text) {
  auto* button = new ui::Button(text, ui::ButtonKind::outlined);
  button->setLeadingIcon(ui::Icon::googleG);
  button->setFullWidth(true);
  return button;
}

void addHeading(ui::ScrollColumn* body, int logoHeight, const QString& title, const QString& subtitle) {
  body->addWidget(logo(logoHeight), 0, Qt::AlignHCenter);
  body->addSpacing(8);
  auto* heading = new ui::Label(title, ui::text::pageHeading);
  heading->setAlignment(Qt::AlignHCenter);
  body->addWidget(heading);
  auto* line = new ui::Label(subtitle, ui::text::pageLead);
  line->setAlignment(Qt::AlignHCenter);
  // Lets a long subtitle break onto another line instead of asking for more width than the column
  // has.
  line->setWordWrap(true);
  body->addWidget(line);
  body->addSpacing(16);
}

QWidget* promptRow(const QString& text, ui::Button* button) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // With no spacing, the gap before the button is the blank that ends the text, as in "Don't have
  // an account? ".
  layout->setSpacing(0);
  layout->addStretch(1);
  layout->addWidget(new ui::Label(text, ui::text::mutedLine));
  layout->addWidget(button);
  layout->addStretch(1);
  return row;
}

ui::TextField* emailField() {
  auto* field = new ui::TextField(QStringLiteral("Email Address"));
  field->setLeadingIcon(ui::Icon::mail);
  field->setInputKind(ui::InputKind::email);
  return field;
}

ui::TextField* passwordField(const QString& label) {
  auto* field = new ui::TextField(label);
  field->setLeadingIcon(ui::Icon::lock);
  field->setObscured(true);
  return field;
}

}  // namespace venquil::auth_widgets
