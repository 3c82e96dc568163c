#pragma once
// Choosing among a few things: choice chips, switches and switch rows, tabs.
#include <QVariantAnimation>

#include "ui/label.h"
#include "ui/style.h"

namespace venquil::ui {

class ChoiceChip : public KitButton {
  Q_OBJECT

 public:
  explicit ChoiceChip(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A row of chips of which exactly one is chosen; choosing the chosen chip
// keeps it chosen.
class ChoiceChips : public QWidget {
  Q_OBJECT

 public:
  explicit ChoiceChips(const QStringList& labels = {}, QWidget* parent = nullptr);

  void setLabels(const QStringList& labels);
  QStringList labels() const;
  void setCurrentIndex(int index);
  int currentIndex() const { return current_; }
  QString currentText() const;
  ChoiceChip* chip(int index) const { return chips_.value(index); }

 Q_SIGNALS:
  void currentIndexChanged(int index);

 private:
  QList<ChoiceChip*> chips_;
  int current_ = -1;
};

class Switch : public KitButton {
  Q_OBJECT

 public:
  explicit Switch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {52, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void checkStateSet() override;
  void nextCheckState() override;

 private:
  QVariantAnimation animation_;
  qreal position_ = 0;
};

// A title, an optional subtitle and a switch at the end; a click anywhere on
// the row flips the switch.
class SwitchRow : public KitButton {
  Q_OBJECT

 public:
  explicit SwitchRow(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

  Switch* toggle() const { return switch_; }
  bool isOn() const;
  void setOn(bool on);
  QSize sizeHint() const override;

 Q_SIGNALS:
  void toggled(bool on);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString title_;
  QString subtitle_;
  Switch* switch_;
};

// Primary tabs: equal-width labels with an indicator under the chosen one.
class TabBar : public QWidget {
  Q_OBJECT

 public:
  explicit TabBar(const QStringList& labels = {}, QWidget* parent = nullptr);

  void setLabels(const QStringList& labels);
  int count() const { return static_cast<int>(labels_.size()); }
  void setCurrentIndex(int index);
  int currentIndex() const { return current_; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int indexAt(const QPoint& pos) const;
  QRectF tabRect(int index) const;

  QStringList labels_;
  int current_ = 0;
  int hovered_ = -1;
  bool focusVisible_ = false;
  QVariantAnimation animation_;
  qreal indicator_ = 0;
};

}  // namespace venquil::ui
