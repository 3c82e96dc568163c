#pragma once
// The application's logo (the "assets/Venquil.png" resource, rendered from
// its SVG when the program is built), drawn at a fixed height.
#include <QPixmap>
#include <QWidget>

namespace venquil {

class Logo : public QWidget {
  Q_OBJECT
 public:
  // `height` logical pixels high; the width keeps the picture's proportions.
  explicit Logo(int height, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap pixmap_;
};

}  // namespace venquil
