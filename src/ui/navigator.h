#pragma once
// The stack of pages of one window. A page pushed with push() gives back, when
// it is popped, the value it was popped with; a page that goes without one
// (replaced, or the whole stack replaced) gives back an invalid QVariant, so
// whoever waited for it ends quietly.
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <vector>

class QDialog;
class QStackedLayout;

namespace venquil::ui {

class PageCompletion;

class Navigator : public QWidget {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The navigator that shows `widget`, or nullptr.
  static Navigator* of(const QWidget* widget);

  // Shows `page` on top (the navigator owns it from now on); completes with
  // the value the page is popped with.
  QCoro::Task<QVariant> push(QWidget* page);
  // Closes the top page with `result`. The root page is never popped: false.
  bool pop(const QVariant& result = {});
  [[nodiscard]] bool canPop() const { return entries_.size() > 1; }
  // Closes the top page with `result` and shows `page` in its place.
  QCoro::Task<QVariant> pushReplacement(QWidget* page, const QVariant& result = {});
  // Closes every page (each gives back nothing) and shows `page` alone.
  QCoro::Task<QVariant> replaceAll(QWidget* page);

  [[nodiscard]] QWidget* top() const;
  [[nodiscard]] int depth() const { return static_cast<int>(entries_.size()); }

  // Shows `dialog` over this navigator's window (a kit Dialog on a scrim in
  // the window, any other window-modal) and completes, after it closes, with
  // the value it was closed with by closeDialog() (an invalid QVariant when
  // it was dismissed). The dialog is deleted afterwards, or with the page
  // that asked for it.
  QCoro::Task<QVariant> showDialog(QDialog* dialog);

 Q_SIGNALS:
  // After every change of the stack.
  void stackChanged();

 private:
  struct Entry {
    QPointer<QWidget> page;
    QPointer<PageCompletion> completion;
  };
  PageCompletion* addPage(QWidget* page);
  void removeTop(const QVariant& result);
  static QCoro::Task<QVariant> awaitCompletion(QPointer<PageCompletion> completion);

  QStackedLayout* layout_;
  std::vector<Entry> entries_;
};

// Closes a dialog shown with Navigator::showDialog, giving `value` back.
void closeDialog(QDialog* dialog, const QVariant& value);

}  // namespace venquil::ui
