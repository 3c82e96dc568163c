/*
 * Draws an outlined text field with a label that floats onto the border, and hosts a QLineEdit or
 * QPlainTextEdit for the typing itself. makeEditor swaps the two, and other methods reach the
 * current one through editor(). Text changes from the editor and from setText meet in
 * onEditorTextChanged, which applies the length limit, passes the text to a bound controller and
 * announces it. Geometry is computed in two places that must agree: layoutChildren places the
 * child widgets, and paintEvent draws border, label, prefix and suffix around them.
 */
#include "ui/text_field.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "ui/buttons.h"
#include "ui/style.h"

namespace venquil::ui {
namespace {

constexpr int kSingleLineHeight = 56;
constexpr int kLineHeight = 24;
constexpr int kSupportingHeight = 20;
// Each further line of a supporting text too long for one.
constexpr int kSupportingLine = 16;
constexpr qreal kRadius = 4;
constexpr int kPadding = 16;
constexpr int kIconSlot = 52;  // 12 + 24 icon + 16
// Room above the border for the floating label, which sits across it.
constexpr int kTop = 8;

// The password character is a style hint; a style sheet is the one way to
// set it on a single editor without replacing the application's style.
const QString kEditorSheet = QStringLiteral(
    "QLineEdit, QPlainTextEdit { border: none; background: transparent; padding: 0; margin: 0;"
    " lineedit-password-character: 8226; }");

Qt::InputMethodHints hintsFor(InputKind kind) {
  switch (kind) {
    case InputKind::text:
      return Qt::ImhNone;
    case InputKind::number:
      return Qt::ImhFormattedNumbersOnly;
    case InputKind::email:
      return Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
    case InputKind::phone:
      return Qt::ImhDialableCharactersOnly;
  }
  return Qt::ImhNone;
}

}  // namespace

TextField::TextField(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  floatAnimation_.setDuration(150);
  floatAnimation_.setEasingCurve(QEasingCurve::OutCubic);
  // floatProgress_ runs from 0, the label resting in the box, to 1, the label on the border;
  // paintEvent interpolates position and size from it.
  connect(&floatAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    floatProgress_ = v.toReal();
    update();
  });
  makeEditor(false);
  connect(&Theme::instance(), &Theme::themeChanged, this, [this] {
    updateEditorLook();
    layoutChildren();
    update();
  });
}

TextField::~TextField() = default;

// Builds the editor in place of an old one and restores text, read-only state, input hints and,
// for a single line, echo mode and limit from the fields. The text is read before the old editor
// is deleted, and set before the signals are connected, so the swap announces no change. A pointer
// taken from editor() earlier dangles afterwards.
void TextField::makeEditor(bool multiLine) {
  const QString current = text();
  delete line_;
  delete multi_;
  line_ = nullptr;
  multi_ = nullptr;
  QWidget* editor = nullptr;
  if (multiLine) {
    multi_ = new QPlainTextEdit(this);
    multi_->setFrameShape(QFrame::NoFrame);
    multi_->setTabChangesFocus(true);
    multi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    multi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    multi_->document()->setDocumentMargin(0);
    multi_->setPlainText(current);
    multi_->setReadOnly(readOnly_);
    connect(multi_, &QPlainTextEdit::textChanged, this, &TextField::onEditorTextChanged);
    editor = multi_;
  } else {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setTextMargins(0, 0, 0, 0);
    line_->setText(current);
    line_->setReadOnly(readOnly_);
    line_->setEchoMode(obscured_ ? QLineEdit::Password : QLineEdit::Normal);
    if (maxLength_ > 0) line_->setMaxLength(maxLength_);
    connect(line_, &QLineEdit::textChanged, this, &TextField::onEditorTextChanged);
    connect(line_, &QLineEdit::textEdited, this, &TextField::textEdited);
    connect(line_, &QLineEdit::returnPressed, this, [this] {
      if (readOnly_) return;
      Q_EMIT submitted();
    });
    editor = line_;
  }
  editor->setStyleSheet(kEditorSheet);
  editor->setInputMethodHints(hintsFor(inputKind_));
  editor->installEventFilter(this);
  // Focus given to the field itself goes to the editor, so the editor's focus state stands for the
  // field's in the label and border.
  setFocusProxy(editor);
  editor->show();
  updateEditorLook();
  layoutChildren();
}

QWidget* TextField::editor() const {
  if (line_) return line_;
  return multi_;
}

// Ties the text to controller in both directions, or unties it for null. The controller's text
// wins at the moment of binding. The old connection goes first, or a former controller would keep
// writing into the field.
void TextField::bind(TextController* controller) {
  disconnect(controllerConnection_);
  controller_ = controller;
  if (!controller_) return;
  setText(controller_->text());
  // The controller's text rather than the signal's: a slot before this one
  // may have rewritten it in reply, and then this call carries a stale text.
  controllerConnection_ = connect(controller_, &TextController::textChanged, this, [this] {
    if (controller_ && controller_->text() != text()) setText(controller_->text());
  });
}

QString TextField::text() const {
  if (line_) return line_->text();
  if (multi_) return multi_->toPlainText();
  return {};
}

void TextField::setText(const QString& value) {
  // Ends the round trip between field and controller: a text handed back unchanged stops here.
  if (value == text()) return;
  // With a limit of 4, "abcdef" becomes "abcd"; a bound controller then gets the cut text too,
  // through onEditorTextChanged.
  const QString limited = maxLength_ > 0 ? value.left(maxLength_) : value;
  settingText_ = true;
  if (line_) {
    line_->setText(limited);
    // Text set by the program reads from its start, unless the user is in it.
    if (!line_->hasFocus()) line_->setCursorPosition(0);
  } else if (multi_) {
    multi_->setPlainText(limited);
  }
  settingText_ = false;
  onEditorTextChanged();
}

void TextField::onEditorTextChanged() {
  QString current = text();
  if (multi_ && maxLength_ > 0 && current.size() > maxLength_) {
    // QPlainTextEdit has no limit of its own; cut what a paste brought in.
    QTextCursor cursor = multi_->textCursor();
    // Taken before setPlainText, which puts the cursor at the start. With a limit of 10, a paste
    // that ends at 14 leaves the cursor at 10.
    const int pos = qMin(cursor.position(), maxLength_);
    current = current.left(maxLength_);
    // Without the blocker the editor's textChanged would call this method again from inside
    // itself.
    const QSignalBlocker block(multi_);
    multi_->setPlainText(current);
    cursor = multi_->textCursor();
    cursor.setPosition(pos);
    multi_->setTextCursor(cursor);
  }
  if (multi_ && !settingText_) Q_EMIT textEdited(current);
  if (multi_) {
    updateGeometry();
    layoutChildren();
  }
  if (controller_) {
    controller_->setText(current);
    // The controller's owner may have rewritten the text in reply; that
    // change already ran through here and announced the final text.
    if (text() != current) return;
  }
  updateFloating(true);
  update();
  Q_EMIT textChanged(current);
}

void TextField::setLabel(const QString& label) {
  label_ = label;
  updateFloating(false);
  update();
}

void TextField::setHint(const QString& hint) {
  hint_ = hint;
  updateFloating(false);
}

void TextField::setLeadingIcon(Icon icon) {
  leading_ = icon;
  layoutChildren();
  update();
}

void TextField::setPrefix(const QString& prefix) {
  prefix_ = prefix;
  layoutChildren();
  update();
}

void TextField::setSuffix(const QString& suffix) {
  suffix_ = suffix;
  layoutChildren();
  update();
}

void TextField::setObscured(bool obscured) {
  if (obscured_ == obscured) return;
  obscured_ = obscured;
  if (line_) line_->setEchoMode(obscured_ ? QLineEdit::Password : QLineEdit::Normal);
  updateTrailing();
  update();
}

void TextField::setObscureToggle(bool shown) {
  obscureToggle_ = shown;
  updateTrailing();
}

// The obscure toggle takes precedence over the action for the one trailing button, so the tip is
// set only when the action is showing. Without the toggle, Icon::none removes the button.
void TextField::setTrailingAction(Icon icon, const QString& toolTip) {
  trailingIcon_ = icon;
  updateTrailing();
  if (trailing_ && !obscureToggle_) {
    trailing_->setToolTip(toolTip);
    trailing_->setAccessibleName(toolTip);
  }
}

void TextField::updateTrailing() {
  const bool wanted = obscureToggle_ || trailingIcon_ != Icon::none;
  if (!wanted) {
    delete trailing_;
    trailing_ = nullptr;
    layoutChildren();
    return;
  }
  if (!trailing_) {
    trailing_ = new IconButton(Icon::none, {}, this);
    // One connection serves both roles: the role is checked at the click, so switching between
    // toggle and action needs no reconnecting. The click emits obscuredChanged; setObscured called
    // by the program does not.
    connect(trailing_, &QAbstractButton::clicked, this, [this] {
      if (obscureToggle_) {
        setObscured(!obscured_);
        Q_EMIT obscuredChanged(obscured_);
      } else {
        Q_EMIT trailingActionClicked();
      }
    });
    trailing_->show();
  }
  if (obscureToggle_) {
    // A crossed-out eye while hidden; the open eye while shown.
    trailing_->setIcon(obscured_ ? Icon::visibilityOff : Icon::visibility);
    const QString tip = obscured_ ? tr("Show text") : tr("Hide text");
    trailing_->setToolTip(tip);
    trailing_->setAccessibleName(tip);
  } else {
    trailing_->setIcon(trailingIcon_);
  }
  layoutChildren();
}

void TextField::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (line_) line_->setReadOnly(readOnly);
  if (multi_) multi_->setReadOnly(readOnly);
  update();
}

// A maximum above one line calls for the multi-line editor. Out-of-order values are raised, so
// setLines(3, 2) means 3 to 3. The editor is rebuilt only when the kind changes, and after the
// limits are stored, since makeEditor lays out by them.
void TextField::setLines(int minLines, int maxLines) {
  minLines_ = qMax(1, minLines);
  maxLines_ = qMax(minLines_, maxLines);
  const bool multi = maxLines_ > 1;
  if (multi != (multi_ != nullptr)) makeEditor(multi);
  updateGeometry();
  layoutChildren();
}

void TextField::setMaxLength(int maxLength) {
  maxLength_ = qMax(0, maxLength);
  if (line_) line_->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
  // QLineEdit cuts its text itself; this is for the multi-line editor, which has no limit.
  if (maxLength_ > 0 && text().size() > maxLength_) setText(text().left(maxLength_));
  updateGeometry();
  update();
}

void TextField::setErrorText(const QString& error) { setError(error, true); }

void TextField::setErrorMark(const QString& error) { setError(error, false); }

// Shows error below the box, or with below false only through the error colour and a tooltip.
void TextField::setError(const QString& error, bool below) {
  if (error_ == error && errorBelow_ == below) return;
  // The tip this field would have set for the old error. A caller's own tip differs from it and
  // stays: with "Tax number" set, marking "Required" leaves "Tax number".
  const QString shownTip = errorBelow_ ? QString() : error_;
  error_ = error;
  errorBelow_ = below;
  // Only a tip this field set goes with its error.
  if (toolTip() == shownTip) setToolTip(below ? QString() : error_);
  // sizeHint reads this count, so it must be current before updateGeometry.
  shownSupportingLines_ = supportingLines();
  updateGeometry();
  layoutChildren();
  update();
}

void TextField::setHelperText(const QString& helper) {
  helper_ = helper;
  shownSupportingLines_ = supportingLines();
  updateGeometry();
  update();
}

void TextField::setInputKind(InputKind kind) {
  inputKind_ = kind;
  if (QWidget* e = editor()) e->setInputMethodHints(hintsFor(kind));
}

void TextField::setCapitalizeWords(bool on) { capitalizeWords_ = on; }

// False without a label, so callers that ask whether the text area is free test label_.isEmpty()
// as well.
bool TextField::isLabelFloating() const {
  if (label_.isEmpty()) return false;
  const QWidget* e = editor();
  return !text().isEmpty() || (e && e->hasFocus());
}

QString TextField::displayText() const {
  if (line_) return line_->displayText();
  return text();
}

int TextField::visibleLines() const {
  if (!multi_) return 1;
  // QPlainTextEdit's document layout gives its height in lines, not pixels, wrapped lines
  // included. With limits 2 to 5, one line still gives 2 and nine give 5, the rest being scrolled.
  const int needed = qMax(1, qRound(multi_->document()->size().height()));
  return qBound(minLines_, needed, maxLines_);
}

int TextField::boxHeight() const {
  if (!multi_) return kSingleLineHeight;
  // 16 px above and below the text: 3 lines give 104, and one line gives 56, the height of the
  // single-line box.
  return visibleLines() * kLineHeight + 32;
}

bool TextField::hasSupportingRow() const { return !supportingText().isEmpty() || maxLength_ > 0; }

QString TextField::supportingText() const { return !error_.isEmpty() && errorBelow_ ? error_ : helper_; }

// Counts the lines the supporting text needs at the current width. It is 1 even without a text,
// because the row may still hold the counter.
int TextField::supportingLines() const {
  const QString supporting = supportingText();
  if (supporting.isEmpty()) return 1;
  const TextStyle& small = typography().bodySmall;
  qreal room = width() - 2 * kPadding;
  if (maxLength_ > 0) {
    // Reserves the counter at its full count, such as 120/120, so that typing does not change the
    // number of lines.
    room -= textWidth(QStringLiteral("%1/%2").arg(maxLength_).arg(maxLength_), small) + 8;
  }
  if (room < 1 || textWidth(supporting, small) <= room) return 1;
  const QFontMetricsF metrics(fontFor(small));
  // The height of 1e6 is no real bound, so the result is set by wrapping alone; 48 px at a line
  // spacing of 16 counts as 3.
  const QRectF needed = metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::AlignLeft | Qt::TextWordWrap, supporting);
  return qMax(1, qRound(needed.height() / metrics.lineSpacing()));
}

QSize TextField::sizeHint() const {
  // The first line is part of the row height and further ones add 16 each: a single-line field
  // with two supporting lines is 8 + 56 + 20 + 16 = 100.
  const int supporting = hasSupportingRow() ? kSupportingHeight + (shownSupportingLines_ - 1) * kSupportingLine : 0;
  return {280, kTop + boxHeight() + supporting};
}

QSize TextField::minimumSizeHint() const { return {120, sizeHint().height()}; }

qreal TextField::textLeft() const { return leading_ != Icon::none ? kIconSlot : kPadding; }

qreal TextField::textRight() const { return width() - (trailing_ ? kIconSlot : kPadding); }

void TextField::layoutChildren() {
  QWidget* e = editor();
  if (!e) return;
  const bool floating = isLabelFloating() || label_.isEmpty();
  qreal left = textLeft();
  qreal right = textRight();
  const TextStyle& body = typography().bodyLarge;
  // Prefix and suffix take room only while they are painted, under the same condition as in
  // paintEvent; otherwise the text would run into them or leave a hole.
  if (floating && !prefix_.isEmpty()) left += textWidth(prefix_, body) + 2;
  if (floating && !suffix_.isEmpty()) right -= textWidth(suffix_, body) + 2;
  if (line_) {
    const int h = kLineHeight + 4;
    // The 2 px to the left offset QLineEdit's inner margin, so typed text lines up with the label
    // and prefix. The height of 28 is centred in the box: top 8 + 14 = 22.
    line_->setGeometry(QRect(qRound(left) - 2, kTop + (kSingleLineHeight - h) / 2, qRound(right - left) + 2, h));
  } else {
    multi_->setGeometry(QRect(qRound(left), kTop + 16, qRound(right - left), visibleLines() * kLineHeight));
  }
  if (trailing_) trailing_->setGeometry(width() - 48, kTop + (multi_ ? 8 : (kSingleLineHeight - 40) / 2), 40, 40);
}

void TextField::resizeEvent(QResizeEvent*) {
  layoutChildren();
  // A long supporting text wraps: a narrower field needs more lines, so more height.
  const int lines = supportingLines();
  // Asking for a new layout only on a change keeps resize and updateGeometry from triggering each
  // other without end.
  if (lines != shownSupportingLines_) {
    shownSupportingLines_ = lines;
    updateGeometry();
  }
}

void TextField::updateEditorLook() {
  QWidget* e = editor();
  if (!e) return;
  const ColorScheme& c = colors();
  QPalette pal = e->palette();
  pal.setColor(QPalette::Text, c.onSurface);
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Highlight, withAlpha(c.primary, 0.35));
  pal.setColor(QPalette::HighlightedText, c.onSurface);
  pal.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
  // Must follow the general Text colour above, which sets all groups, disabled included.
  pal.setColor(QPalette::Disabled, QPalette::Text, withAlpha(c.onSurface, state_opacity::disabledContent));
  e->setPalette(pal);
  e->setFont(fontFor(typography().bodyLarge));
  if (multi_) {
    QTextOption opt = multi_->document()->defaultTextOption();
    multi_->document()->setDefaultTextOption(opt);
  }
}

void TextField::updateFloating(bool animate) {
  const bool floating = isLabelFloating();
  const qreal target = floating ? 1.0 : 0.0;
  // The hint shows once the label is out of its way, or at once without one.
  const QString placeholder = (floating || label_.isEmpty()) ? hint_ : QString();
  if (line_ && line_->placeholderText() != placeholder) line_->setPlaceholderText(placeholder);
  if (multi_ && multi_->placeholderText() != placeholder) multi_->setPlaceholderText(placeholder);
  // Runs before the early return: the room for prefix and suffix depends on the new state even if
  // no animation is needed.
  layoutChildren();
  // qFuzzyCompare is unreliable next to 0, hence the + 1. A running animation is not skipped even
  // at the target value: on a quick focus in and out, progress may still be 0 while it heads for
  // 1, and it must be turned back.
  if (qFuzzyCompare(floatProgress_ + 1, target + 1) && floatAnimation_.state() != QAbstractAnimation::Running) return;
  if (!animate || !isVisible()) {
    floatAnimation_.stop();
    floatProgress_ = target;
    update();
    return;
  }
  floatAnimation_.stop();
  floatAnimation_.setStartValue(floatProgress_);
  floatAnimation_.setEndValue(target);
  floatAnimation_.start();
}

// Watches the editor, because focus, keys and clicks on the text go to it, not to this widget.
// Returning true keeps a key from the editor; the other events pass on.
bool TextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      updateFloating(true);
      update();
      break;
    case QEvent::MouseButtonRelease:
      if (readOnly_ && isEnabled()) Q_EMIT clicked();
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // A read-only field acts as a button: Enter and Space click it, and other keys still reach
      // the editor for moving and copying.
      if (readOnly_) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
          Q_EMIT clicked();
          return true;
        }
        break;
      }
      if (capitalizeWords_ && key->text().size() == 1 && key->text().at(0).isLower() &&
          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const QString current = text();
        const int pos = line_ ? line_->cursorPosition() : multi_->textCursor().position();
        // pos == 0 is tested first, as at(-1) would be out of range. In "anna " an m typed at 5
        // follows the space at 4 and becomes M.
        const bool wordStart = pos == 0 || current.at(pos - 1).isSpace();
        if (wordStart) {
          const QString upper = key->text().toUpper();
          if (line_) {
            line_->insert(upper);
            Q_EMIT textEdited(line_->text());
          } else {
            multi_->textCursor().insertText(upper);
          }
          return true;
        }
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TextField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void TextField::mousePressEvent(QMouseEvent* event) {
  // A press on the border or label area focuses the text, as on the text.
  if (QWidget* e = editor()) e->setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

void TextField::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void TextField::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

void TextField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  const Typography& type = typography();
  const bool enabled = isEnabled();
  const bool focused = editor() && editor()->hasFocus();
  const bool hasError = !error_.isEmpty();
  const int box = boxHeight();
  // From here y = 0 is the top of the box; the floating label reaches into negative y.
  p.translate(0, kTop);

  QColor border = c.outline;
  qreal borderWidth = 1;
  QColor labelColor = c.onSurfaceVariant;
  // The order sets precedence: disabled, then error, focus, hover. Without an error, a focused
  // read-only field takes the primary colour but keeps the thin border.
  if (!enabled) {
    border = withAlpha(c.onSurface, state_opacity::disabledContainer);
    labelColor = withAlpha(c.onSurface, state_opacity::disabledContent);
  } else if (hasError) {
    border = c.error;
    labelColor = c.error;
    if (focused) borderWidth = 2;
  } else if (focused && !readOnly_) {
    border = c.primary;
    labelColor = c.primary;
    borderWidth = 2;
  } else if (focused) {
    border = c.primary;
    labelColor = c.primary;
  } else if (hovered_) {
    border = c.onSurface;
  }

  // Label geometry: resting in the text's place, floating on the border.
  const TextStyle& rest = type.bodyLarge;
  const TextStyle& small = type.bodySmall;
  const qreal t = floatProgress_;
  const qreal restLeft = textLeft();
  const qreal restTop = multi_ ? 16 : (kSingleLineHeight - rest.lineHeight) / 2.0;
  const qreal floatLeft = kPadding;
  const qreal floatTop = -small.lineHeight / 2.0;
  TextStyle labelStyle = rest;
  labelStyle.pixelSize = qRound(rest.pixelSize + (small.pixelSize - rest.pixelSize) * t);
  labelStyle.lineHeight = qRound(rest.lineHeight + (small.lineHeight - rest.lineHeight) * t);
  const qreal labelLeft = restLeft + (floatLeft - restLeft) * t;
  const qreal labelTop = restTop + (floatTop - restTop) * t;
  const qreal maxLabelWidth = width() - labelLeft - kPadding;
  const qreal labelWidth = label_.isEmpty() ? 0 : qMin<qreal>(textWidth(label_, labelStyle), maxLabelWidth);

  // The clip holds for the border alone; the label is drawn later in the very gap it cuts out.
  p.save();
  if (!label_.isEmpty() && t > 0.01) {
    // The border opens around the floating label.
    QPainterPath clip;
    clip.addRect(QRectF(rect()).adjusted(-2, -kTop - 2, 2, 2));
    QPainterPath notch;
    // 4 px wider than the label on each side, and growing with t so the gap opens as the label
    // arrives.
    notch.addRect(QRectF(floatLeft - 4, -2, (textWidth(label_, small) + 8) * t, 6));
    p.setClipPath(clip.subtracted(notch));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(border, borderWidth));
  const qreal inset = borderWidth / 2;
  p.drawRoundedRect(QRectF(inset, inset, width() - 2 * inset, box - 2 * inset), kRadius, kRadius);
  p.restore();

  const QColor iconColor = enabled ? (hasError && leading_ == Icon::none ? c.error : c.onSurfaceVariant)
                                   : withAlpha(c.onSurface, state_opacity::disabledContent);
  if (leading_ != Icon::none) {
    const qreal iy = multi_ ? 16 : (kSingleLineHeight - 24) / 2.0;
    paintIcon(p, QRectF(12, iy, 24, 24), leading_, iconColor);
  }

  if (!label_.isEmpty()) {
    paintText(p, QRectF(labelLeft, labelTop, labelWidth + 1, labelStyle.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
              label_, labelStyle, labelColor);
  }

  // Prefix and suffix show with the text, once the label has moved away.
  const bool floating = isLabelFloating() || label_.isEmpty();
  const QColor affix = enabled ? c.onSurfaceVariant : withAlpha(c.onSurface, state_opacity::disabledContent);
  const qreal lineTop = multi_ ? 16 : (kSingleLineHeight - kLineHeight) / 2.0;
  if (floating && !prefix_.isEmpty()) {
    paintText(p, QRectF(textLeft(), lineTop, textWidth(prefix_, rest) + 1, kLineHeight),
              Qt::AlignLeft | Qt::AlignVCenter, prefix_, rest, affix);
  }
  if (floating && !suffix_.isEmpty()) {
    const qreal w = textWidth(suffix_, rest) + 1;
    paintText(p, QRectF(textRight() - w, lineTop, w, kLineHeight), Qt::AlignRight | Qt::AlignVCenter, suffix_, rest,
              affix);
  }

  if (hasSupportingRow()) {
    const QRectF row(kPadding, box + 4, width() - 2 * kPadding, 16);
    const QString supporting = supportingText();
    const bool errorBelow = hasError && errorBelow_;
    const QColor supportColor =
        !enabled ? withAlpha(c.onSurface, state_opacity::disabledContent) : (errorBelow ? c.error : c.onSurfaceVariant);
    QString counter;
    if (maxLength_ > 0) counter = QStringLiteral("%1/%2").arg(text().size()).arg(maxLength_);
    const qreal counterWidth = counter.isEmpty() ? 0 : textWidth(counter, small) + 8;
    if (!supporting.isEmpty() && shownSupportingLines_ > 1) {
      // Grows downward only, 3 lines making 48 px, and stays narrower by the counter's width on
      // each line, as the counter shares the row.
      const QRectF lines = row.adjusted(0, 0, -counterWidth, (shownSupportingLines_ - 1) * kSupportingLine);
      paintText(p, lines, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, supporting, small, supportColor);
    } else if (!supporting.isEmpty()) {
      paintText(p, row.adjusted(0, 0, -counterWidth, 0), Qt::AlignLeft | Qt::AlignVCenter, supporting, small,
                supportColor);
    }
    if (!counter.isEmpty()) {
      paintText(p, row, Qt::AlignRight | Qt::AlignVCenter, counter, small, enabled ? c.onSurfaceVariant : supportColor);
    }
  }
}

}  // namespace venquil::ui
