#pragma once
// The Material 3 outlined text field: a floating label, hint, leading icon,
// prefix and suffix text, an end button (the eye of an obscured field),
// read-only and multi-line forms, a length limit with its counter and an
// error text under the field. It binds to a TextController both ways.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "ui/core/text_controller.h"
#include "ui/icons.h"

class QLineEdit;
class QPlainTextEdit;

namespace venquil::ui {

class IconButton;

// What the text is, for on-screen keyboards and input methods. Any text is
// still accepted: the screens decide what a valid number is.
enum class InputKind { text, number, email, phone };

class TextField : public QWidget {
  Q_OBJECT

 public:
  explicit TextField(const QString& label = {}, QWidget* parent = nullptr);
  ~TextField() override;

  // Two-way: the field shows the controller's text and follows its changes;
  // what the user types is written to it. nullptr unbinds.
  void bind(TextController* controller);
  TextController* controller() const { return controller_; }

  QString text() const;
  void setText(const QString& text);

  void setLabel(const QString& label);
  QString label() const { return label_; }
  void setHint(const QString& hint);
  QString hint() const { return hint_; }
  void setLeadingIcon(Icon icon);
  void setPrefix(const QString& prefix);
  void setSuffix(const QString& suffix);

  // Shows each character as "•". With the toggle, an eye button at the end
  // shows and hides the text and reports it through obscuredChanged.
  void setObscured(bool obscured);
  bool isObscured() const { return obscured_; }
  void setObscureToggle(bool shown);

  // An icon button at the end of the field, for actions other than the eye.
  void setTrailingAction(Icon icon, const QString& toolTip);

  // A read-only field still takes focus; a click, Enter or Space on it emits
  // clicked (a date field opens its picker that way).
  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return readOnly_; }

  // More than one line: the field is minLines high and grows to maxLines as
  // the text needs, then scrolls. Line breaks are allowed; Enter adds one.
  void setLines(int minLines, int maxLines = -1);
  bool isMultiLine() const { return multi_ != nullptr; }

  // At most maxLength characters (0: no limit), with a "n/max" counter.
  void setMaxLength(int maxLength);
  int maxLength() const { return maxLength_; }

  // A non-empty error text turns the field red and shows the text under it,
  // on as many lines as the field's width needs.
  void setErrorText(const QString& error);
  // The red look of an error whose text the screen shows elsewhere, once
  // for a row of fields too narrow to hold it; the text is the tool tip.
  void setErrorMark(const QString& error);
  QString errorText() const { return error_; }
  void setHelperText(const QString& helper);

  void setInputKind(InputKind kind);
  InputKind inputKind() const { return inputKind_; }
  // Capitalises the first letter of each word as it is typed.
  void setCapitalizeWords(bool on);

  // The label sits above the text: focused, or holding text.
  bool isLabelFloating() const;
  // What the field shows: the text, or as many "•" when obscured.
  QString displayText() const;
  // The inner editor (QLineEdit or QPlainTextEdit), for focus and tests.
  QWidget* editor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void textChanged(const QString& text);
  void textEdited(const QString& text);
  // Enter or Return in a one-line field.
  void submitted();
  void obscuredChanged(bool obscured);
  void trailingActionClicked();
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void makeEditor(bool multiLine);
  void onEditorTextChanged();
  void updateFloating(bool animate);
  void updateEditorLook();
  void layoutChildren();
  void updateTrailing();
  int boxHeight() const;
  bool hasSupportingRow() const;
  QString supportingText() const;
  int supportingLines() const;
  void setError(const QString& error, bool below);
  int visibleLines() const;
  qreal textLeft() const;
  qreal textRight() const;

  QString label_;
  QString hint_;
  QString prefix_;
  QString suffix_;
  QString error_;
  QString helper_;
  Icon leading_ = Icon::none;
  Icon trailingIcon_ = Icon::none;
  bool obscured_ = false;
  bool obscureToggle_ = false;
  bool readOnly_ = false;
  bool capitalizeWords_ = false;
  bool hovered_ = false;
  bool settingText_ = false;
  bool errorBelow_ = true;
  int shownSupportingLines_ = 1;
  int maxLength_ = 0;
  int minLines_ = 1;
  int maxLines_ = 1;
  InputKind inputKind_ = InputKind::text;
  QPointer<TextController> controller_;
  QMetaObject::Connection controllerConnection_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
  IconButton* trailing_ = nullptr;
  QVariantAnimation floatAnimation_;
  qreal floatProgress_ = 0;
};

}  // namespace venquil::ui
