// Saves a PNG of each known screen in the light and the dark theme:
//   venquil_screenshot <folder> [screen ...]
// Files are named <screen>-light.png and <screen>-dark.png. It needs a
// window system (scripts/screenshot runs it under Xvfb).
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextStream>
#include <QThread>

#include <cstdio>

#include "core/log.h"
#include "screens.h"
#include "ui/kit.h"
#include "ui/style.h"

namespace {

// Lets layouts settle, dialogs place themselves and short animations end.
void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// The window's background, as a window shows it behind the screen.
class Frame : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), venquil::ui::colors().surface);
  }
};

// The frame with the popup windows and dialogs over it drawn in, as the
// screen shows them: each is a window of its own that grab() leaves out.
QPixmap withPopups(QWidget& frame) {
  QPixmap picture = frame.grab();
  QPainter p(&picture);
  const QPoint origin = frame.mapToGlobal(QPoint(0, 0));
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == &frame || !window->isVisible()) continue;
    if (!(window->windowFlags() & (Qt::Popup | Qt::Dialog))) continue;
    p.drawPixmap(window->mapToGlobal(QPoint(0, 0)) - origin, window->grab());
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace venquil;
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) {
    std::fputs("usage: venquil_screenshot <folder> [screen ...]\n", stderr);
    return 2;
  }
  const QDir folder(args.first());
  if (!QDir().mkpath(folder.absolutePath())) {
    std::fprintf(stderr, "venquil_screenshot: cannot create %s\n", qPrintable(folder.absolutePath()));
    return 1;
  }
  const QStringList wanted = args.mid(1);
  ui::installKit(app);
  // The stores of the scenes log as they load; only the pictures matter here.
  setLogSink([](const QString&) {});
  // The pointer would hover whatever is under it; park it off the pictures.
  QCursor::setPos(QPoint(1919, 1199));

  int failures = 0;
  int saved = 0;
  for (const screenshot::Screen& screen : screenshot::screens() + screenshot::recordScreens()) {
    if (!wanted.isEmpty() && !wanted.contains(screen.name)) continue;
    for (const auto brightness : {ui::Brightness::light, ui::Brightness::dark}) {
      ui::Theme::instance().setBrightness(brightness);
      Frame frame;
      auto* content = screen.make();
      content->setParent(&frame);
      QSize size = screen.size;
      if (size.height() <= 0) {
        const int h = content->hasHeightForWidth() ? content->heightForWidth(size.width()) : -1;
        size.setHeight(h > 0 ? h : content->sizeHint().height());
      }
      frame.resize(size);
      content->setGeometry(frame.rect());
      frame.show();
      // A virtual display has no window manager to make the window active;
      // without that no widget would show keyboard focus.
      frame.activateWindow();
      QApplication::setActiveWindow(&frame);
      settle(400);
      // Content that grew while it settled (wrapped text) gets its height.
      if (screen.size.height() <= 0 && content->sizeHint().height() > size.height()) {
        size.setHeight(content->sizeHint().height());
        frame.resize(size);
        content->setGeometry(frame.rect());
        settle(200);
      }
      QPixmap picture = frame.grab();
      if (screen.afterShown) {
        screen.afterShown(content);
        settle(400);
        picture = withPopups(frame);
      }
      const QString file = folder.filePath(
          QStringLiteral("%1-%2.png")
              .arg(screen.name, brightness == ui::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
      if (picture.save(file)) {
        QTextStream(stdout) << file << '\n';
        ++saved;
      } else {
        std::fprintf(stderr, "venquil_screenshot: cannot write %s\n", qPrintable(file));
        ++failures;
      }
    }
  }
  if (saved == 0 && failures == 0) {
    std::fprintf(stderr, "venquil_screenshot: no screen named %s\n", qPrintable(wanted.join(QStringLiteral(", "))));
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
