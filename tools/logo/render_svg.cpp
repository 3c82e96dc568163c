// Renders an SVG into a square PNG at build time, so the application's
// logo stays one editable vector file:
//   venquil_render_svg <in.svg> <out.png> <pixels>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: venquil_render_svg <in.svg> <out.png> <pixels>\n", stderr);
    return 2;
  }
  // Painting needs a GUI application; no window is ever shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "venquil_render_svg: cannot read %s\n", argv[1]);
    return 1;
  }
  const int pixels = std::atoi(argv[3]);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
  }
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "venquil_render_svg: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
