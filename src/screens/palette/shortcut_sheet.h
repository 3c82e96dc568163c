#pragma once
// Every key of the program in one table, and the sheet that shows it
// (F1 or Ctrl+/ from anywhere in the window).
#include <QList>
#include <QString>

class QWidget;

namespace venquil {

namespace ui {
class Dialog;
}

struct ShortcutGroup {
  QString title;
  // Keys and what they do, in the order shown.
  QList<std::pair<QString, QString>> keys;
};

// The table, grouped by where the keys work.
[[nodiscard]] const QList<ShortcutGroup>& shortcutTable();

// The sheet over `parent`'s window; it deletes itself when closed.
ui::Dialog* showShortcutSheet(QWidget* parent);

}  // namespace venquil
