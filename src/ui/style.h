#pragma once
// Painting helpers every kit widget shares: state layers, elevation, focus
// rings, text in a type-scale style, the progress arc, and the few colours
// the screens ask for that Material 3 has no role for (green, orange, blue).
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "ui/theme.h"

class QPainter;
class QPainterPath;

namespace venquil::ui {

// Opacities of the Material 3 state layers and disabled content.
namespace state_opacity {
inline constexpr qreal hover = 0.08;
inline constexpr qreal focus = 0.10;
inline constexpr qreal pressed = 0.10;
inline constexpr qreal dragged = 0.16;
inline constexpr qreal disabledContainer = 0.12;
inline constexpr qreal disabledContent = 0.38;
}  // namespace state_opacity

// Colours for meaning the scheme does not carry (success, warning, info,
// an accent purple), toned for the brightness so text on them stays legible.
struct AccentColors {
  QColor success;
  QColor onSuccess;
  QColor successContainer;
  QColor onSuccessContainer;
  QColor warning;
  QColor info;
  QColor purple;

  static AccentColors forScheme(const ColorScheme& scheme);
  friend bool operator==(const AccentColors&, const AccentColors&) = default;
};

inline const ColorScheme& colors() { return Theme::instance().colors(); }
inline const Typography& typography() { return Theme::instance().typography(); }
inline AccentColors accents() { return AccentColors::forScheme(colors()); }
inline QFont fontFor(const TextStyle& style) { return typography().font(style); }

QColor withAlpha(QColor color, qreal alpha);
// The colour for text and icons on a fixed fill: white on a dark fill, and on
// a light one (amber, orange) the darkest tone of the fill's own hue, as
// Material pairs a colour with its on-colour.
QColor onColorFor(const QColor& fill);
// color with a state layer of overlay at the given opacity on top.
QColor blend(const QColor& color, const QColor& overlay, qreal opacity);

// The pointer and keyboard state of an interactive area, for its state layer.
struct Interaction {
  bool hovered = false;
  bool pressed = false;
  bool focusVisible = false;
  qreal layerOpacity() const;
};

// A soft shadow below a rounded rectangle, Material elevation level 0..5.
void paintShadow(QPainter& p, const QRectF& rect, qreal radius, int level);
// The keyboard focus indicator, a ring just inside rect.
void paintFocusRing(QPainter& p, const QRectF& rect, qreal radius);
// The indeterminate progress arc at phase 0..1 of its cycle.
void paintSpinnerArc(QPainter& p, const QRectF& rect, qreal phase, const QColor& color, qreal stroke);
// One line of text, elided to fit, in a type-scale style.
void paintText(QPainter& p, const QRectF& rect, int flags, const QString& text, const TextStyle& style,
               const QColor& color);
// The width one line of text takes in a style.
int textWidth(const QString& text, const TextStyle& style);

// Repaints widget whenever the application theme changes. Returns nothing to
// disconnect: the connection ends with the widget.
void followTheme(QWidget* widget);

// The common behaviour of the kit's buttons: the theme, hover, the focus ring
// that only keyboard focus shows, Enter and Return press like Space, and the
// pointing-hand cursor.
class KitButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit KitButton(QWidget* parent = nullptr);

 protected:
  Interaction interaction() const;
  bool focusVisible() const { return focusVisible_; }

  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool focusVisible_ = false;
  bool hovered_ = false;
};

}  // namespace venquil::ui
