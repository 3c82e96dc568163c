/*
 * Builds the frame of a page: title bar, scrolling column, body with a floating button, bottom
 * bar, destination switcher and folding card. Setters that replace a child widget delete the old
 * one first, so they must not be given the widget they already hold. TitleBar and the floating
 * button are placed by hand, in relayout() and placeFab(), which run again after each change that
 * affects them; the rest relies on Qt layouts. Navigation keeps selection, keyboard position and
 * hover as separate indexes, and only a change of selection through setCurrentIndex() is
 * signalled.
 */
#include "ui/scaffold.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/notices.h"

namespace venquil::ui {
namespace {
constexpr int kBarHeight = 64;
}  // namespace

TitleBar::TitleBar(const QString& title, QWidget* parent)
    : QWidget(parent), titleLabel_(new Label(title, &Typography::titleLarge, &ColorScheme::onSurface, this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  followTheme(this);
}

void TitleBar::setTitle(const QString& title) {
  titleLabel_->setText(title);
  relayout();
}

QString TitleBar::title() const { return titleLabel_->text(); }

// The text label is hidden, not deleted, so passing nullptr brings the plain title back.
void TitleBar::setTitleWidget(QWidget* widget) {
  delete titleWidget_;
  titleWidget_ = widget;
  if (widget) {
    widget->setParent(this);
    widget->show();
  }
  titleLabel_->setVisible(!widget);
  relayout();
}

void TitleBar::setCentered(bool centered) {
  centered_ = centered;
  relayout();
}

void TitleBar::setStyle(TitleBarStyle style) {
  style_ = style;
  update();
}

// Does nothing to the button when it is already in the wanted state, so repeated calls never make
// a second one. back_ also tells relayout() whether to keep room on the left.
void TitleBar::setBackButton(bool shown) {
  if (shown && !back_) {
    back_ = new IconButton(Icon::arrowBack, tr("Back"), this);
    connect(back_, &QAbstractButton::clicked, this, &TitleBar::backClicked);
    back_->show();
  } else if (!shown && back_) {
    delete back_;
    back_ = nullptr;
  }
  relayout();
}

void TitleBar::addAction(QWidget* action) {
  action->setParent(this);
  // Changing a widget's parent hides it, so it has to be shown again.
  action->show();
  actions_.append(action);
  relayout();
}

IconButton* TitleBar::addIconAction(Icon icon, const QString& toolTip) {
  auto* button = new IconButton(icon, toolTip);
  addAction(button);
  return button;
}

void TitleBar::setBottom(QWidget* bottom) {
  delete bottom_;
  bottom_ = bottom;
  if (bottom_) {
    bottom_->setParent(this);
    bottom_->show();
  }
  // The bar's height is fixed to its size hint, which includes the bottom widget, so the
  // surrounding layout has to be told to ask again.
  updateGeometry();
  relayout();
}

QSize TitleBar::sizeHint() const { return {360, kBarHeight + (bottom_ ? bottom_->sizeHint().height() : 0)}; }

QSize TitleBar::minimumSizeHint() const { return {120, sizeHint().height()}; }

void TitleBar::resizeEvent(QResizeEvent*) { relayout(); }

// Places the actions first, from the right edge inwards, then gives the title what is left. At
// width 400 with a back button and two 40 px actions, the actions start at 352 and 308, and the
// title gets at most 240 px from x 56.
void TitleBar::relayout() {
  int left = 4;
  if (back_) {
    back_->setGeometry(8, (kBarHeight - 40) / 2, 40, 40);
    left = 56;
  } else {
    left = 16;
  }
  int right = width() - 8;
  // Goes from last to first so that the actions read left to right in the order they were added.
  for (auto it = actions_.crbegin(); it != actions_.crend(); ++it) {
    QWidget* a = *it;
    // isHidden() is true only for a widget hidden itself; isVisible() would also be false while
    // the bar is not on screen yet.
    if (a->isHidden()) continue;
    const QSize s = a->sizeHint();
    right -= s.width();
    a->setGeometry(right, (kBarHeight - s.height()) / 2, s.width(), s.height());
    right -= 4;
  }
  QWidget* title = titleWidget_ ? titleWidget_ : titleLabel_;
  const QSize s = title->sizeHint();
  const int room = qMax(0, right - left - 8);
  const int w = qMin(s.width(), room);
  int x = left;
  if (centered_) {
    // Centred on the bar, unless the actions leave too little room for that.
    x = qBound(left, (width() - w) / 2, qMax(left, right - 8 - w));
  }
  title->setGeometry(x, (kBarHeight - s.height()) / 2, w, s.height());
  if (bottom_) bottom_->setGeometry(0, kBarHeight, width(), bottom_->sizeHint().height());
  update();
}

void TitleBar::paintEvent(QPaintEvent*) {
  // Other styles paint nothing here, so the parent's background shows through.
  if (style_ != TitleBarStyle::elevated) return;
  QPainter p(this);
  const ColorScheme& c = colors();
  p.fillRect(rect(), c.surfaceContainer);
  // The shadow's upper half: the rest falls on the page under the bar.
  p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(c.shadow, c.isDark() ? 0.5 : 0.12));
}

// A row holds a spacer, the inner widget and another spacer. The inner widget takes the width up
// to maxWidth, and what is beyond that goes to the spacers, which keeps it centred. With maxWidth
// 600 and padding 16, a view 1000 wide leaves 200 px on each side.
ScrollColumn::ScrollColumn(int maxWidth, int padding, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  holder_ = new QWidget;
  auto* row = new QHBoxLayout(holder_);
  row->setContentsMargins(padding, padding, padding, padding);
  row->setSpacing(0);
  auto* inner = new QWidget(holder_);
  inner->setMaximumWidth(maxWidth);
  inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  outer_ = new QVBoxLayout(inner);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(0);
  column_ = new QVBoxLayout;
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
  outer_->addLayout(column_);
  // Takes the spare height, so a short column stays at the top. setVerticallyCentered() counts on
  // this item being there.
  outer_->addStretch(1);
  row->addStretch(0);
  row->addWidget(inner, 1);
  row->addStretch(0);
  setWidget(holder_);
  viewport()->setAutoFillBackground(false);
  // Must come after setWidget(), which turns this property on; otherwise the holder would paint
  // over the page's surface.
  holder_->setAutoFillBackground(false);
}

void ScrollColumn::addWidget(QWidget* widget, int stretch, Qt::Alignment alignment) {
  column_->addWidget(widget, stretch, alignment);
}

void ScrollColumn::addSpacing(int size) { column_->addSpacing(size); }

// The outer layout holds two items, the column and the stretch under it, or three when centred.
// Checking the count makes repeated calls harmless.
void ScrollColumn::setVerticallyCentered(bool centered) {
  // A stretch above the column as well as the one below it centres it.
  if (centered && outer_->count() == 2) outer_->insertStretch(0, 1);
  // takeAt() hands the item over to the caller, so it is deleted here.
  if (!centered && outer_->count() == 3) delete outer_->takeAt(0);
}

// For a nested layout, parentWidget() gives the widget that the outermost layout is set on, here
// the inner one whose width is limited.
void ScrollColumn::setMaxWidth(int maxWidth) { column_->parentWidget()->setMaximumWidth(maxWidth); }

Scaffold::Scaffold(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  followTheme(this);
}

// Always goes in at index 0, the body goes right after the bar, and the bottom bar is appended.
// The parts therefore end up in the right order whichever is set first.
void Scaffold::setTitleBar(TitleBar* bar) {
  delete titleBar_;
  titleBar_ = bar;
  if (bar) layout_->insertWidget(0, bar);
}

void Scaffold::setBody(QWidget* body) {
  delete body_;
  body_ = body;
  if (body) {
    layout_->insertWidget(titleBar_ ? 1 : 0, body, 1);
    // The body can move or change size while the scaffold does not, for example when the title bar
    // gains a bottom widget, and the floating button has to follow.
    body->installEventFilter(this);
  }
  // A body added after the floating button would be stacked over it; placeFab() raises the button
  // again.
  placeFab();
}

void Scaffold::setFloatingButton(QWidget* button) {
  delete fab_;
  fab_ = button;
  if (fab_) {
    fab_->setParent(this);
    fab_->show();
    fab_->raise();
    // A notice stands above the page's main button, never over it.
    Notices::keepClear(fab_);
  }
  placeFab();
}

void Scaffold::setBottomBar(QWidget* bar) {
  delete bottomBar_;
  bottomBar_ = bar;
  if (bar) {
    layout_->addWidget(bar);
    Notices::keepClear(bar);
  }
}

// The button is in no layout; it sits 16 px inside the bottom right corner of the body, or of the
// whole scaffold without one. QRect::right() is one less than left plus width, hence the +1: in an
// area 400 wide, a 56 px button starts at 328 and ends at 384.
void Scaffold::placeFab() {
  if (!fab_) return;
  const QSize s = fab_->sizeHint();
  const QRect area = body_ ? body_->geometry() : rect();
  fab_->setGeometry(area.right() - 16 - s.width() + 1, area.bottom() - 16 - s.height() + 1, s.width(), s.height());
  fab_->raise();
}

void Scaffold::resizeEvent(QResizeEvent*) { placeFab(); }

bool Scaffold::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) placeFab();
  return QWidget::eventFilter(watched, event);
}

void Scaffold::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors().surface);
}

Navigation::Navigation(Qt::Orientation orientation, const QList<Destination>& destinations, QWidget* parent)
    : QWidget(parent), orientation_(orientation), destinations_(destinations) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  if (orientation_ == Qt::Vertical) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  followTheme(this);
}

void Navigation::setDestinations(const QList<Destination>& destinations) {
  destinations_ = destinations;
  // Keeps the selection valid when the list shrinks: index 4 becomes 2 with three destinations,
  // and 0 with none. This does not emit currentChanged().
  current_ = qBound(0, current_, qMax(0, count() - 1));
  updateGeometry();
  update();
}

// An index out of range or already selected is ignored, so callers may pass any value and the
// signal means a real change.
void Navigation::setCurrentIndex(int index) {
  if (index < 0 || index >= count() || index == current_) return;
  current_ = index;
  focusIndex_ = index;
  update();
  Q_EMIT currentChanged(index);
}

QSize Navigation::sizeHint() const {
  if (orientation_ == Qt::Vertical) return {80, 24 + 72 * qMax(1, count())};
  return {80 * qMax(1, count()), 80};
}

// Painting and hit testing both use this, so they cannot drift apart. Rail items are 72 high after
// a 24 px gap, which puts item 2 at 168 to 240; bar items share the width evenly. The count check
// avoids dividing by zero.
QRectF Navigation::itemRect(int index) const {
  if (orientation_ == Qt::Vertical) return QRectF(0, 24 + index * 72, width(), 72);
  const qreal w = count() > 0 ? static_cast<qreal>(width()) / count() : width();
  return QRectF(index * w, 0, w, height());
}

// Gives -1 outside every item, such as in the gap above the first rail item.
int Navigation::indexAt(const QPoint& pos) const {
  for (int i = 0; i < count(); ++i) {
    if (itemRect(i).contains(pos)) return i;
  }
  return -1;
}

void Navigation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  const Typography& type = typography();
  p.fillRect(rect(), orientation_ == Qt::Vertical ? c.surface : c.surfaceContainer);
  for (int i = 0; i < count(); ++i) {
    const Destination& d = destinations_.at(i);
    const QRectF r = itemRect(i);
    const bool selected = i == current_;
    // Rail: indicator 56 x 32 at the top of a 72-high item, label under it.
    // Bar: indicator 64 x 32 from 12 px, label under it.
    const qreal indicatorWidth = orientation_ == Qt::Vertical ? 56 : 64;
    const qreal top = orientation_ == Qt::Vertical ? r.top() + 4 : r.top() + 12;
    const QRectF indicator(r.center().x() - indicatorWidth / 2, top, indicatorWidth, 32);
    p.setPen(Qt::NoPen);
    if (selected) {
      p.setBrush(c.secondaryContainer);
      p.drawRoundedRect(indicator, 16, 16);
    }
    if (i == hovered_) {
      p.setBrush(withAlpha(c.onSurface, state_opacity::hover));
      p.drawRoundedRect(indicator, 16, 16);
    }
    // A destination without its own selected icon uses the normal one, drawn filled.
    const Icon icon = selected && d.selectedIcon != Icon::none ? d.selectedIcon : d.icon;
    paintIcon(p, QRectF(indicator.center().x() - 12, indicator.center().y() - 12, 24, 24), icon,
              selected ? c.onSecondaryContainer : c.onSurfaceVariant,
              selected ? IconStyle::filled : IconStyle::outlined);
    TextStyle label = type.labelMedium;
    if (selected) label.weight = QFont::Bold;
    paintText(p, QRectF(r.left() + 2, indicator.bottom() + 4, r.width() - 4, 16), Qt::AlignHCenter | Qt::AlignTop,
              d.label, label, selected ? c.onSurface : c.onSurfaceVariant);
    if (focusVisible_ && hasFocus() && i == focusIndex_) paintFocusRing(p, indicator, 16);
  }
}

void Navigation::mousePressEvent(QMouseEvent* event) {
  const int i = indexAt(event->position().toPoint());
  if (i >= 0) setCurrentIndex(i);
}

void Navigation::mouseMoveEvent(QMouseEvent* event) {
  const int i = indexAt(event->position().toPoint());
  // Moves arrive for every pixel, so it repaints only when the pointer enters another item.
  if (i != hovered_) {
    hovered_ = i;
    update();
  }
}

void Navigation::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

// Arrows along the widget's axis move only the focus ring and stop at the ends; Enter or Space
// then selects the item under it. Other keys go to the base class, so the parent can still handle
// them.
void Navigation::keyPressEvent(QKeyEvent* event) {
  const bool vertical = orientation_ == Qt::Vertical;
  const int key = event->key();
  if ((vertical && key == Qt::Key_Down) || (!vertical && key == Qt::Key_Right)) {
    focusIndex_ = qMin(count() - 1, focusIndex_ + 1);
  } else if ((vertical && key == Qt::Key_Up) || (!vertical && key == Qt::Key_Left)) {
    focusIndex_ = qMax(0, focusIndex_ - 1);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    setCurrentIndex(focusIndex_);
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  focusVisible_ = true;
  update();
  event->accept();
}

// The ring shows at once when focus comes by Tab, but after a click only once a handled key is
// pressed. Keyboard movement starts again from the selected item, dropping an earlier move that
// was not confirmed.
void Navigation::focusInEvent(QFocusEvent* event) {
  focusVisible_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  focusIndex_ = current_;
  update();
  QWidget::focusInEvent(event);
}

void Navigation::focusOutEvent(QFocusEvent* event) {
  focusVisible_ = false;
  update();
  QWidget::focusOutEvent(event);
}

ExpansionCard::ExpansionCard(const QString& title, const QString& subtitle, QWidget* parent)
    : Card(CardKind::elevated, parent), header_(new ListRow(title, subtitle)) {
  header_->setClickable(true);
  chevron_ = new IconLabel(Icon::expandMore, 24);
  header_->addTrailing(chevron_);
  contentLayout()->addWidget(header_);
  connect(header_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
}

// The chevron was added first and must stay last, so new widgets go in at its index, just before
// it.
void ExpansionCard::addTrailing(QWidget* widget) { header_->insertTrailing(header_->trailingCount() - 1, widget); }

void ExpansionCard::setContent(QWidget* content) {
  delete content_;
  content_ = content;
  if (content_) {
    contentLayout()->addWidget(content_);
    // Content set while the card is folded stays hidden until setExpanded() shows it.
    content_->setVisible(expanded_);
  }
}

void ExpansionCard::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  chevron_->setIcon(expanded_ ? Icon::expandLess : Icon::expandMore);
  if (content_) content_->setVisible(expanded_);
  Q_EMIT expandedChanged(expanded_);
}

}  // namespace venquil::ui
