#pragma once
// Popup menus, the button that opens one, the drop-down and the field that
// suggests matches as the user types.
#include <functional>

#include "ui/buttons.h"
#include "ui/text_field.h"

namespace venquil::ui {

struct MenuEntry {
  enum class Kind { item, header, divider };
  Kind kind = Kind::item;
  QString text;
  QString subtitle;  // headers only: a second, smaller line
  QString value;     // what triggered reports for an item
  Icon icon = Icon::none;
  bool destructive = false;  // icon and text in the error colour
  bool checked = false;      // the current choice of a drop-down
  bool enabled = true;
};

// A Material menu in its own popup window. Headers and dividers cannot be
// chosen; arrow keys skip them, Enter chooses, Esc closes.
class PopupMenu : public QWidget {
  Q_OBJECT

 public:
  explicit PopupMenu(QWidget* parent = nullptr);

  void clear();
  void addItem(const QString& text, const QString& value, Icon icon = Icon::none, bool destructive = false);
  void addHeader(const QString& title, const QString& subtitle = {});
  void addDivider();
  void addEntry(const MenuEntry& entry);
  const QList<MenuEntry>& entries() const { return entries_; }

  // Opens with the top-left corner at globalPos, kept on the screen.
  void popup(const QPoint& globalPos);
  // Opens under anchor, its right edges aligned when alignRight.
  void popupBelow(QWidget* anchor, bool alignRight = false);
  // Chooses the item at index of entries() as if clicked.
  void choose(int index);
  int highlighted() const { return highlighted_; }
  // The least width of the menu, above any cap on long texts (a drop-down
  // gives its own width).
  void setMinimumMenuWidth(int width) { minWidth_ = width; }

  QSize sizeHint() const override;

 Q_SIGNALS:
  void triggered(const QString& value);
  void chosenIndex(int entryIndex);
  void closed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  int entryHeight(const MenuEntry& entry) const;
  int entryAt(const QPoint& pos) const;
  QRect entryRect(int index) const;
  void moveHighlight(int step);

  QList<MenuEntry> entries_;
  int highlighted_ = -1;
  int minWidth_ = 112;
};

// An icon button (three dots unless told) that opens its menu.
class MenuButton : public IconButton {
  Q_OBJECT

 public:
  explicit MenuButton(Icon icon = Icon::moreVert, const QString& toolTip = {}, QWidget* parent = nullptr);
  PopupMenu* menu() const { return menu_; }
  // Opens the menu (what a click does).
  void openMenu();

 Q_SIGNALS:
  // Before each opening: the place to rebuild entries that depend on state.
  void aboutToShowMenu();
  void triggered(const QString& value);

 private:
  PopupMenu* menu_;
};

// An outlined drop-down with a label showing one of a list of texts.
class DropDown : public KitButton {
  Q_OBJECT

 public:
  explicit DropDown(const QString& label = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setItems(const QStringList& items);
  QStringList items() const { return items_; }
  // -1 shows nothing chosen.
  void setCurrentIndex(int index);
  int currentIndex() const { return current_; }
  QString currentText() const { return items_.value(current_); }
  void openMenu();
  bool isMenuOpen() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void currentIndexChanged(int index);
  // A choice the user made (also when it equals the current one).
  void activated(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString label_;
  QStringList items_;
  int current_ = -1;
  PopupMenu* menu_;
};

}  // namespace venquil::ui
