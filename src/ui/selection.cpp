/*
 * Draws and runs controls for picking among a few options: chips, a sliding switch, a labelled
 * switch row and a tab strip. Chips and switches rest on the checked state of Qt's button class,
 * while the tabs keep their own index and draw their labels themselves. A click or key that
 * changes the choice repaints the control and emits a signal. The switch and the tabs also hold a
 * fractional position moved by an animation, so the picture may trail the logical state for a
 * moment.
 */
#include "ui/selection.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace venquil::ui {

ChoiceChip::ChoiceChip(const QString& text, QWidget* parent) : KitButton(parent) {
  setText(text);
  setCheckable(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The tick and its gap add 26 px when checked: a 50 px label asks for 82 px unchecked and 108 px
// checked. As the size policy is fixed, a change of state has to be followed by updateGeometry, as
// in ChoiceChips::setCurrentIndex.
QSize ChoiceChip::sizeHint() const {
  const int check = isChecked() ? 18 + 8 : 0;
  return {16 + check + textWidth(text(), typography().labelLarge) + 16, 32};
}

void ChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  constexpr qreal radius = 8;
  QColor content = isChecked() ? c.onSecondaryContainer : c.onSurfaceVariant;
  if (!isEnabled()) content = withAlpha(c.onSurface, state_opacity::disabledContent);
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? c.secondaryContainer : withAlpha(c.onSurface, state_opacity::disabledContainer));
  } else {
    p.setPen(QPen(isEnabled() ? c.outlineVariant : withAlpha(c.onSurface, state_opacity::disabledContainer), 1));
    p.setBrush(Qt::NoBrush);
  }
  p.drawRoundedRect(r, radius, radius);
  if (const qreal layer = interaction().layerOpacity(); layer > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(content, layer));
    p.drawRoundedRect(r, radius, radius);
  }
  // A checked chip has its tick at 8 and its label at 34. At the width from sizeHint the label
  // gets 12 px more than it measures, or 4 px more when unchecked, so it is not elided.
  qreal x = 16;
  if (isChecked()) {
    x = 8;
    paintIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), Icon::check, content);
    x += 18 + 8;
  }
  paintText(p, QRectF(x, 0, width() - x - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text(),
            typography().labelLarge, content);
  if (focusVisible() && hasFocus()) paintFocusRing(p, r, radius);
}

ChoiceChips::ChoiceChips(const QStringList& labels, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // setLabels inserts the chips ahead of this stretch, which packs them to the start of the row.
  row->addStretch(1);
  setLabels(labels);
}

void ChoiceChips::setLabels(const QStringList& labels) {
  qDeleteAll(chips_);
  chips_.clear();
  auto* row = static_cast<QHBoxLayout*>(layout());
  for (int i = 0; i < labels.size(); ++i) {
    auto* chip = new ChoiceChip(labels.at(i), this);
    row->insertWidget(i, chip);
    connect(chip, &QAbstractButton::clicked, this, [this, i] {
      // A chip is a choice, not a toggle: a second click keeps it chosen.
      setCurrentIndex(i);
      chips_.at(i)->setChecked(true);
    });
    chips_.append(chip);
  }
  // New labels leave nothing chosen, and no signal tells of it; the owner picks a chip through
  // setCurrentIndex.
  current_ = -1;
}

QStringList ChoiceChips::labels() const {
  QStringList out;
  for (const auto* chip : chips_)
    out.append(chip->text());
  return out;
}

// Chooses one chip, or none with -1; other indices out of range are ignored. The chips are set
// before the test for an unchanged index, because a click on the chosen chip has just unchecked it
// and that must be undone even though nothing is emitted.
void ChoiceChips::setCurrentIndex(int index) {
  if (index < -1 || index >= chips_.size()) return;
  for (int i = 0; i < chips_.size(); ++i) {
    chips_.at(i)->setChecked(i == index);
    chips_.at(i)->updateGeometry();
  }
  if (index == current_) return;
  current_ = index;
  Q_EMIT currentIndexChanged(index);
}

QString ChoiceChips::currentText() const { return current_ >= 0 ? chips_.at(current_)->text() : QString(); }

Switch::Switch(QWidget* parent) : KitButton(parent) {
  setCheckable(true);
  setFixedSize(52, 32);
  animation_.setDuration(120);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    position_ = v.toReal();
    update();
  });
}

// Qt calls this from setChecked, but not while it handles a click. A change made by the program
// therefore jumps to its end position, whereas a click goes through nextCheckState and slides.
void Switch::checkStateSet() {
  animation_.stop();
  position_ = isChecked() ? 1 : 0;
  update();
}

void Switch::nextCheckState() {
  KitButton::nextCheckState();
  animation_.stop();
  // Starting from the present position lets a click in mid-slide turn the thumb round without a
  // jump.
  animation_.setStartValue(position_);
  animation_.setEndValue(isChecked() ? 1.0 : 0.0);
  animation_.start();
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const bool on = isChecked();
  const bool enabled = isEnabled();
  QColor trackFill = on ? c.primary : c.surfaceContainerHighest;
  QColor trackBorder = on ? c.primary : c.outline;
  QColor thumb = on ? c.onPrimary : c.outline;
  if (!enabled) {
    trackFill = on ? withAlpha(c.onSurface, state_opacity::disabledContainer)
                   : withAlpha(c.surfaceContainerHighest, state_opacity::disabledContainer);
    trackBorder = withAlpha(c.onSurface, state_opacity::disabledContainer);
    thumb = on ? c.surface : withAlpha(c.onSurface, state_opacity::disabledContent);
  }
  p.setPen(QPen(trackBorder, 2));
  p.setBrush(trackFill);
  p.drawRoundedRect(track.adjusted(1, 1, -1, -1), track.height() / 2 - 1, track.height() / 2 - 1);
  // The track runs from x = 1 to 51, so the thumb's centre travels from 17 to 35 and stands at 26
  // halfway. Its diameter grows from 16 to 24 on the way and is 28 while held down.
  const qreal thumbSize = (isDown() ? 28 : 16 + 8 * position_);
  const qreal left = track.left() + 16 - 0;
  const qreal right = track.right() - 16;
  const QPointF center(left + (right - left) * position_, track.center().y());
  if (const qreal layer = interaction().layerOpacity(); layer > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(on ? c.primary : c.onSurface, layer));
    p.drawEllipse(center, 20, 20);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(thumb);
  p.drawEllipse(center, thumbSize / 2, thumbSize / 2);
  if (on && position_ > 0.9)
    paintIcon(p, QRectF(center.x() - 8, center.y() - 8, 16, 16), Icon::check, c.onPrimaryContainer);
  if (focusVisible() && hasFocus()) paintFocusRing(p, track, track.height() / 2);
}

SwitchRow::SwitchRow(const QString& title, const QString& subtitle, QWidget* parent)
    : KitButton(parent), title_(title), subtitle_(subtitle), switch_(new Switch(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The row is the control; the switch shows its state.
  switch_->setFocusPolicy(Qt::NoFocus);
  switch_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setCheckable(true);
  // Using click() makes the switch slide along with the row. The comparison keeps a switch that
  // already agrees from being flipped away again.
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    if (switch_->isChecked() != on) switch_->click();
    Q_EMIT toggled(on);
  });
}

bool SwitchRow::isOn() const { return isChecked(); }

// If the state changes, the toggled handler runs first and starts a slide, which the direct
// setChecked then ends at the final position. That second call also brings the switch in line when
// the row is disabled, as click() does nothing on a disabled button.
void SwitchRow::setOn(bool on) {
  setChecked(on);
  switch_->setChecked(on);
}

QSize SwitchRow::sizeHint() const { return {320, subtitle_.isEmpty() ? 56 : 72}; }

void SwitchRow::resizeEvent(QResizeEvent*) { switch_->move(width() - 16 - switch_->width(), (height() - 32) / 2); }

void SwitchRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& c = colors();
  const Typography& type = typography();
  if (const qreal layer = interaction().layerOpacity(); layer > 0) p.fillRect(rect(), withAlpha(c.onSurface, layer));
  // The 32 px are a 16 px gap before the switch and a 16 px margin after it. In a 320 px row the
  // text ends at 236 and the switch begins at 252.
  const QRectF text(16, 0, width() - 16 - 52 - 32, height());
  const QColor titleColor = isEnabled() ? c.onSurface : withAlpha(c.onSurface, state_opacity::disabledContent);
  if (subtitle_.isEmpty()) {
    paintText(p, text, Qt::AlignLeft | Qt::AlignVCenter, title_, type.bodyLarge, titleColor);
  } else {
    const qreal top = (height() - 44) / 2.0;
    paintText(p, QRectF(text.left(), top, text.width(), 24), Qt::AlignLeft | Qt::AlignVCenter, title_, type.bodyLarge,
              titleColor);
    paintText(p, QRectF(text.left(), top + 24, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, subtitle_,
              type.bodyMedium, c.onSurfaceVariant);
  }
  if (focusVisible() && hasFocus()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.secondary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
  }
}

TabBar::TabBar(const QStringList& labels, QWidget* parent) : QWidget(parent), labels_(labels) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  animation_.setDuration(180);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    indicator_ = v.toReal();
    update();
  });
  followTheme(this);
}

void TabBar::setLabels(const QStringList& labels) {
  labels_ = labels;
  // An index past the new end falls back to the last tab, or to 0 without labels; no signal is
  // emitted.
  current_ = qBound(0, current_, qMax(0, count() - 1));
  indicator_ = current_;
  update();
}

// Indices out of range are ignored, which the key handler relies on: Left on the first tab asks
// for -1, and so does End on an empty bar.
void TabBar::setCurrentIndex(int index) {
  if (index < 0 || index >= count() || index == current_) return;
  current_ = index;
  animation_.stop();
  if (isVisible()) {
    // The slide starts where the indicator stands now, so a change during a slide carries on
    // smoothly. The end value is cast to qreal because both ends must hold the same type to be
    // interpolated.
    animation_.setStartValue(indicator_);
    animation_.setEndValue(static_cast<qreal>(index));
    animation_.start();
  } else {
    indicator_ = index;
  }
  update();
  Q_EMIT currentChanged(index);
}

QSize TabBar::sizeHint() const { return {90 * qMax(1, count()), 48}; }

QRectF TabBar::tabRect(int index) const {
  // Dividing as a fraction lets the tabs fill the bar with no remainder; the other branch avoids a
  // division by zero.
  const qreal w = count() > 0 ? static_cast<qreal>(width()) / count() : width();
  return QRectF(index * w, 0, w, height());
}

int TabBar::indexAt(const QPoint& pos) const {
  for (int i = 0; i < count(); ++i) {
    if (tabRect(i).contains(pos)) return i;
  }
  return -1;
}

void TabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  const TextStyle& style = typography().titleSmall;
  for (int i = 0; i < count(); ++i) {
    const QRectF r = tabRect(i);
    if (i == hovered_) p.fillRect(r, withAlpha(c.onSurface, state_opacity::hover));
    const QColor color = i == current_ ? c.primary : c.onSurfaceVariant;
    paintText(p, r, Qt::AlignCenter, labels_.at(i), style, color);
    if (focusVisible_ && hasFocus() && i == current_) {
      paintFocusRing(p, r.adjusted(6, 8, -6, -8), 8);
    }
  }
  p.fillRect(QRectF(0, height() - 1, width(), 1), c.surfaceContainerHighest);
  if (count() > 0) {
    // The indicator spans the label, not the tab, as primary tabs do.
    const int lo = qFloor(indicator_);
    // Width and centre are both interpolated. With 90 px tabs, labels 40 and 60 px wide and
    // indicator_ at 1.25, lo is 1, hi is 2 and f is 0.25, giving a 45 px bar centred at 157.5. On
    // the last tab hi equals lo, so no label past the end is read.
    const int hi = qMin(count() - 1, lo + 1);
    const qreal f = indicator_ - lo;
    const qreal wLo = textWidth(labels_.at(lo), style);
    const qreal wHi = textWidth(labels_.at(hi), style);
    const qreal w = wLo + (wHi - wLo) * f;
    const qreal cx = tabRect(lo).center().x() + (tabRect(hi).center().x() - tabRect(lo).center().x()) * f;
    p.setPen(Qt::NoPen);
    p.setBrush(c.primary);
    p.drawRoundedRect(QRectF(cx - w / 2, height() - 3, w, 3), 1.5, 1.5);
  }
}

void TabBar::mousePressEvent(QMouseEvent* event) {
  const int i = indexAt(event->position().toPoint());
  if (i >= 0) setCurrentIndex(i);
}

void TabBar::mouseMoveEvent(QMouseEvent* event) {
  const int i = indexAt(event->position().toPoint());
  if (i != hovered_) {
    hovered_ = i;
    update();
  }
}

void TabBar::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

void TabBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      setCurrentIndex(current_ - 1);
      break;
    case Qt::Key_Right:
      setCurrentIndex(current_ + 1);
      break;
    case Qt::Key_Home:
      setCurrentIndex(0);
      break;
    case Qt::Key_End:
      setCurrentIndex(count() - 1);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // Accepted even when the index could not move, so an arrow at either end does not go on to the
  // parent.
  event->accept();
}

void TabBar::focusInEvent(QFocusEvent* event) {
  focusVisible_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(event);
}

void TabBar::focusOutEvent(QFocusEvent* event) {
  focusVisible_ = false;
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace venquil::ui
