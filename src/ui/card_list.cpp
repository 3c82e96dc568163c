/*
 * Paints each model row as a card and turns mouse and keyboard input on it into signals. The
 * delegate reads its content through the card_role roles and works out every rectangle from the
 * item rect on demand, so painting and hit testing share the same geometry and no per-row state is
 * kept. The view passes the release, move and tooltip positions to hitTest and picks the signal,
 * cursor or tip from the result. Focus rings depend on two dynamic properties of the view: an
 * event filter or markCurrentRow writes them, and paint reads them back through option.widget.
 */
#include "ui/card_list.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "ui/text_styles.h"

namespace venquil::ui {
namespace {
// Properties of a view its delegate reads: whether the keyboard moved its
// focus, and whether its current row is ringed regardless.
constexpr const char* kFocusVisible = "venquilFocusVisible";
constexpr const char* kMarksCurrent = "venquilMarksCurrent";

// Side of the square a trailing button occupies and reacts in. Paint insets it by 8 on each side,
// so the icon itself gets 24 by 24.
constexpr int kButton = 40;

// A fixed colour wins over a tone. A row without a tone role yields 0 from toInt, which is
// primaryContainer, and a number outside the enum reaches the return after the switch.
QColor avatarBackground(const QModelIndex& index) {
  const QVariant fixed = index.data(card_role::avatarColor);
  if (fixed.isValid()) return fixed.value<QColor>();
  switch (static_cast<AvatarTone>(index.data(card_role::avatarTone).toInt())) {
    case AvatarTone::primaryContainer:
      return colors().primaryContainer;
    case AvatarTone::secondaryContainer:
      return colors().secondaryContainer;
    case AvatarTone::tertiaryContainer:
      return colors().tertiaryContainer;
  }
  return colors().primaryContainer;
}

// Must keep the same precedence as avatarBackground, fixed colour first and then tone, or the text
// would be coloured for a different circle than the one painted.
QColor avatarForeground(const QModelIndex& index) {
  if (const QVariant fixed = index.data(card_role::avatarColor); fixed.isValid())
    return onColorFor(fixed.value<QColor>());
  switch (static_cast<AvatarTone>(index.data(card_role::avatarTone).toInt())) {
    case AvatarTone::primaryContainer:
      return colors().onPrimaryContainer;
    case AvatarTone::secondaryContainer:
      return colors().onSecondaryContainer;
    case AvatarTone::tertiaryContainer:
      return colors().onTertiaryContainer;
  }
  return colors().onPrimaryContainer;
}

}  // namespace

// Success, info and warning come from accents(), the others from the colour scheme. The return
// after the switch catches values outside the enum, which can occur because paint casts plain
// model integers to RowTone.
QColor toneColor(RowTone tone) {
  const ColorScheme& c = colors();
  switch (tone) {
    case RowTone::normal:
      return c.onSurfaceVariant;
    case RowTone::primary:
      return c.primary;
    case RowTone::success:
      return accents().success;
    case RowTone::danger:
      return c.error;
    case RowTone::info:
      return accents().info;
    case RowTone::warning:
      return accents().warning;
  }
  return c.onSurfaceVariant;
}

CardListDelegate::CardListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The same size for every index, 232 by 84, whatever the row contains. The view's uniform item
// sizes rely on this, so a height that varied by row would break its layout.
QSize CardListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {kMargin * 2 + 200, kCardHeight + kGap};
}

// Half the gap goes above the card and half below, so neighbouring cards end up a full kGap apart.
// An item 84 high at y = 0 has its card from 6 to 78.
QRectF CardListDelegate::cardRect(const QRect& itemRect) const {
  return QRectF(itemRect).adjusted(kMargin, kGap / 2.0, -kMargin, -kGap / 2.0);
}

// Gives the slot whether or not the row has a menu, so callers check hasMenu themselves. For an
// item 400 wide at x = 0 the card ends at 384 and the button starts at 384 - 8 - 40 = 336.
QRect CardListDelegate::menuRect(const QRect& itemRect) const {
  const QRectF card = cardRect(itemRect);
  return QRect(qRound(card.right() - 8 - kButton), qRound(card.center().y() - kButton / 2.0), kButton, kButton);
}

// Works from the right edge leftwards but prepends each rectangle, so entry i of the result
// belongs to entry i of the actions role. With a menu at x = 336, two actions land at 256 and 296.
QList<QRect> CardListDelegate::actionRects(const QRect& itemRect, const QModelIndex& index) const {
  const QVariantList actions = index.data(card_role::actions).toList();
  QList<QRect> out;
  if (actions.isEmpty()) return out;
  const bool menu = index.data(card_role::hasMenu).toBool();
  QRect r = menuRect(itemRect);
  // Without a menu the last action takes the menu's slot, leaving no hole at the end of the card.
  if (menu) r.translate(-kButton, 0);
  for (qsizetype i = actions.size() - 1; i >= 0; --i) {
    out.prepend(r);
    r.translate(-kButton, 0);
  }
  return out;
}

// The card is tested first, so the margins and the gap between cards hit nothing. Buttons come
// before the row because they lie inside it. The item rect and the point must be in the same
// coordinates, which for the view's calls are those of the viewport.
CardListDelegate::Hit CardListDelegate::hitTest(const QRect& itemRect, const QModelIndex& index,
                                                const QPoint& pos) const {
  if (!cardRect(itemRect).contains(pos)) return {};
  if (index.data(card_role::hasMenu).toBool() && menuRect(itemRect).contains(pos)) return {Hit::Kind::menu, -1};
  const QList<QRect> actions = actionRects(itemRect, index);
  for (int i = 0; i < actions.size(); ++i) {
    if (actions.at(i).contains(pos)) return {Hit::Kind::action, i};
  }
  return {Hit::Kind::row, -1};
}

// Lays the card out from both ends: the avatar moves textLeft inwards, while menu, actions, amount
// and badge each move textRight inwards in that order. The title and subtitle get what remains, so
// they must come last, and a new trailing element has to reduce textRight too.
void CardListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ColorScheme& c = colors();
  const Typography& type = typography();
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF card = cardRect(option.rect);
  constexpr qreal radius = 12;
  paintShadow(*p, card, radius, 1);
  p->setPen(Qt::NoPen);
  p->setBrush(c.surfaceContainerLow);
  p->drawRoundedRect(card, radius, radius);
  // Hover is a translucent layer over the card's own fill, so it has to be painted after the fill
  // and before the content.
  if (option.state & QStyle::State_MouseOver) {
    p->setBrush(withAlpha(c.onSurface, state_opacity::hover));
    p->drawRoundedRect(card, radius, radius);
  }

  // Leading avatar.
  const QRectF circle(card.left() + 16, card.center().y() - 20, 40, 40);
  AvatarContent avatar{.text = index.data(card_role::avatarText).toString(),
                       .icon = static_cast<Icon>(index.data(card_role::avatarIcon).toInt()),
                       .image = index.data(card_role::avatarImage).value<QImage>()};
  // Any one of the avatar roles is enough to show the circle, even a colour or tone alone. With
  // none of them the text starts where the circle would have, 16 from the card's edge.
  const bool hasAvatar = !avatar.text.isEmpty() || avatar.icon != Icon::none || !avatar.image.isNull() ||
                         index.data(card_role::avatarColor).isValid() || index.data(card_role::avatarTone).isValid();
  qreal textLeft = card.left() + 16;
  if (hasAvatar) {
    paintAvatar(*p, circle, avatar, avatarBackground(index), avatarForeground(index), text::cardTitle.textStyle(type));
    textLeft = circle.right() + 16;
  }

  // Trailing buttons, then the amount before them.
  qreal textRight = card.right() - 16;
  if (index.data(card_role::hasMenu).toBool()) {
    const QRect m = menuRect(option.rect);
    paintIcon(*p, QRectF(m).adjusted(8, 8, -8, -8), Icon::moreVert, c.onSurfaceVariant);
    textRight = m.left() - 4;
  }
  const QVariantList actions = index.data(card_role::actions).toList();
  const QVariantList tones = index.data(card_role::actionTones).toList();
  const QList<QRect> actionRectList = actionRects(option.rect, index);
  // The rectangles are built from the same actions list, so actions.at(i) is in range. The tones
  // list may be shorter: value(i) then gives an invalid variant, which reads as 0, the normal
  // tone.
  for (int i = 0; i < actionRectList.size(); ++i) {
    const auto tone = static_cast<RowTone>(tones.value(i).toInt());
    paintIcon(*p, QRectF(actionRectList.at(i)).adjusted(8, 8, -8, -8), static_cast<Icon>(actions.at(i).toInt()),
              toneColor(tone));
    // The leftmost button decides where the text must end. The rectangles run left to right, so
    // the minimum keeps the first one's edge from being overwritten by later ones.
    textRight = qMin<qreal>(textRight, actionRectList.at(i).left() - 4);
  }
  const QString trailing = index.data(card_role::trailingText).toString();
  if (!trailing.isEmpty()) {
    const TextStyle amount = text::amount.textStyle(type);
    const QString note = index.data(card_role::trailingNote).toString();
    const TextStyle noteStyle = text::mutedLine.textStyle(type);
    // The wider of amount and note sets one width for both lines, so they share a right edge and
    // whatever is placed before them clears both.
    const int w = qMax(textWidth(trailing, amount), note.isEmpty() ? 0 : textWidth(note, noteStyle)) + 1;
    const auto tone = static_cast<RowTone>(index.data(card_role::trailingTone).toInt());
    // A normal amount uses the strong text colour here, not the muted onSurfaceVariant that
    // toneColor returns for it.
    const QColor color = tone == RowTone::normal ? c.onSurface : toneColor(tone);
    if (note.isEmpty()) {
      paintText(*p, QRectF(textRight - w, card.top(), w, card.height()), Qt::AlignRight | Qt::AlignVCenter, trailing,
                amount, color);
    } else {
      // Both lines are centred as one block, so the card's middle falls within the pair and not on
      // the amount alone.
      const qreal top = card.center().y() - (amount.lineHeight + noteStyle.lineHeight) / 2.0;
      paintText(*p, QRectF(textRight - w, top, w, amount.lineHeight), Qt::AlignRight | Qt::AlignVCenter, trailing,
                amount, color);
      paintText(*p, QRectF(textRight - w, top + amount.lineHeight, w, noteStyle.lineHeight),
                Qt::AlignRight | Qt::AlignVCenter, note, noteStyle, text::mutedLine.color(c));
    }
    textRight -= w + 12;
  }
  const QString badge = index.data(card_role::badgeText).toString();
  if (!badge.isEmpty()) {
    // A pill in the tone's colour over a faint wash of it, readable in
    // both themes.
    const TextStyle label = text::badge.textStyle(type);
    const auto tone = static_cast<RowTone>(index.data(card_role::badgeTone).toInt());
    const QColor color = toneColor(tone);
    // Leaves 10 on each side of the label and 3 above and below. The corner radius of half the
    // height makes the ends of the pill round.
    const qreal w = textWidth(badge, label) + 20;
    const qreal h = label.lineHeight + 6;
    const QRectF pill(textRight - w, card.center().y() - h / 2.0, w, h);
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(color, 0.16));
    p->drawRoundedRect(pill, h / 2.0, h / 2.0);
    paintText(*p, pill, Qt::AlignCenter, badge, label, color);
    textRight -= w + 12;
  }

  // Title and subtitle.
  const TextStyle titleStyle = text::cardTitle.textStyle(type);
  const TextStyle sub = text::mutedLine.textStyle(type);
  const QString title = index.data(card_role::title).toString();
  const QString subtitle = index.data(card_role::subtitle).toString();
  // In a narrow view the trailing parts can use up the whole card; the lower bound keeps the text
  // rectangles from getting a negative width.
  const qreal w = qMax<qreal>(0, textRight - textLeft);
  if (subtitle.isEmpty()) {
    const QRectF titleRect(textLeft, card.top(), w, card.height());
    // Marks go first so that the highlight lies behind the letters.
    paintMarks(*p, titleRect, title, titleStyle);
    paintText(*p, titleRect, Qt::AlignLeft | Qt::AlignVCenter, title, titleStyle, c.onSurface);
  } else {
    const qreal top = card.center().y() - (titleStyle.lineHeight + sub.lineHeight) / 2.0;
    const QRectF titleRect(textLeft, top, w, titleStyle.lineHeight);
    const QRectF subRect(textLeft, top + titleStyle.lineHeight, w, sub.lineHeight);
    paintMarks(*p, titleRect, title, titleStyle);
    paintMarks(*p, subRect, subtitle, sub);
    paintText(*p, titleRect, Qt::AlignLeft | Qt::AlignVCenter, title, titleStyle, c.onSurface);
    paintText(*p, subRect, Qt::AlignLeft | Qt::AlignVCenter, subtitle, sub, text::mutedLine.color(c));
  }

  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // This ring ignores focus altogether. Both kinds of ring need option.widget to be an item view,
  // since the properties live there.
  const bool marked = view && view->property(kMarksCurrent).toBool() && view->currentIndex() == index;
  if (marked || ((option.state & QStyle::State_HasFocus) && view && view->hasFocus() && showsFocus(view))) {
    p->setPen(QPen(c.secondary, 2));
    p->setBrush(Qt::NoBrush);
    // The 2 wide pen is centred on its path, so insetting by 1 puts the ring's outer edge exactly
    // on the card's edge. The radius shrinks by the same 1 to keep the corners parallel.
    p->drawRoundedRect(card.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }
  p->restore();
}

namespace {

// Follows what last moved the focus of one view, in a property of the view.
class FocusVisibility : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Relies on the parent being the tracked view, as trackFocusVisibility sets it up. Returning
  // false lets each event continue to the view or viewport as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* view = static_cast<QAbstractItemView*>(parent());
    const QVariant before = view->property(kFocusVisible);
    switch (event->type()) {
      case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus gained for any other reason hides the ring, until a key press in the view turns it
        // on.
        view->setProperty(kFocusVisible, reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                             reason == Qt::ShortcutFocusReason);
        break;
      }
      case QEvent::KeyPress:
        view->setProperty(kFocusVisible, true);
        break;
      case QEvent::MouseButtonPress:
        if (watched == view->viewport()) view->setProperty(kFocusVisible, false);
        break;
      default:
        break;
    }
    // Repaints only when the value really changed. The property sits on the view, but the rows are
    // painted on its viewport, so that is the widget to update.
    if (view->property(kFocusVisible) != before) view->viewport()->update();
    return false;
  }
};

}  // namespace

// The filter goes on both widgets because focus and key events reach the view while mouse presses
// reach the viewport. The view owns the tracker as its parent, so it needs no separate cleanup.
void trackFocusVisibility(QAbstractItemView* view) {
  auto* tracker = new FocusVisibility(view);
  view->installEventFilter(tracker);
  view->viewport()->installEventFilter(tracker);
}

// An unset property reads as false, so a view that was never tracked shows no focus ring.
bool showsFocus(const QWidget* view) { return view->property(kFocusVisible).toBool(); }

void markCurrentRow(QAbstractItemView* view) { view->setProperty(kMarksCurrent, true); }

// Finds each mark's place by measuring the text before it: a span starting at 3 begins at the
// width of the first three characters. That holds only for text drawn from the left edge of rect
// in the same style, as paint does.
void CardListDelegate::paintMarks(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style) const {
  if (highlight_.isEmpty()) return;
  const QList<search::Span> spans = highlight_.spans(text);
  if (spans.isEmpty()) return;
  const QFontMetricsF metrics(fontFor(style));
  // A title without a subtitle gets the full height of the card as its rect, so the font's height
  // limits the mark to the line of text.
  const qreal height = std::min(rect.height(), metrics.height() + 2);
  const qreal top = rect.center().y() - height / 2;
  // The clip stops marks of text longer than its line from running under the trailing parts.
  // Saving and restoring keeps the clip, pen and brush away from the rest of paint.
  p.save();
  p.setClipRect(rect);
  p.setPen(Qt::NoPen);
  p.setBrush(colors().tertiaryContainer);
  for (const search::Span& span : spans) {
    const qreal left = rect.left() + metrics.horizontalAdvance(text.left(span.start));
    const qreal width = metrics.horizontalAdvance(text.mid(span.start, span.length));
    p.drawRoundedRect(QRectF(left - 1, top, width + 2, height), 3, 3);
  }
  p.restore();
}

CardListView::CardListView(QWidget* parent) : QListView(parent), delegate_(new CardListDelegate(this)) {
  setItemDelegate(delegate_);
  trackFocusVisibility(this);
  // Every row has the same height: the view then never measures rows, which
  // is what keeps 100,000 of them as fast as ten.
  setUniformItemSizes(true);
  setLayoutMode(QListView::SinglePass);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  // Without tracking, move events would come only while a button is held, and the cursor could not
  // follow the pointer over the cards.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  viewport()->setAttribute(Qt::WA_Hover);
  // With no fill of its own, the list lets what lies behind it show in the gaps between cards.
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  // Colours are looked up at paint time, so a repaint is all a theme change needs. Passing the
  // viewport as context ends the connection when it is destroyed.
  connect(&Theme::instance(), &Theme::themeChanged, viewport(), [this] { viewport()->update(); });
}

void CardListView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  // The base class still does its own release handling for every button; the signals below follow
  // only for the left button on a valid row.
  QListView::mouseReleaseEvent(event);
  if (!index.isValid() || event->button() != Qt::LeftButton) return;
  const QRect rect = visualRect(index);
  const CardListDelegate::Hit hit = delegate_->hitTest(rect, index, pos);
  switch (hit.kind) {
    case CardListDelegate::Hit::Kind::row:
      Q_EMIT rowActivated(index);
      break;
    case CardListDelegate::Hit::Kind::action:
      Q_EMIT actionClicked(index, hit.action);
      break;
    case CardListDelegate::Hit::Kind::menu: {
      const QRect m = delegate_->menuRect(rect);
      // The menu is placed at the button's lower left corner and not at the pointer, so it opens
      // in the same spot as from the keyboard.
      Q_EMIT menuRequested(index, viewport()->mapToGlobal(m.bottomLeft()));
      break;
    }
    case CardListDelegate::Hit::Kind::none:
      break;
  }
}

void CardListView::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // The hand appears anywhere on a card, buttons included; margins and gaps keep the arrow,
  // matching where a click has an effect.
  const bool over = index.isValid() && delegate_->hitTest(visualRect(index), index, event->position().toPoint()).kind !=
                                           CardListDelegate::Hit::Kind::none;
  viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QListView::mouseMoveEvent(event);
}

// Return and Enter stand for a click on the current row. Keys handled here are accepted and do not
// reach the base class; the others, and any key without a current row, go on to it for normal
// navigation.
void CardListView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex index = currentIndex();
  if (index.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    Q_EMIT rowActivated(index);
    event->accept();
    return;
  }
  // Rows without a menu let the menu key and Shift+F10 pass to the base class.
  if (index.isValid() && index.data(card_role::hasMenu).toBool() &&
      (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier))) {
    Q_EMIT menuRequested(index, viewport()->mapToGlobal(delegate_->menuRect(visualRect(index)).bottomLeft()));
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

// Only action buttons have tips. Tooltip events end here in every case, so neither the base view
// nor the delegate's default help handling sees them.
bool CardListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid()) {
      const auto hit = delegate_->hitTest(visualRect(index), index, help->pos());
      if (hit.kind == CardListDelegate::Hit::Kind::action) {
        QToolTip::showText(help->globalPos(), index.data(card_role::actionTips).toStringList().value(hit.action),
                           viewport());
        return true;
      }
    }
    // Takes down a tip left from a button once the pointer rests elsewhere.
    QToolTip::hideText();
    return true;
  }
  return QListView::viewportEvent(event);
}

}  // namespace venquil::ui
