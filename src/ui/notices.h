#pragma once
// Short notices at the bottom of a window, one at a time, the rest waiting
// their turn. A notice with an action stays until the action is pressed or the
// notice is dismissed; the others leave after their duration. A notice takes
// only the clicks on its own box, and that box never covers a widget marked
// keepClear (a page's main button, a floating button, a bottom bar): it
// stands above such a widget while the widget is in its way.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>

#include "ui/core/notice.h"

class QTimer;
class QVariantAnimation;

namespace venquil::ui {

class Notices : public QWidget {
  Q_OBJECT

 public:
  // Lives over `window`, at its bottom edge.
  explicit Notices(QWidget* window);

  // The notices of the window that shows `widget` (created on first use).
  static Notices* of(QWidget* widget);
  // Marks `widget` as one no notice may cover.
  static void keepClear(QWidget* widget);

  // Queues the notice after those already shown or waiting.
  void show(Notice notice);
  // Ends the notice on screen now; the next waiting one follows.
  void dismiss();
  // Removes every notice, shown or waiting.
  void clear();

  [[nodiscard]] const Notice* current() const { return current_ ? &*current_ : nullptr; }
  [[nodiscard]] int waiting() const { return static_cast<int>(queue_.size()); }
  // Where the action and the close mark of the current notice sit (empty
  // without an action).
  [[nodiscard]] QRect actionRect() const;
  [[nodiscard]] QRect closeRect() const;

 Q_SIGNALS:
  void shown(const QString& message);
  void hidden();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showNext();
  void relayout();
  // Where the box goes: at the bottom, lifted above what it must not cover.
  [[nodiscard]] QRect placeBox(QRect box) const;
  [[nodiscard]] QColor background() const;
  [[nodiscard]] QColor foreground() const;
  [[nodiscard]] QRect textRect() const;

  std::optional<Notice> current_;
  std::deque<Notice> queue_;
  QTimer* timer_;
  // While a notice shows, follows what it must not cover as pages scroll,
  // change or come and go.
  QTimer* follow_;
  QVariantAnimation* appear_;
};

}  // namespace venquil::ui
