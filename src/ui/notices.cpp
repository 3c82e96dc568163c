/*
 * Shows one notice at a time as a child widget laid over a window, while the others wait in a
 * queue. show() appends to the queue, and showNext() moves its front into current_, places the box
 * and starts the fade and the timers. A timeout, the close mark, the action and clear() all go
 * through dismiss(), which empties current_ and calls showNext() again. Painting, hit testing and
 * layout all read current_ and do nothing, or give empty button areas, when it is empty.
 */
#include "ui/notices.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include "ui/theme.h"

namespace venquil::ui {
namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 600;
constexpr int kPadH = 16;
constexpr int kPadV = 14;
constexpr int kActionGap = 8;
constexpr int kCloseSize = 24;
// The space between a notice and a widget it stands above.
constexpr int kClearGap = 8;
// keepClear() sets this dynamic property and placeBox() reads it, so marking a widget needs no
// list that would have to be cleaned up when the widget goes.
constexpr const char* kKeepClear = "venquilKeepClearOfNotices";
// Plain red and green read as "refused" and "done" whatever the seed colour.
const QColor kErrorBackground(0xd3, 0x2f, 0x2f);
const QColor kSuccessBackground(0x38, 0x8e, 0x3c);

}  // namespace

Notices::Notices(QWidget* window)
    : QWidget(window), timer_(new QTimer(this)), follow_(new QTimer(this)), appear_(new QVariantAnimation(this)) {
  // of() finds the existing instance by this name, so the two strings must stay the same.
  setObjectName(QStringLiteral("venquilNotices"));
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  QWidget::hide();
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &Notices::dismiss);
  // Widgets that must stay clear can scroll or change without the window being resized, so the box
  // is placed again every 100 ms while a notice is on screen.
  follow_->setInterval(100);
  connect(follow_, &QTimer::timeout, this, &Notices::relayout);
  appear_->setDuration(150);
  appear_->setStartValue(0.0);
  appear_->setEndValue(1.0);
  connect(appear_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // A child gets no event when its parent is resized, so eventFilter() watches the window for
  // that.
  window->installEventFilter(this);
  connect(&Theme::instance(), &Theme::themeChanged, this, [this] { update(); });
}

// Looks among direct children only; a deeper search could return the notices of a dialog that is a
// child of this window.
Notices* Notices::of(QWidget* widget) {
  QWidget* window = widget->window();
  if (auto* existing = window->findChild<Notices*>(QStringLiteral("venquilNotices"), Qt::FindDirectChildrenOnly)) {
    return existing;
  }
  return new Notices(window);
}

void Notices::keepClear(QWidget* widget) { widget->setProperty(kKeepClear, true); }

void Notices::show(Notice notice) {
  queue_.push_back(std::move(notice));
  if (!current_) showNext();
}

// current_ is emptied before hidden() is emitted, so a handler sees no current notice. The next
// one is taken only after that.
void Notices::dismiss() {
  if (!current_) return;
  timer_->stop();
  follow_->stop();
  current_.reset();
  QWidget::hide();
  Q_EMIT hidden();
  showNext();
}

// The queue must be emptied first, or dismiss() would bring up the next waiting notice.
void Notices::clear() {
  queue_.clear();
  dismiss();
}

void Notices::showNext() {
  if (queue_.empty()) return;
  current_ = std::move(queue_.front());
  queue_.pop_front();
  // Needs current_ to be set, and runs before the widget is shown so that the box appears in its
  // final place.
  relayout();
  // Qualified because show(Notice) hides the base class's show().
  QWidget::show();
  raise();
  follow_->start();
  appear_->stop();
  appear_->start();
  // With an action the user decides when it goes, unless it is a timed one.
  if (!current_->action || current_->action->timed) timer_->start(current_->duration);
  Q_EMIT shown(current_->message);
}

QColor Notices::background() const {
  switch (current_ ? current_->style : NoticeStyle::standard) {
    case NoticeStyle::error:
      return kErrorBackground;
    case NoticeStyle::success:
      return kSuccessBackground;
    case NoticeStyle::standard:
      break;
  }
  return Theme::instance().colors().inverseSurface;
}

QColor Notices::foreground() const {
  if (current_ && current_->style != NoticeStyle::standard) return Qt::white;
  return Theme::instance().colors().onInverseSurface;
}

// The button areas are worked out from the right edge inwards: this one first, then actionRect()
// from its left side, then textRect() from the action's. At width 600 it starts at 564 and ends 8
// px before the edge.
QRect Notices::closeRect() const {
  if (!current_ || !current_->action) return {};
  return {width() - kPadH / 2 - kCloseSize - 4, (height() - kCloseSize) / 2, kCloseSize + 4, kCloseSize};
}

QRect Notices::actionRect() const {
  if (!current_ || !current_->action) return {};
  const QFont font = Theme::instance().typography().font(Theme::instance().typography().labelLarge);
  const int w = QFontMetrics(font).horizontalAdvance(current_->action->label) + 2 * 12;
  return {closeRect().left() - kActionGap - w, (height() - 36) / 2, w, 36};
}

QRect Notices::textRect() const {
  const int right = current_ && current_->action ? actionRect().left() - kActionGap : width() - kPadH;
  // This constructor takes the inclusive bottom right corner, hence the -1 that leaves exactly
  // kPadV below the text.
  return QRect(QPoint(kPadH, kPadV), QPoint(right, height() - kPadV - 1));
}

// The width is fixed first, since the wrapped text's height depends on it: a window 400 wide gives
// 368, one 1000 wide gives 600. Text 40 px high then makes a box of 68, and a single short line
// stays at the minimum of 48.
void Notices::relayout() {
  QWidget* window = parentWidget();
  if (window == nullptr || !current_) return;
  const int w = std::min(kMaxWidth, window->width() - 2 * kMargin);
  resize(std::max(w, 120), 48);  // a first width so the text can be measured
  const QFont font = Theme::instance().typography().font(Theme::instance().typography().bodyMedium);
  const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, std::max(textRect().width(), 40), 10000),
                                                       Qt::TextWordWrap, current_->message);
  const int h = std::max(48, bounds.height() + 2 * kPadV);
  const QRect box = placeBox(QRect((window->width() - width()) / 2, window->height() - kMargin - h, width(), h));
  if (box != geometry()) setGeometry(box);
}

QRect Notices::placeBox(QRect box) const {
  QWidget* window = parentWidget();
  // The part of each marked widget the user can see now, in the window.
  QList<QRect> clear;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // The last test leaves out widgets inside child dialogs, which are windows of their own.
    if (!w->property(kKeepClear).toBool() || !w->isVisibleTo(window) || w->window() != window) continue;
    QRect seen(w->mapTo(window, QPoint(0, 0)), w->size());
    // Cutting by each ancestor drops what is scrolled out of view, so a marked widget nobody can
    // see does not lift the notice.
    for (QWidget* up = w->parentWidget(); up != nullptr && up != window; up = up->parentWidget())
      seen &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    seen &= window->rect();
    if (!seen.isEmpty()) clear.append(seen);
  }
  // Up, past each widget in the way, for as long as there is room.
  for (bool moved = true; moved;) {
    moved = false;
    // Lifting the box over one widget can put it on another that was already checked, so the pass
    // repeats until nothing moves. Each move goes up, so the loop ends. A box 48 high that meets a
    // bar at y 520 goes to 464.
    for (const QRect& r : std::as_const(clear)) {
      if (!r.intersects(box)) continue;
      const int top = r.top() - kClearGap - box.height();
      // With no room left under the window's top margin, the box stays where it last stood, even
      // if it still covers something.
      if (top < kMargin) return box;
      box.moveTop(top);
      moved = true;
    }
  }
  return box;
}

bool Notices::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

void Notices::paintEvent(QPaintEvent* /*event*/) {
  if (!current_) return;
  const Typography& type = Theme::instance().typography();
  const double progress = appear_->currentValue().isValid() ? appear_->currentValue().toDouble() : 1.0;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(progress);
  // The notice rises as it fades in: at half progress it is half opaque and 4 px below its final
  // place.
  p.translate(0, (1.0 - progress) * 8);

  // A soft shadow, then the rounded surface.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -2), 4, 4);
  p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 40));
  p.fillPath(shape, background());

  p.setPen(foreground());
  p.setFont(type.font(type.bodyMedium));
  p.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, current_->message);

  if (current_->action) {
    const QColor actionColor =
        current_->action->color ? QColor(*current_->action->color) : Theme::instance().colors().inversePrimary;
    p.setPen(actionColor);
    p.setFont(type.font(type.labelLarge));
    if (underMouse() && actionRect().contains(mapFromGlobal(QCursor::pos()))) {
      QColor hover = actionColor;
      hover.setAlphaF(0.12);
      p.fillRect(actionRect(), hover);
    }
    p.drawText(actionRect(), Qt::AlignCenter, current_->action->label);
    // The close mark, so a notice that stays can always be sent away.
    p.setPen(QPen(foreground(), 1.6));
    const QRectF c = QRectF(closeRect()).adjusted(9, 7, -9, -7);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
  }
}

void Notices::mouseMoveEvent(QMouseEvent* event) {
  const bool onButton = actionRect().contains(event->pos()) || closeRect().contains(event->pos());
  setCursor(onButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void Notices::mouseReleaseEvent(QMouseEvent* event) {
  if (!current_ || event->button() != Qt::LeftButton) return;
  if (current_->action && actionRect().contains(event->pos())) {
    // Copied first because dismiss() destroys the current notice, and the callback with it. It
    // runs last, when the next waiting notice may already be on screen.
    const std::function<void()> onPressed = current_->action->onPressed;
    dismiss();
    if (onPressed) onPressed();
  } else if (closeRect().contains(event->pos())) {
    dismiss();
  }
}

}  // namespace venquil::ui
