/*
 * Builds a complete page in its constructor: a title bar with a back button above one centred,
 * wrapped line of text. The page keeps no state beyond its title and the button, and leaves
 * closing to the screen context.
 */
#include "app/placeholder_page.h"

#include <QVBoxLayout>

#include "ui/buttons.h"
#include "ui/label.h"
#include "ui/scaffold.h"

namespace venquil {

PushedPlaceholderPage::PushedPlaceholderPage(const QString& title, const QString& text, ScreenContext& context,
                                             QWidget* parent)
    : QWidget(parent), title_(title) {
  auto* scaffold = new ui::Scaffold;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold);
  auto* bar = new ui::TitleBar(title);
  bar->setStyle(ui::TitleBarStyle::elevated);
  bar->setBackButton(true);
  back_ = bar->backButton();
  // The context is captured by reference, so it must outlive the page.
  connect(bar, &ui::TitleBar::backClicked, this, [&context] { context.pop(); });
  scaffold->setTitleBar(bar);
  auto* body = new ui::ScrollColumn(480, 24);
  body->setVerticallyCentered(true);
  auto* label = new ui::Label(text, &ui::Typography::bodyLarge, &ui::ColorScheme::onSurfaceVariant);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  body->addWidget(label);
  scaffold->setBody(body);
}

}  // namespace venquil
