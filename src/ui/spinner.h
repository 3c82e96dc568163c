#pragma once
// Progress: the indeterminate circular spinner, in any size, stroke and
// colour; and the row of dots that says which step of a few a form is on.
#include <QBasicTimer>
#include <QColor>
#include <QWidget>

#include <optional>

namespace venquil::ui {

// The phase 0..1 every spinner shows now; all spinners turn together.
qreal spinnerPhase();

class Spinner : public QWidget {
  Q_OBJECT

 public:
  // size: the diameter in logical pixels; stroke: the line width.
  explicit Spinner(int size = 40, qreal stroke = 4, QWidget* parent = nullptr);

  void setDiameter(int size);
  int diameter() const { return size_; }
  void setStroke(qreal stroke);
  qreal stroke() const { return stroke_; }
  // Without a colour the spinner follows the theme's primary colour.
  void setColor(std::optional<QColor> color);

  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int size_;
  qreal stroke_;
  std::optional<QColor> color_;
  QBasicTimer timer_;
};

// A row of small circles, one per step; the current one in the primary
// colour, the others in the outline-variant colour.
class StepDots : public QWidget {
  Q_OBJECT

 public:
  explicit StepDots(int count = 3, QWidget* parent = nullptr);

  void setCount(int count);
  int count() const { return count_; }
  void setCurrent(int index);
  int current() const { return current_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int count_;
  int current_ = 0;
};

}  // namespace venquil::ui
