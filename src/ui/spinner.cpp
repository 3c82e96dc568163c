/*
 * Draws a turning arc and a row of step dots. The arc's angle comes from one shared clock, not
 * from a count of ticks, so a late repaint does not slow it; each spinner's timer, running from
 * show to hide, merely asks for repaints. Colours are looked up while painting, so a theme change
 * needs just an update.
 */
#include "ui/spinner.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimerEvent>

#include "ui/style.h"
#include "ui/theme.h"

namespace venquil::ui {

qreal spinnerPhase() {
  static QElapsedTimer clock;
  // The first call starts the clock. The result runs from 0 to just below 1: 2100 ms leaves 700,
  // which gives 0.5.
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

namespace {
constexpr int kDotDiameter = 10;
constexpr int kDotGap = 6;
}  // namespace

StepDots::StepDots(int count, QWidget* parent) : QWidget(parent), count_(qMax(0, count)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&Theme::instance(), &Theme::themeChanged, this, [this] { update(); });
}

void StepDots::setCount(int count) {
  count_ = qMax(0, count);
  updateGeometry();
  update();
}

void StepDots::setCurrent(int index) {
  // An index outside the row is stored as it is and lights no dot.
  if (index == current_) return;
  current_ = index;
  update();
}

// Gaps lie between dots, so three need 3 * 10 + 2 * 6 = 42 px; qMax keeps an empty row from a
// negative width.
QSize StepDots::sizeHint() const { return {count_ * kDotDiameter + qMax(0, count_ - 1) * kDotGap, kDotDiameter}; }

void StepDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const qreal top = (height() - kDotDiameter) / 2.0;
  for (int i = 0; i < count_; ++i) {
    p.setBrush(i == current_ ? colors().primary : colors().outlineVariant);
    p.drawEllipse(QRectF(i * (kDotDiameter + kDotGap), top, kDotDiameter, kDotDiameter));
  }
}

}  // namespace venquil::ui
