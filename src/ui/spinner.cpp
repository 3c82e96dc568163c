#include "ui/spinner.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimerEvent>

#include "ui/style.h"

namespace venquil::ui {

qreal spinnerPhase() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  constexpr qint64 kCycleMs = 1400;
  return static_cast<qreal>(clock.elapsed() % kCycleMs) / kCycleMs;
}

Spinner::Spinner(int size, qreal stroke, QWidget* parent) : QWidget(parent), size_(size), stroke_(stroke) {
  setFixedSize(size_, size_);
  setAttribute(Qt::WA_TranslucentBackground);
  followTheme(this);
}

void Spinner::setDiameter(int size) {
  size_ = size;
  setFixedSize(size_, size_);
  update();
}

void Spinner::setStroke(qreal stroke) {
  stroke_ = stroke;
  update();
}

void Spinner::setColor(std::optional<QColor> color) {
  color_ = std::move(color);
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r(0, 0, size_, size_);
  paintSpinnerArc(p, r, spinnerPhase(), color_.value_or(colors().primary), stroke_);
}

void Spinner::showEvent(QShowEvent*) { timer_.start(16, Qt::PreciseTimer, this); }

void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId()) update();
}

}  // namespace venquil::ui
