#pragma once
// The Material date picker: a month calendar in a dialog, with a year list
// behind the month's name.
#include <QDate>

#include "ui/dialogs.h"

class QScrollArea;

namespace venquil::ui {

class CalendarGrid;

// The month calendar with first and last selectable dates. OK accepts and
// emits dateChosen; Cancel, Esc or a click outside rejects.
class DatePickerDialog : public Dialog {
  Q_OBJECT

 public:
  DatePickerDialog(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);

  QDate selectedDate() const;
  void setSelectedDate(QDate date);
  QDate firstDate() const { return first_; }
  QDate lastDate() const { return last_; }
  // The month on show (its first day).
  QDate shownMonth() const;
  // The year list the month's name opens, to move years at once.
  bool isShowingYears() const;
  void chooseYear(int year);

 Q_SIGNALS:
  void dateChosen(QDate date);

 private:
  void updateHeader();
  void showYears(bool shown);

  QDate first_;
  QDate last_;
  Label* headline_;
  Button* monthButton_;
  QScrollArea* years_;
  IconButton* previous_;
  IconButton* next_;
  CalendarGrid* grid_;
};
}  // namespace venquil::ui
