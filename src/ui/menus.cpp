/*
 * Paints and drives popup menus, plus two buttons that open them. PopupMenu keeps a flat list of
 * entries and one highlighted index; entryHeight feeds sizeHint and entryRect, and entryRect
 * serves both painting and hit testing, so the geometry has one source. Mouse and keyboard both
 * end in choose, which hides the menu and then reports the entry's index and value. MenuButton
 * passes the value on and lets its owner refill the menu before each opening, while DropDown
 * refills the menu itself from items_ and turns the reported index into its current one.
 */
#include "ui/menus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ui/text_styles.h"

namespace venquil::ui {
namespace {

constexpr int kItemHeight = 48;
constexpr int kHeaderHeight = 60;
constexpr int kDividerHeight = 17;
constexpr int kMenuPadding = 8;

bool choosable(const MenuEntry& e) { return e.kind == MenuEntry::Kind::item && e.enabled; }

QPoint keptOnScreen(QPoint pos, QSize size, const QPoint& near) {
  const QScreen* screen = QGuiApplication::screenAt(near);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return pos;
  const QRect area = screen->availableGeometry();
  // On a screen spanning 0 to 1919 a menu 320 wide asked for at 1800 moves to 1599. A menu larger
  // than the area makes the upper limit fall below the lower one, so qMax pins it to the left or
  // top edge.
  pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - size.width())));
  pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() - size.height())));
  return pos;
}

}  // namespace

PopupMenu::PopupMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
  // Without tracking, move events come only while a button is held and the highlight would not
  // follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  followTheme(this);
}

void PopupMenu::clear() {
  entries_.clear();
  highlighted_ = -1;
}

void PopupMenu::addItem(const QString& text, const QString& value, Icon icon, bool destructive) {
  addEntry({.kind = MenuEntry::Kind::item, .text = text, .value = value, .icon = icon, .destructive = destructive});
}

void PopupMenu::addHeader(const QString& title, const QString& subtitle) {
  addEntry({.kind = MenuEntry::Kind::header, .text = title, .subtitle = subtitle});
}

void PopupMenu::addDivider() { addEntry({.kind = MenuEntry::Kind::divider}); }

void PopupMenu::addEntry(const MenuEntry& entry) {
  entries_.append(entry);
  if (isVisible()) resize(sizeHint());
}

int PopupMenu::entryHeight(const MenuEntry& entry) const {
  switch (entry.kind) {
    case MenuEntry::Kind::item:
      return kItemHeight;
    case MenuEntry::Kind::header:
      return entry.subtitle.isEmpty() ? kItemHeight : kHeaderHeight;
    case MenuEntry::Kind::divider:
      return kDividerHeight;
  }
  return kItemHeight;
}

QSize PopupMenu::sizeHint() const {
  const Typography& type = typography();
  int width = 112;
  int height = 2 * kMenuPadding;
  bool anyIcon = false;
  for (const auto& e : entries_)
    anyIcon |= e.icon != Icon::none;
  for (const auto& e : entries_) {
    height += entryHeight(e);
    // 24 is the 12 pixel margin on either side, 24 + 12 the icon and its gap. One icon widens
    // every entry: a text 100 wide then gives 24 + 100 + 36 + 8 = 168.
    int w =
        24 + textWidth(e.text, e.kind == MenuEntry::Kind::header ? text::menuHeading.textStyle(type) : type.bodyLarge);
    if (e.kind == MenuEntry::Kind::header) w = qMax(w, 24 + textWidth(e.subtitle, text::caption.textStyle(type)));
    if (anyIcon) w += 24 + 12;
    width = qMax(width, w + 8);
  }
  // Long texts are cut at 320 pixels; a drop-down's list is never narrower
  // than its field, however wide that is.
  return {qMax(qMin(width, 320), minWidth_), height};
}

// Adds up the heights above index, which must be valid. After two items, entry 2 starts at 8 + 48
// + 48 = 104.
QRect PopupMenu::entryRect(int index) const {
  int y = kMenuPadding;
  for (int i = 0; i < index; ++i)
    y += entryHeight(entries_.at(i));
  return {0, y, width(), entryHeight(entries_.at(index))};
}

int PopupMenu::entryAt(const QPoint& pos) const {
  for (int i = 0; i < entries_.size(); ++i) {
    if (entryRect(i).contains(pos)) return i;
  }
  return -1;
}

void PopupMenu::popup(const QPoint& globalPos) {
  highlighted_ = -1;
  for (int i = 0; i < entries_.size(); ++i) {
    // Keyboard movement starts from the checked entry; if several are checked, the last one
    // counts.
    if (entries_.at(i).checked) highlighted_ = i;
  }
  const QSize size = sizeHint();
  resize(size);
  move(keptOnScreen(globalPos, size, globalPos));
  show();
  setFocus(Qt::PopupFocusReason);
}

void PopupMenu::popupBelow(QWidget* anchor, bool alignRight) {
  const QSize size = sizeHint();
  QPoint pos = anchor->mapToGlobal(QPoint(0, anchor->height()));
  // An anchor 40 wide at x 500 with a menu 168 wide gives 500 + 40 - 168 = 372; popup still shifts
  // it if that is off the screen.
  if (alignRight) pos.setX(pos.x() + anchor->width() - size.width());
  popup(pos);
}

// Accepts any index, including the -1 of entryAt and highlighted_: headers, dividers and disabled
// items are ignored and the menu stays open.
void PopupMenu::choose(int index) {
  if (index < 0 || index >= entries_.size() || !choosable(entries_.at(index))) return;
  // Copied before hide(), because hiding emits closed and the handlers of closed or chosenIndex
  // may refill entries_. Receivers see closed, then chosenIndex, then triggered.
  const QString value = entries_.at(index).value;
  hide();
  Q_EMIT chosenIndex(index);
  Q_EMIT triggered(value);
}

void PopupMenu::moveHighlight(int step) {
  if (entries_.isEmpty()) return;
  const int n = static_cast<int>(entries_.size());
  int i = highlighted_;
  // At most one full round, so a menu with nothing choosable ends here with the highlight
  // unchanged.
  for (int tries = 0; tries < n; ++tries) {
    // Adding n keeps the remainder from going negative: with 4 entries, up from 0 is (0 - 1 + 4) %
    // 4 = 3. From -1, down gives 0 and up needs the special case to reach the last entry.
    i = (i < 0 && step < 0) ? n - 1 : (i + step + n) % n;
    if (choosable(entries_.at(i))) {
      highlighted_ = i;
      update();
      return;
    }
  }
}

void PopupMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& c = colors();
  const Typography& type = typography();
  // A popup window cannot rely on a compositor for soft corners and shadow,
  // so the menu is a plain surface with a hairline edge.
  p.fillRect(rect(), c.surfaceContainer);
  p.setPen(c.outlineVariant);
  p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  bool anyIcon = false;
  for (const auto& e : entries_)
    anyIcon |= e.icon != Icon::none;
  for (int i = 0; i < entries_.size(); ++i) {
    const MenuEntry& e = entries_.at(i);
    const QRect r = entryRect(i);
    switch (e.kind) {
      case MenuEntry::Kind::divider:
        p.fillRect(QRect(0, r.center().y(), width(), 1), c.outlineVariant);
        break;
      case MenuEntry::Kind::header: {
        const QRectF text = QRectF(r).adjusted(12, 0, -12, 0);
        if (e.subtitle.isEmpty()) {
          paintText(p, text, Qt::AlignLeft | Qt::AlignVCenter, e.text, text::menuHeading.textStyle(type),
                    text::menuHeading.color(c));
        } else {
          // The two lines are 20 + 16 = 36 high, so the block starts 18 above the centre.
          const qreal top = text.center().y() - 18;
          paintText(p, QRectF(text.left(), top, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, e.text,
                    text::menuHeading.textStyle(type), text::menuHeading.color(c));
          paintText(p, QRectF(text.left(), top + 20, text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, e.subtitle,
                    text::caption.textStyle(type), text::caption.color(c));
        }
        break;
      }
      case MenuEntry::Kind::item: {
        QColor content = e.destructive ? c.error : c.onSurface;
        QColor iconColor = e.destructive ? c.error : c.onSurfaceVariant;
        if (!e.enabled) content = iconColor = withAlpha(c.onSurface, state_opacity::disabledContent);
        if (e.checked) p.fillRect(r, c.secondaryContainer);
        if (i == highlighted_ && e.enabled) p.fillRect(r, withAlpha(c.onSurface, state_opacity::hover + 0.02));
        qreal x = 12;
        if (anyIcon) {
          // center() of an even height rounds down, hence the + 1: in a row from 8 to 56 it is 31,
          // and the icon sits at 20 to 44.
          if (e.icon != Icon::none) paintIcon(p, QRectF(x, r.center().y() - 12 + 1, 24, 24), e.icon, iconColor);
          x += 24 + 12;
        }
        paintText(p, QRectF(x, r.top(), width() - x - 12, r.height()), Qt::AlignLeft | Qt::AlignVCenter, e.text,
                  type.bodyLarge, e.checked ? c.onSecondaryContainer : content);
        break;
      }
    }
  }
}

void PopupMenu::mouseMoveEvent(QMouseEvent* event) {
  const int i = entryAt(event->position().toPoint());
  const int h = (i >= 0 && choosable(entries_.at(i))) ? i : -1;
  if (h != highlighted_) {
    highlighted_ = h;
    update();
  }
}

void PopupMenu::leaveEvent(QEvent*) {
  highlighted_ = -1;
  update();
}

void PopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) {
    hide();
    return;
  }
  choose(entryAt(event->position().toPoint()));
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down:
      moveHighlight(1);
      break;
    case Qt::Key_Up:
      moveHighlight(-1);
      break;
    case Qt::Key_Tab:
      moveHighlight(1);
      break;
    case Qt::Key_Backtab:
      moveHighlight(-1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      choose(highlighted_);
      break;
    case Qt::Key_Escape:
      hide();
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

// Runs however the menu goes away, so closed also follows a cancel by Esc or an outside click.
void PopupMenu::hideEvent(QHideEvent*) { Q_EMIT closed(); }

MenuButton::MenuButton(Icon icon, const QString& toolTip, QWidget* parent)
    : IconButton(icon, toolTip, parent), menu_(new PopupMenu(this)) {
  connect(this, &QAbstractButton::clicked, this, &MenuButton::openMenu);
  connect(menu_, &PopupMenu::triggered, this, &MenuButton::triggered);
}

void MenuButton::openMenu() {
  Q_EMIT aboutToShowMenu();
  // Checked after the signal, since a receiver may just have filled the menu.
  if (menu_->entries().isEmpty()) return;
  menu_->popupBelow(this, true);
}

DropDown::DropDown(const QString& label, QWidget* parent)
    : KitButton(parent), label_(label), menu_(new PopupMenu(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &DropDown::openMenu);
  // Entry and item indexes match because openMenu adds exactly one entry per item. The index is
  // set before activated goes out, so receivers can read currentText().
  connect(menu_, &PopupMenu::chosenIndex, this, [this](int index) {
    setCurrentIndex(index);
    Q_EMIT activated(index);
  });
  // The active border depends on the menu being visible, so closing needs a repaint.
  connect(menu_, &PopupMenu::closed, this, [this] { update(); });
}

void DropDown::setLabel(const QString& label) {
  label_ = label;
  update();
}

void DropDown::setItems(const QStringList& items) {
  items_ = items;
  // The choice is kept by position, not by text. With 3 new items a current index of 4 becomes -1,
  // and currentIndexChanged reports it.
  if (current_ >= items_.size()) setCurrentIndex(-1);
  update();
}

void DropDown::setCurrentIndex(int index) {
  if (index < -1 || index >= items_.size() || index == current_) return;
  current_ = index;
  update();
  Q_EMIT currentIndexChanged(index);
}

bool DropDown::isMenuOpen() const { return menu_->isVisible(); }

void DropDown::openMenu() {
  if (!isEnabled() || items_.isEmpty()) return;
  menu_->clear();
  for (int i = 0; i < items_.size(); ++i) {
    menu_->addEntry({.text = items_.at(i), .value = QString::number(i), .checked = i == current_});
  }
  menu_->setMinimumMenuWidth(width());
  menu_->popupBelow(this);
  update();
}

QSize DropDown::sizeHint() const {
  int w = 0;
  for (const auto& item : items_)
    w = qMax(w, textWidth(item, typography().bodyLarge));
  // 16 left of the text and 48 on the right for the arrow, the same 64 that paintEvent takes off;
  // the height is 8 for the floating label plus the 56 box.
  return {qMax(160, w + 16 + 48), 64};
}

QSize DropDown::minimumSizeHint() const { return {96, 64}; }

void DropDown::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  if (event->key() == Qt::Key_Down && alt) {
    openMenu();
  } else if (event->key() == Qt::Key_Down) {
    if (current_ + 1 < items_.size()) {
      setCurrentIndex(current_ + 1);
      Q_EMIT activated(current_);
    }
  } else if (event->key() == Qt::Key_Up) {
    // Stops at the first item, so the keys cannot clear a choice; the key is still accepted at
    // either end of the list.
    if (current_ > 0) {
      setCurrentIndex(current_ - 1);
      Q_EMIT activated(current_);
    }
  } else if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    openMenu();
  } else {
    KitButton::keyPressEvent(event);
    return;
  }
  event->accept();
}

void DropDown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  const Typography& type = typography();
  const bool enabled = isEnabled();
  const bool active = (hasFocus() && focusVisible()) || menu_->isVisible();
  const Interaction in = interaction();
  QColor border = enabled ? (active ? c.primary : (in.hovered ? c.onSurface : c.outline))
                          : withAlpha(c.onSurface, state_opacity::disabledContainer);
  QColor labelColor =
      enabled ? (active ? c.primary : c.onSurfaceVariant) : withAlpha(c.onSurface, state_opacity::disabledContent);
  const QColor content = enabled ? c.onSurface : withAlpha(c.onSurface, state_opacity::disabledContent);
  const qreal bw = active ? 2 : 1;
  const bool floating = current_ >= 0;
  const int box = 56;
  // Room above the border for the floating label, as text fields leave.
  p.translate(0, 8);

  p.save();
  if (floating && !label_.isEmpty()) {
    // Leaves a gap in the top border for the label: one 60 wide is drawn from 16 to 76 and the gap
    // runs from 12 to 80. The restore() below removes the clip, which would otherwise cut the
    // label itself.
    QPainterPath clip;
    clip.addRect(QRectF(rect()).adjusted(-2, -10, 2, 2));
    QPainterPath notch;
    notch.addRect(QRectF(12, -2, textWidth(label_, type.bodySmall) + 8, 6));
    p.setClipPath(clip.subtracted(notch));
  }
  p.setPen(QPen(border, bw));
  p.setBrush(Qt::NoBrush);
  // The pen is centred on the path, so insetting by half its width keeps the stroke inside the 56
  // pixel box.
  p.drawRoundedRect(QRectF(bw / 2, bw / 2, width() - bw, box - bw), 4, 4);
  p.restore();

  if (!label_.isEmpty()) {
    if (floating) {
      paintText(p, QRectF(16, -8, width() - 32, 16), Qt::AlignLeft | Qt::AlignVCenter, label_, type.bodySmall,
                labelColor);
    } else {
      paintText(p, QRectF(16, 0, width() - 64, box), Qt::AlignLeft | Qt::AlignVCenter, label_, type.bodyLarge,
                labelColor);
    }
  }
  if (floating) {
    paintText(p, QRectF(16, 0, width() - 64, box), Qt::AlignLeft | Qt::AlignVCenter, currentText(), type.bodyLarge,
              content);
  }
  paintIcon(p, QRectF(width() - 12 - 24, (box - 24) / 2.0, 24, 24), Icon::arrowDropDown,
            enabled ? c.onSurfaceVariant : content);
}

}  // namespace venquil::ui
