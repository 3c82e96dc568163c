#pragma once
// The screen context of a real window: pages on its Navigator, notices at its
// bottom edge, views made from routes by the application's factory.
#include <QPointer>
#include <functional>

#include "screens/screen_context.h"
#include "ui/navigator.h"

class QDialog;

namespace venquil {

class NavigatorContext : public ScreenContext {
 public:
  // Makes the widget for a page route, or the QDialog for a dialog route.
  using ViewFactory = std::function<QWidget*(const Route&, ScreenContext&)>;

  NavigatorContext(ui::Navigator* navigator, ViewFactory factory);

  using ScreenContext::showNotice;
  void showNotice(ui::Notice notice) override;
  QCoro::Task<QVariant> push(Route route) override;
  void pop(QVariant result = {}) override;
  QCoro::Task<QVariant> pushReplacement(Route route) override;
  QCoro::Task<QVariant> replaceAll(Route route) override;
  QCoro::Task<QVariant> showDialog(Route dialog) override;

 private:
  static QCoro::Task<QVariant> nothing();
  QPointer<ui::Navigator> navigator_;
  ViewFactory factory_;
};

}  // namespace venquil
