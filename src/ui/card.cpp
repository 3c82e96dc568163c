/*
 * Draws cards and list rows and places a row's child widgets. Card paints a rounded surface behind
 * an ordinary vertical layout whose margins match the room left for the shadow. ListRow uses no
 * layout: relayout sets the geometry of the leading and trailing widgets, textRect derives the
 * free space from those geometries, and paintEvent draws title and subtitle into it. So relayout
 * must run after a change of size, of child widgets or of their visibility, before the text is
 * painted.
 */
#include "ui/card.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace venquil::ui {
namespace {
// Room around a card for its shadow, inside the widget so nothing clips it.
constexpr int kShadowRoom = 2;
constexpr int kRowPadding = 16;
constexpr int kTrailingGap = 8;
}  // namespace

Card::Card(CardKind kind, QWidget* parent) : QWidget(parent), kind_(kind), layout_(new QVBoxLayout(this)) {
  // These margins equal the insets in paintEvent, with 1 px more at the bottom, so the content
  // starts at the edge of the painted surface.
  layout_->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom + 1);
  layout_->setSpacing(0);
  followTheme(this);
}

void Card::setKind(CardKind kind) {
  kind_ = kind;
  update();
}

// The role's colour is blended over the kind's fill by opacity; without a role the opacity has no
// effect.
void Card::setFillRole(std::optional<ColorRole> role, qreal opacity) {
  fillRole_ = role;
  fillOpacity_ = opacity;
  update();
}

void Card::setFixedFill(std::optional<QColor> color) {
  fixedFill_ = std::move(color);
  update();
}

void Card::setBorder(std::optional<QColor> color) {
  border_ = std::move(color);
  update();
}

void Card::setCornerRadius(qreal radius) {
  radius_ = radius;
  update();
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  const QRectF r = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom - 1);
  QColor fill;
  QColor border = Qt::transparent;
  switch (kind_) {
    case CardKind::elevated:
      fill = c.surfaceContainerLow;
      paintShadow(p, r, radius_, 1);
      break;
    case CardKind::filled:
      fill = c.surfaceContainerHighest;
      break;
    case CardKind::outlined:
      fill = c.surface;
      border = c.outlineVariant;
      break;
  }
  // Later settings win: the role is mixed into the kind's fill, then a fixed fill replaces the
  // result. A border set by the caller likewise replaces the kind's.
  if (fillRole_) fill = blend(fill, c.*(*fillRole_), fillOpacity_);
  if (fixedFill_) fill = *fixedFill_;
  if (border_) border = *border_;
  p.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
  p.setBrush(fill);
  // The half pixel puts the 1 px border on whole pixels; without a border the fill takes the full
  // rectangle.
  p.drawRoundedRect(border.alpha() > 0 ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, radius_, radius_);
}

ListRow::ListRow(const QString& title, const QString& subtitle, QWidget* parent)
    : KitButton(parent), title_(title), subtitle_(subtitle) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setClickable(false);
}

void ListRow::setTitle(const QString& title) {
  title_ = title;
  update();
}

void ListRow::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  // Gaining or losing a subtitle changes the height between 56 and 72. The title has no part in
  // sizeHint, so setTitle only repaints.
  updateGeometry();
  update();
}

void ListRow::setTitleBold(bool bold) {
  bold_ = bold;
  update();
}

void ListRow::setLeading(QWidget* widget) {
  // The row owns its leading widget, so the previous one is destroyed here; passing null just
  // removes it.
  delete leading_;
  leading_ = widget;
  if (leading_) {
    leading_->setParent(this);
    leading_->show();
  }
  relayout();
}

void ListRow::addTrailing(QWidget* widget) {
  widget->setParent(this);
  widget->show();
  trailing_.append(widget);
  // The filter lets the row notice when this widget is shown or hidden later, see eventFilter.
  widget->installEventFilter(this);
  relayout();
}

void ListRow::insertTrailing(int index, QWidget* widget) {
  widget->setParent(this);
  widget->show();
  // An index out of range is clamped: a negative one inserts first, one past the end appends.
  trailing_.insert(qBound(0, index, trailingCount()), widget);
  widget->installEventFilter(this);
  relayout();
}

void ListRow::setClickable(bool clickable) {
  clickable_ = clickable;
  setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

// A row that is not clickable is not a button, whatever it derives from.
bool ListRow::hitButton(const QPoint& pos) const { return clickable_ && KitButton::hitButton(pos); }

void ListRow::setBackgroundRole(std::optional<ColorRole> role) {
  background_ = role;
  update();
}

QSize ListRow::sizeHint() const {
  int h = subtitle_.isEmpty() ? 56 : 72;
  // A leading widget keeps at least 8 px above and below: one 48 px high makes a row without
  // subtitle 64 px high instead of 56.
  if (leading_) h = qMax(h, leading_->sizeHint().height() + 16);
  return {320, h};
}

QSize ListRow::minimumSizeHint() const { return {160, sizeHint().height()}; }

void ListRow::resizeEvent(QResizeEvent*) { relayout(); }

bool ListRow::eventFilter(QObject* watched, QEvent* event) {
  // The layout skips hidden trailing widgets, so one shown later (a check
  // mark that moves between rows) needs its place worked out again.
  if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
      trailing_.contains(qobject_cast<QWidget*>(watched)))
    relayout();
  return KitButton::eventFilter(watched, event);
}

void ListRow::relayout() {
  const int h = height();
  if (leading_) {
    const QSize s = leading_->sizeHint();
    leading_->setGeometry(kRowPadding, (h - s.height()) / 2, s.width(), s.height());
  }
  // Trailing widgets are placed from the right edge inwards, last one first, so the list reads
  // left to right on screen. In a 320 px row x starts at 308; a 40 px widget takes 268 to 308, and
  // the next one ends at 260.
  int x = width() - kRowPadding + 4;
  for (auto it = trailing_.crbegin(); it != trailing_.crend(); ++it) {
    QWidget* w = *it;
    // isHidden() is true only for a widget that is itself hidden. isVisible() would also be false
    // while the row is not yet on screen, and the widgets would then get no place.
    if (w->isHidden()) continue;
    const QSize s = w->sizeHint();
    x -= s.width();
    w->setGeometry(x, (h - s.height()) / 2, s.width(), s.height());
    x -= kTrailingGap;
  }
  update();
}

QRectF ListRow::textRect() const {
  qreal left = kRowPadding;
  // QRect::right() is the last pixel inside, hence the + 1: a 40 px widget at 16 gives 55 + 1 + 16
  // = 72.
  if (leading_) left = leading_->geometry().right() + 1 + kRowPadding;
  qreal right = width() - kRowPadding;
  for (QWidget* w : trailing_) {
    // The leftmost shown widget sets the limit, 8 px before its edge.
    if (!w->isHidden()) right = qMin<qreal>(right, w->geometry().left() - kRowPadding / 2.0);
  }
  // In a row too narrow for its widgets the width becomes 0 rather than negative.
  return QRectF(left, 0, qMax<qreal>(0, right - left), height());
}

void ListRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& c = colors();
  const Typography& type = typography();
  if (background_) p.fillRect(rect(), c.*(*background_));
  if (clickable_) {
    if (const qreal layer = interaction().layerOpacity(); layer > 0) p.fillRect(rect(), withAlpha(c.onSurface, layer));
  }
  const QRectF text = textRect();
  const TextStyle titleStyle = bold_ ? text::cardTitle.textStyle(type) : type.bodyLarge;
  const QColor titleColor = isEnabled() ? c.onSurface : withAlpha(c.onSurface, state_opacity::disabledContent);
  if (subtitle_.isEmpty()) {
    paintText(p, text, Qt::AlignLeft | Qt::AlignVCenter, title_, titleStyle, titleColor);
  } else {
    const TextStyle sub = text::mutedLine.textStyle(type);
    // The two lines are centred as one block, so the title's top is half their joint height above
    // the middle.
    const qreal total = titleStyle.lineHeight + sub.lineHeight;
    const qreal top = text.center().y() - total / 2;
    paintText(p, QRectF(text.left(), top, text.width(), titleStyle.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
              title_, titleStyle, titleColor);
    paintText(p, QRectF(text.left(), top + titleStyle.lineHeight, text.width(), sub.lineHeight),
              Qt::AlignLeft | Qt::AlignVCenter, subtitle_, sub, text::mutedLine.color(c));
  }
  if (clickable_ && focusVisible() && hasFocus()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.secondary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
  }
}

}  // namespace venquil::ui
