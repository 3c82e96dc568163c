#pragma once
// The circle avatar: initials, an icon, or a picture scaled to cover the
// circle and cut to it.
#include <QImage>

#include "ui/icons.h"
#include "ui/label.h"
#include "ui/style.h"

namespace venquil::ui {

struct AvatarContent {
  QString text;
  Icon icon = Icon::none;
  QImage image;
};

// The circle's colours; container roles by default, or fixed colours (an
// account type's colour with white text).
struct AvatarColors {
  ColorRole background = &ColorScheme::primaryContainer;
  ColorRole foreground = &ColorScheme::onPrimaryContainer;
  std::optional<QColor> fixedBackground;
  std::optional<QColor> fixedForeground;

  QColor resolvedBackground() const { return fixedBackground.value_or(colors().*background); }
  QColor resolvedForeground() const { return fixedForeground.value_or(colors().*foreground); }
};

// Paints an avatar in circle (its bounding square). Pictures are scaled to
// cover the circle: the middle of the picture shows, never stretched.
void paintAvatar(QPainter& p, const QRectF& circle, const AvatarContent& content, const QColor& background,
                 const QColor& foreground, const TextStyle& textStyle);

class Avatar : public KitButton {
  Q_OBJECT

 public:
  explicit Avatar(int radius = 20, QWidget* parent = nullptr);

  void setRadius(int radius);
  int radius() const { return radius_; }
  void setInitials(const QString& text);
  void setIcon(Icon icon);
  // A null image falls back to the initials or icon already set.
  void setImage(const QImage& image);
  void setColors(const AvatarColors& colors);
  // Text style of the initials; bold, sized for the circle unless set.
  void setTextStyle(const TextStyle& style);
  // A small circle on the lower right, e.g. a camera over a profile picture.
  void setBadge(Icon icon);
  // Clickable avatars take focus and show the pointing hand; plain ones do not.
  void setClickable(bool clickable);

  const AvatarContent& content() const { return content_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int radius_;
  AvatarContent content_;
  AvatarColors colors_;
  std::optional<TextStyle> textStyle_;
  Icon badge_ = Icon::none;
  bool clickable_ = false;
};

}  // namespace venquil::ui
