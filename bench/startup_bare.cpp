// The yardstick of the start-up times: a plain main window with a label,
// started and timed as startup_probe starts the program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "first_paint.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  venquil::bench::FirstPaint<QLabel> paint(venquil::bench::printFirstFrame);
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
  window.resize(1200, 800);
  window.show();
  return QApplication::exec();
}
