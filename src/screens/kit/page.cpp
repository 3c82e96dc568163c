/*
 * Lays a scaffold over a whole page and makes the title bar of a pushed one.
 */
#include "screens/kit/page.h"

#include <QVBoxLayout>

#include "ui/scaffold.h"

namespace venquil {

ui::Scaffold* pageScaffold(QWidget* page) {
  auto* scaffold = new ui::Scaffold;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  // The layout makes `page` the scaffold's parent, which then deletes it.
  outer->addWidget(scaffold);
  return scaffold;
}

ui::TitleBar* backTitleBar(const QString& title) {
  auto* bar = new ui::TitleBar(title);
  bar->setStyle(ui::TitleBarStyle::elevated);
  bar->setBackButton(true);
  return bar;
}

}  // namespace venquil
