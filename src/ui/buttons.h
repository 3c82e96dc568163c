#pragma once
// Material 3 buttons: common buttons (filled, elevated, tonal, outlined,
// text), icon buttons and floating buttons.
#include <QBasicTimer>

#include <optional>

#include "ui/icons.h"
#include "ui/style.h"

namespace venquil::ui {

enum class ButtonKind { filled, elevated, tonal, outlined, text };
// A tone changes the colours of a button: danger is the scheme's error
// colour (a red outlined button, red text), success a green with white text
// (filled, in both themes). A busy filled button's spinner is white.
enum class ButtonTone { normal, danger, success };

class Button : public KitButton {
  Q_OBJECT

 public:
  explicit Button(const QString& text = {}, ButtonKind kind = ButtonKind::filled, QWidget* parent = nullptr);

  void setKind(ButtonKind kind);
  ButtonKind kind() const { return kind_; }
  void setTone(ButtonTone tone);
  ButtonTone tone() const { return tone_; }
  void setLeadingIcon(Icon icon);
  Icon leadingIcon() const { return icon_; }
  // Puts the icon after the label (a drop-down arrow) instead of before it.
  void setIconAtEnd(bool atEnd);

  // Busy shows a small spinner (20 px, stroke 2) in place of the label, or in
  // place of the icon when keepLabel is true. It does not disable the button:
  // the screen decides that, as it decides everything else the flag means.
  void setBusy(bool busy, bool keepLabel = false);
  bool isBusy() const { return busy_; }

  // Stretches the button across the width of its layout.
  void setFullWidth(bool fullWidth);
  // The label's type style; labelLarge unless set.
  void setTextStyle(const TextStyle& style);
  // Corner radius; a full pill unless set.
  void setCornerRadius(std::optional<qreal> radius);
  // Raises the resting elevation (filled buttons rest flat; elevated at 1).
  void setElevation(int level);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  struct Colors {
    QColor container;
    QColor content;
    QColor outline;
  };
  Colors resolvedColors() const;

  ButtonKind kind_;
  ButtonTone tone_ = ButtonTone::normal;
  Icon icon_ = Icon::none;
  bool busy_ = false;
  bool busyKeepsLabel_ = false;
  bool iconAtEnd_ = false;
  TextStyle textStyle_;
  std::optional<qreal> radius_;
  std::optional<int> elevation_;
  QBasicTimer spinTimer_;
};

enum class IconButtonKind { standard, filled, tonal, outlined };

class IconButton : public KitButton {
  Q_OBJECT

 public:
  explicit IconButton(Icon icon, const QString& toolTip = {}, QWidget* parent = nullptr);

  void setIcon(Icon icon);
  Icon icon() const { return icon_; }
  void setIconStyle(IconStyle style);
  void setKind(IconButtonKind kind);
  void setTone(ButtonTone tone);
  // A fixed icon colour, for example white on a primary circle.
  void setIconColor(std::optional<QColor> color);
  void setIconSize(int size);

  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon icon_;
  IconStyle style_ = IconStyle::outlined;
  IconButtonKind kind_ = IconButtonKind::standard;
  ButtonTone tone_ = ButtonTone::normal;
  std::optional<QColor> iconColor_;
  int iconSize_ = 24;
};

// The floating action button: a square-ish 56 px button with an icon, or,
// with a label, the extended floating button.
class FloatingButton : public KitButton {
  Q_OBJECT

 public:
  explicit FloatingButton(Icon icon, const QString& label = {}, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon icon_;
};

}  // namespace venquil::ui
