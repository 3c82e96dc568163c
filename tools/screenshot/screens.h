#pragma once
// The screens the screenshot tool knows. Each later screen adds one entry to
// screens.cpp: a name (the file name's first part), a window size and a
// function that builds the screen for the current theme.
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace venquil::screenshot {

struct Screen {
  QString name;
  // Height 0: as tall as the screen's content wants at this width.
  QSize size;
  std::function<QWidget*()> make;
  // Runs once the screen is shown and settled, e.g. to open a menu; popups
  // and dialogs it opens are drawn into the picture where they sit.
  std::function<void(QWidget*)> afterShown;
};

QList<Screen> screens();
// The ledger's, listed with the others.
QList<Screen> ledgerScreens();
// The client and product pages, kept apart from the list above.
QList<Screen> recordScreens();

}  // namespace venquil::screenshot
