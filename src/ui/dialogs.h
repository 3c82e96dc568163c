#pragma once
// Modal dialogs in the Material 3 look. Each is a QDialog: open() or exec()
// it and read the answer from finished(int) (Accepted or Rejected) and the
// dialog's own result signal.
//
// Given a parent, a dialog covers the parent's window with a scrim and shows
// its card in the middle (a bottom sheet at the bottom); a click on the scrim
// closes it when the dialog is dismissible. Without a parent it is a window
// of its own, until setOverlayHost lays it over a window (Navigator does so
// for the dialogs it shows). Over a window, the keyboard focus goes into the
// card when it opens and back where it was when it closes.
#include <QDate>
#include <QDialog>
#include <QPointer>

#include <functional>

#include "ui/buttons.h"
#include "ui/label.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace venquil::ui {

class Dialog : public QDialog {
  Q_OBJECT

 public:
  explicit Dialog(QWidget* parent = nullptr);
  ~Dialog() override;

  void setTitle(const QString& title);
  QString title() const;
  // A symbol above the title, centred with it (a warning, a lock).
  void setIcon(Icon icon, std::optional<QColor> color = std::nullopt);
  // Replaces the title line, for example by step dots and a title.
  void setHeader(QWidget* header);

  // The content; scrollable when it is taller than the room (default on).
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  void setContentScrollable(bool scrollable);
  // The width of the content area; 280 to 560 when unset.
  void setContentWidth(int width);

  // Buttons at the bottom right, in the order added. A text button unless
  // told; connect its clicked signal, or use addResultAction.
  Button* addAction(const QString& text, ButtonKind kind = ButtonKind::text);
  // A button that closes the dialog with result (Accepted, Rejected, or any
  // value the caller reads from finished).
  Button* addResultAction(const QString& text, int result, ButtonKind kind = ButtonKind::text);
  void clearActions();
  // The action Enter presses when the focused widget leaves Enter alone; it
  // takes the focus when the dialog opens, so Enter answers with it at once.
  void setDefaultAction(Button* action);
  Button* defaultAction() const { return defaultAction_; }

  // A click on the scrim closes the dialog (as Rejected). On by default.
  void setDismissible(bool dismissible);
  bool isDismissible() const { return dismissible_; }
  // Esc closes the dialog (as Rejected). On by default.
  void setEscapeCloses(bool closes);

  // The widget the dialog covers; the parent's window unless set.
  void setOverlayHost(QWidget* host);
  bool isOverlay() const { return host_ != nullptr; }
  // The card holding title, content and actions.
  QWidget* card() const { return card_; }
  void setVisible(bool visible) override;

  // A question with a cancel and a confirm button; Accepted means yes.
  static Dialog* confirm(QWidget* parent, const QString& title, const QString& text, const QString& cancelText,
                         const QString& confirmText, ButtonTone confirmTone = ButtonTone::normal);
  // A message with a single closing button.
  static Dialog* message(QWidget* parent, const QString& title, const QString& text, const QString& closeText);

 protected:
  enum class Placement { center, bottom };
  void setPlacement(Placement placement);

  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void placeCard();
  void updateTitleLook();

  QWidget* host_ = nullptr;
  QWidget* card_;
  QVBoxLayout* cardLayout_;
  QWidget* headerArea_;
  QVBoxLayout* headerLayout_;
  IconLabel* icon_ = nullptr;
  Label* title_;
  QWidget* customHeader_ = nullptr;
  QScrollArea* scroll_;
  QWidget* content_ = nullptr;
  QWidget* actions_;
  QHBoxLayout* actionsLayout_;
  QPointer<Button> defaultAction_;
  // Where the focus was before the dialog opened over the window.
  QPointer<QWidget> returnFocus_;
  Placement placement_ = Placement::center;
  bool dismissible_ = true;
  bool escapeCloses_ = true;
  bool scrollable_ = true;
  int contentWidth_ = 0;
};

// A title and a list of entries; choosing one closes the dialog (Accepted).
class ListDialog : public Dialog {
  Q_OBJECT

 public:
  struct Entry {
    QString text;
    Icon icon = Icon::none;
  };
  explicit ListDialog(const QString& title, const QList<Entry>& entries, QWidget* parent = nullptr);
  int chosenIndex() const { return chosen_; }

 Q_SIGNALS:
  void chosen(int index);

 private:
  int chosen_ = -1;
};

// A spinner over the window that the user cannot dismiss; the code that
// opened it closes it with accept() or done().
class ModalSpinner : public Dialog {
  Q_OBJECT

 public:
  explicit ModalSpinner(QWidget* parent = nullptr, const QString& message = {});

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

// A sheet that rises from the bottom of the window; a click above it or Esc
// closes it.
class BottomSheet : public Dialog {
  Q_OBJECT

 public:
  explicit BottomSheet(QWidget* parent = nullptr);
};

}  // namespace venquil::ui
