/*
 * Draws a month of days, turns clicks and keys into a selected date, and wraps both in a dialog
 * with a year list. The grid holds the selection and the month on show; the dialog keeps no copy
 * and reads both back from it. Each change in the grid calls onChange, which rewrites the
 * headline, the month button and the arrows' enabled state. OK, Enter on the grid or a double
 * click there emits dateChosen before accepting, while Cancel only rejects.
 */
#include "ui/date_picker.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace venquil::ui {

// Two dates are kept apart here: the selected day and the month on show, so paging through months
// leaves the selection alone. The class has no Q_OBJECT, so it reports through two plain
// callbacks, both of which may be empty.
class CalendarGrid : public QWidget {
 public:
  CalendarGrid(QDate first, QDate last, QWidget* parent) : QWidget(parent), first_(first), last_(last) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Seven columns by six weeks plus the row of day names: 280 by 280 pixels.
    setFixedSize(7 * kCell, (kRows + 1) * kCell);
    followTheme(this);
  }

  static constexpr int kCell = 40;
  // Six weeks cover the longest case: a 31-day month starting on a Saturday has 6 blank cells
  // before it and needs 37, more than five rows hold.
  static constexpr int kRows = 6;

  std::function<void()> onChange;
  std::function<void()> onActivate;

  QDate selected() const { return selected_; }
  QDate month() const { return month_; }

  // Clamps to the allowed range and moves the shown month along with the date. An invalid date
  // changes nothing. The clamp needs first_ <= last_, which the dialog's constructor ensures.
  void select(QDate date) {
    if (!date.isValid()) return;
    date = qBound(first_, date, last_);
    selected_ = date;
    month_ = QDate(date.year(), date.month(), 1);
    update();
    if (onChange) onChange();
  }

  // Clamps whole months, not days, so a range that begins on the 15th still shows its first month.
  // The selection may end up outside the month on show.
  void showMonth(QDate month) {
    const QDate firstMonth(first_.year(), first_.month(), 1);
    const QDate lastMonth(last_.year(), last_.month(), 1);
    month_ = qBound(firstMonth, QDate(month.year(), month.month(), 1), lastMonth);
    update();
    if (onChange) onChange();
  }

 protected:
  // Gives an invalid date for the day names and for cells of the neighbouring months, but does
  // return days outside the selectable range; callers check that. In May 2024, the point (130, 95)
  // is column 3, row 1, so 10 days after 28 April: 8 May.
  QDate dateAt(QPoint pos) const {
    const int col = pos.x() / kCell;
    const int row = pos.y() / kCell - 1;
    if (row < 0 || col < 0 || col > 6 || row >= kRows) return {};
    const QDate d = gridStart().addDays(row * 7 + col);
    return d.month() == month_.month() ? d : QDate();
  }

  QDate gridStart() const {
    // Weeks start on Sunday, as the day names above the grid do.
    return month_.addDays(-(month_.dayOfWeek() % 7));
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = colors();
    const Typography& type = typography();
    const QLocale locale;
    for (int col = 0; col < 7; ++col) {
      // QLocale numbers Sunday 7, while it stands in column 0 here.
      const int weekday = col == 0 ? 7 : col;
      paintText(p, QRectF(col * kCell, 0, kCell, kCell), Qt::AlignCenter,
                locale.dayName(weekday, QLocale::ShortFormat).left(1), type.bodyLarge, c.onSurface);
    }
    const QDate start = gridStart();
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 7 * kRows; ++i) {
      const QDate d = start.addDays(i);
      // The month number alone is enough: 42 days never reach the same month of another year.
      if (d.month() != month_.month()) continue;
      const QRectF cell((i % 7) * kCell, (i / 7 + 1) * kCell, kCell, kCell);
      const QRectF circle = cell.adjusted(2, 2, -2, -2);
      const bool enabled = d >= first_ && d <= last_;
      QColor text = enabled ? c.onSurface : withAlpha(c.onSurface, state_opacity::disabledContent);
      if (d == selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.primary);
        p.drawEllipse(circle);
        text = c.onPrimary;
      } else {
        if (enabled && d == hovered_) {
          p.setPen(Qt::NoPen);
          p.setBrush(withAlpha(c.onSurface, state_opacity::hover));
          p.drawEllipse(circle);
        }
        if (d == today) {
          p.setPen(QPen(c.primary, 1));
          p.setBrush(Qt::NoBrush);
          // Half a pixel inwards keeps the 1-pixel outline inside the circle.
          p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
          if (enabled) text = c.primary;
        }
      }
      paintText(p, cell, Qt::AlignCenter, QString::number(d.day()), type.bodyLarge, text);
      if (d == selected_ && hasFocus() && focusVisible_) paintFocusRing(p, circle, circle.width() / 2);
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const QDate d = dateAt(event->position().toPoint());
    if (d != hovered_) {
      hovered_ = d;
      update();
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    const QDate d = dateAt(event->position().toPoint());
    // Without the range check, select would clamp a click on a disabled day and jump to the
    // nearest allowed one.
    if (d.isValid() && d >= first_ && d <= last_) select(d);
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    mousePressEvent(event);
    if (onActivate) onActivate();
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Keys move from the selection, not from the month on show, so an arrow key after paging
    // brings the selected day's month back.
    QDate d = selected_.isValid() ? selected_ : month_;
    switch (event->key()) {
      case Qt::Key_Left:
        d = d.addDays(-1);
        break;
      case Qt::Key_Right:
        d = d.addDays(1);
        break;
      case Qt::Key_Up:
        d = d.addDays(-7);
        break;
      case Qt::Key_Down:
        d = d.addDays(7);
        break;
      case Qt::Key_PageUp:
        // addMonths shortens the day where needed: 31 March less one month is the last day of
        // February.
        d = d.addMonths(event->modifiers() & Qt::ShiftModifier ? -12 : -1);
        break;
      case Qt::Key_PageDown:
        d = d.addMonths(event->modifiers() & Qt::ShiftModifier ? 12 : 1);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (onActivate) onActivate();
        event->accept();
        return;
      default:
        // Keys the grid has no use for, such as Escape, pass on to the dialog.
        QWidget::keyPressEvent(event);
        return;
    }
    select(d);
    event->accept();
  }

  void focusInEvent(QFocusEvent* event) override {
    // The ring appears only when Tab brought the focus, not after a click or when showYears hands
    // it back.
    focusVisible_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
  }

 private:
  QDate first_;
  QDate last_;
  QDate selected_;
  // Held as the first day of its month; gridStart and the arrow limits in updateHeader count on
  // that.
  QDate month_;
  QDate hovered_;
  bool focusVisible_ = false;
};

DatePickerDialog::DatePickerDialog(QDate initial, QDate first, QDate last, QWidget* parent)
    : Dialog(parent), first_(first), last_(qMax(first, last)) {
  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(4);
  headerColumn->addWidget(new Label(tr("Select date"), &Typography::labelMedium, &ColorScheme::onSurfaceVariant));
  headline_ = new Label({}, &Typography::headlineLarge, &ColorScheme::onSurface);
  headerColumn->addWidget(headline_);
  setHeader(header);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* nav = new QHBoxLayout;
  nav->setContentsMargins(0, 0, 0, 0);
  monthButton_ = new Button({}, ButtonKind::text);
  monthButton_->setObjectName(QStringLiteral("month"));
  monthButton_->setToolTip(tr("Choose the year"));
  monthButton_->setLeadingIcon(Icon::expandMore);
  monthButton_->setIconAtEnd(true);
  previous_ = new IconButton(Icon::chevronLeft, tr("Previous month"));
  next_ = new IconButton(Icon::chevronRight, tr("Next month"));
  nav->addWidget(monthButton_);
  nav->addStretch(1);
  nav->addWidget(previous_);
  nav->addWidget(next_);
  column->addLayout(nav);
  grid_ = new CalendarGrid(first_, last_, body);
  grid_->setObjectName(QStringLiteral("calendar"));
  grid_->setAccessibleName(tr("Calendar"));
  column->addWidget(grid_, 0, Qt::AlignHCenter);

  // Years in three columns, the size of the month grid it replaces.
  years_ = new QScrollArea(body);
  years_->setObjectName(QStringLiteral("years"));
  years_->setFrameShape(QFrame::NoFrame);
  years_->setWidgetResizable(true);
  years_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  years_->setFixedSize(grid_->size());
  QPalette clear = years_->palette();
  clear.setColor(QPalette::Window, Qt::transparent);
  clear.setColor(QPalette::Base, Qt::transparent);
  years_->setPalette(clear);
  auto* yearGrid = new QWidget;
  auto* yearLayout = new QGridLayout(yearGrid);
  yearLayout->setContentsMargins(0, 0, 0, 0);
  yearLayout->setSpacing(8);
  // Fills row by row: in a range from 2020, 2024 has i = 4 and lands in row 1, column 1. showYears
  // finds a button by its object name and reads its text as a number, so both must keep the plain
  // year.
  for (int year = first_.year(), i = 0; year <= last_.year(); ++year, ++i) {
    auto* button = new Button(QString::number(year), ButtonKind::text, yearGrid);
    button->setObjectName(QStringLiteral("year%1").arg(year));
    button->setFixedHeight(36);
    connect(button, &QAbstractButton::clicked, this, [this, year] { chooseYear(year); });
    yearLayout->addWidget(button, i / 3, i % 3);
  }
  years_->setWidget(yearGrid);
  years_->hide();
  column->addWidget(years_, 0, Qt::AlignHCenter);
  connect(monthButton_, &QAbstractButton::clicked, this, [this] { showYears(!isShowingYears()); });
  // The body goes straight into the card, so the year list does not scroll inside another scroll
  // area.
  setContentScrollable(false);
  setContent(body);

  // Set before the first select below, whose onChange fills the headline and month button and sets
  // the arrows. All four widgets must exist by then.
  grid_->onChange = [this] { updateHeader(); };
  grid_->onActivate = [this] {
    Q_EMIT dateChosen(selectedDate());
    accept();
  };
  connect(previous_, &QAbstractButton::clicked, this, [this] { grid_->showMonth(grid_->month().addMonths(-1)); });
  connect(next_, &QAbstractButton::clicked, this, [this] { grid_->showMonth(grid_->month().addMonths(1)); });

  addResultAction(tr("Cancel"), QDialog::Rejected);
  // Added without a result of its own, so that dateChosen goes out before the dialog closes.
  Button* ok = addAction(tr("OK"));
  connect(ok, &QAbstractButton::clicked, this, [this] {
    Q_EMIT dateChosen(selectedDate());
    accept();
  });
  grid_->select(initial.isValid() ? initial : QDate::currentDate());
  // The custom header keeps the title label hidden, but this still sets the accessible name.
  setTitle(tr("Select date"));
  setWindowTitle(tr("Select date"));
}

QDate DatePickerDialog::selectedDate() const { return grid_->selected(); }

void DatePickerDialog::setSelectedDate(QDate date) { grid_->select(date); }

QDate DatePickerDialog::shownMonth() const { return grid_->month(); }

// Asks for the explicit hidden flag, since isVisible would be false for as long as the dialog
// itself is not shown.
bool DatePickerDialog::isShowingYears() const { return !years_->isHidden(); }

void DatePickerDialog::showYears(bool shown) {
  years_->setVisible(shown);
  grid_->setVisible(!shown);
  previous_->setVisible(!shown);
  next_->setVisible(!shown);
  monthButton_->setLeadingIcon(shown ? Icon::expandLess : Icon::expandMore);
  for (auto* b : years_->widget()->findChildren<Button*>()) {
    b->setKind(b->text().toInt() == grid_->selected().year() ? ButtonKind::filled : ButtonKind::text);
  }
  if (shown) {
    if (auto* current = years_->widget()->findChild<Button*>(QStringLiteral("year%1").arg(grid_->selected().year()))) {
      // Lays the buttons out first, as scrolling needs their final positions.
      years_->widget()->adjustSize();
      // Centres the year where the list's ends allow it: 280 / 2 - 18 leaves 122 pixels above and
      // below the 36-pixel button.
      years_->ensureWidgetVisible(current, 0, years_->height() / 2 - 18);
      current->setFocus(Qt::OtherFocusReason);
    }
  } else {
    grid_->setFocus(Qt::OtherFocusReason);
  }
}

void DatePickerDialog::chooseYear(int year) {
  const QDate selected = grid_->selected();
  // The same day and month in the chosen year; 29 February falls back to 28.
  QDate moved(year, selected.month(), 1);
  // For 29 February moved to 2023 this adds min(29, 28) - 1 = 27 days to the 1st. The select below
  // still clamps, so a year at the edge of the range may give another day or month.
  moved = moved.addDays(qMin(selected.day(), moved.daysInMonth()) - 1);
  grid_->select(moved);
  showYears(false);
}

// The headline follows the selection and the button the month on show, which differ after paging.
void DatePickerDialog::updateHeader() {
  const QLocale locale;
  const QDate d = grid_->selected();
  headline_->setText(locale.toString(d, QStringLiteral("ddd, MMM d")));
  monthButton_->setText(locale.toString(grid_->month(), QStringLiteral("MMMM yyyy")));
  monthButton_->updateGeometry();
  const QDate m = grid_->month();
  // Both sides are first days of months, so each arrow goes off exactly at the month that holds
  // the bound.
  previous_->setEnabled(m > QDate(first_.year(), first_.month(), 1));
  next_->setEnabled(m < QDate(last_.year(), last_.month(), 1));
}

}  // namespace venquil::ui
