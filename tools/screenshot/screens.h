#pragma once
// The screens the screenshot tool knows. Each later screen adds one entry to
// screens.cpp: a name (the file name's first part), a window size and a
// function that builds the screen for the current theme.
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

#include "screens/screen_context.h"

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

// Screens are only looked at here: nothing they ask for goes anywhere.
class StillContext : public ScreenContext {
 public:
  using ScreenContext::showNotice;
  void showNotice(ui::Notice) override {}
  QCoro::Task<QVariant> push(Route) override { return nothing(); }
  void pop(QVariant) override {}
  QCoro::Task<QVariant> pushReplacement(Route) override { return nothing(); }
  QCoro::Task<QVariant> replaceAll(Route) override { return nothing(); }
  QCoro::Task<QVariant> showDialog(Route) override { return nothing(); }

 private:
  static QCoro::Task<QVariant> nothing() { co_return QVariant(); }
};

// Shows a dialog route over `over` as the window does: the kit's dialogs
// inside the window, on a scrim.
void showRouteDialog(QWidget* over, const Route& route, ScreenContext& context);

QList<Screen> screens();
// The ledger's, listed with the others.
QList<Screen> ledgerScreens();
// The client and product pages, kept apart from the list above.
QList<Screen> recordScreens();
// The invoices page and the invoice editor.
QList<Screen> invoiceScreens();
// Staff management and the settings page.
QList<Screen> teamScreens();
// The company and profile settings with their dialogs.
QList<Screen> settingsScreens();

}  // namespace venquil::screenshot
