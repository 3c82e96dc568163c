/*
 * Passes what the user types to a source function and shows the strings it returns in a frameless
 * window under the field. The options and the highlight live in SuggestionField; List reads them
 * through its owner pointer and keeps only the scroll offset itself. Keyboard focus stays in the
 * editor, so arrow keys, Enter and Esc arrive through eventFilter, while the mouse goes to List;
 * both ways end in pick.
 */
#include "ui/suggestion_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace venquil::ui {

// Takes no focus and does not activate when shown: a FocusOut on the editor hides the list, and a
// press on a row would then come too late.
class SuggestionField::List : public QWidget {
 public:
  explicit List(SuggestionField* owner)
      : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), owner_(owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    followTheme(this);
  }

  static constexpr int kRow = 48;
  static constexpr int kMaxRows = 6;

  void ensureVisible(int index) {
    if (index < first_) first_ = index;
    // With six rows shown from 0, index 7 moves first_ to 2, so rows 2 to 7 show and the target is
    // the last.
    if (index >= first_ + kMaxRows) first_ = index - kMaxRows + 1;
    first_ = qBound(0, first_, qMax(0, static_cast<int>(owner_->options_.size()) - kMaxRows));
    update();
  }
  void reset() { first_ = 0; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ColorScheme& c = colors();
    p.fillRect(rect(), c.surfaceContainer);
    p.setPen(c.outlineVariant);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const auto& options = owner_->options_;
    for (int row = 0; row < kMaxRows && first_ + row < options.size(); ++row) {
      const int i = first_ + row;
      const QRect r(0, row * kRow, width(), kRow);
      if (i == owner_->highlighted_) p.fillRect(r, withAlpha(c.onSurface, state_opacity::focus));
      paintText(p, QRectF(r).adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, options.at(i),
                typography().bodyLarge, c.onSurface);
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const int i = first_ + event->position().toPoint().y() / kRow;
    if (i < owner_->options_.size() && i != owner_->highlighted_) {
      owner_->highlighted_ = i;
      update();
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    const int i = first_ + event->position().toPoint().y() / kRow;
    if (i < owner_->options_.size()) owner_->pick(i);
  }
  // Moves one row per event, whatever the size of the delta; the highlight stays on its option.
  void wheelEvent(QWheelEvent* event) override {
    first_ += event->angleDelta().y() < 0 ? 1 : -1;
    first_ = qBound(0, first_, qMax(0, static_cast<int>(owner_->options_.size()) - kMaxRows));
    update();
  }

 private:
  SuggestionField* owner_;
  int first_ = 0;
};

SuggestionField::SuggestionField(const QString& label, QWidget* parent)
    : TextField(label, parent), list_(new List(this)) {
  editor()->installEventFilter(this);
  connect(this, &TextField::textEdited, this, &SuggestionField::refresh);
}

SuggestionField::~SuggestionField() = default;

void SuggestionField::setSource(Source source) { source_ = std::move(source); }

bool SuggestionField::isListShown() const { return list_->isVisible(); }

void SuggestionField::refresh(const QString& typed) {
  options_ = (source_ && !typed.isEmpty()) ? source_(typed) : QStringList();
  highlighted_ = options_.isEmpty() ? -1 : 0;
  list_->reset();
  if (options_.isEmpty()) {
    hideList();
  } else {
    showList();
  }
}

void SuggestionField::showList() {
  const int rows = qMin(static_cast<int>(options_.size()), List::kMaxRows);
  // The list is a window, so it needs global coordinates. 8 and 56 match the label room and box
  // height in text_field.cpp and must change with them; 2 is the gap.
  const QPoint below = mapToGlobal(QPoint(0, 8 + 56 + 2));
  list_->setGeometry(QRect(below, QSize(width(), rows * List::kRow)));
  list_->show();
  list_->raise();
  list_->update();
}

void SuggestionField::hideList() { list_->hide(); }

void SuggestionField::pick(int index) {
  if (index < 0 || index >= options_.size()) return;
  // Copied before the options go, and the list is closed before setText, so slots on the text
  // change find no old options. The emitted index refers to the list just cleared.
  const QString chosen = options_.at(index);
  hideList();
  options_.clear();
  highlighted_ = -1;
  setText(chosen);
  Q_EMIT suggestionChosen(index, chosen);
}

void SuggestionField::moveEvent(QMoveEvent* event) {
  TextField::moveEvent(event);
  if (list_->isVisible()) showList();
}

void SuggestionField::resizeEvent(QResizeEvent* event) {
  TextField::resizeEvent(event);
  if (list_->isVisible()) showList();
}

bool SuggestionField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor()) {
    if (event->type() == QEvent::FocusOut) hideList();
    // Keys used here are consumed, so an Enter that picks does not also submit the field.
    if (event->type() == QEvent::KeyPress && list_->isVisible() && !options_.isEmpty()) {
      auto* key = static_cast<QKeyEvent*>(event);
      const int n = static_cast<int>(options_.size());
      switch (key->key()) {
        case Qt::Key_Down:
          highlighted_ = (highlighted_ + 1) % n;
          list_->ensureVisible(highlighted_);
          return true;
        case Qt::Key_Up:
          // Adding n keeps the remainder from going negative: with 4 options, up from 0 gives 3.
          highlighted_ = (highlighted_ - 1 + n) % n;
          list_->ensureVisible(highlighted_);
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          pick(highlighted_);
          return true;
        case Qt::Key_Escape:
          hideList();
          return true;
        default:
          break;
      }
    }
  }
  return TextField::eventFilter(watched, event);
}

}  // namespace venquil::ui
