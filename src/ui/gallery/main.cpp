// The kit gallery as a program: every kit widget, with a switch between the
// light and the dark theme, to try the widgets by hand.
#include <QApplication>

#include "ui/gallery/gallery.h"
#include "ui/kit.h"
#include "ui/scaffold.h"

int main(int argc, char** argv) {
  using namespace venquil::ui;
  QApplication app(argc, argv);
  installKit(app);

  Scaffold window;
  auto* bar = new TitleBar(QStringLiteral("Venquil kit gallery"));
  auto* toggle = bar->addIconAction(Icon::darkMode, QStringLiteral("Switch theme"));
  QObject::connect(toggle, &QAbstractButton::clicked, toggle, [toggle] {
    Theme& theme = Theme::instance();
    theme.setBrightness(theme.isDark() ? Brightness::light : Brightness::dark);
    toggle->setIcon(theme.isDark() ? Icon::lightMode : Icon::darkMode);
  });
  bar->setStyle(TitleBarStyle::elevated);
  window.setTitleBar(bar);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(gallery::makeGalleryPage());
  window.setBody(scroll);
  window.resize(1360, 900);
  window.setWindowTitle(QStringLiteral("Venquil kit gallery"));
  window.show();
  return app.exec();
}
