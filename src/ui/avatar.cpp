/*
 * Paints a round avatar and wraps it in a widget. paintAvatar draws the disc and one content into
 * a given circle, with no need of a widget. Avatar keeps the content, colours and text style,
 * passes them on from paintEvent, then adds the hover layer, badge and focus ring on top. The
 * setters store a value and ask for a repaint, so several calls in a row are drawn together when
 * Qt sends the paint event.
 */
#include "ui/avatar.h"

#include <QPainter>
#include <QPainterPath>

namespace venquil::ui {

void paintAvatar(QPainter& p, const QRectF& circle, const AvatarContent& content, const QColor& background,
                 const QColor& foreground, const TextStyle& textStyle) {
  // The picture's clip and the pen and brush must not reach what the caller paints next, such as
  // the badge in Avatar::paintEvent.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawEllipse(circle);
  // The order is the priority: a picture wins over an icon and an icon over text, whatever else is
  // set.
  if (!content.image.isNull()) {
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    const QSizeF source = content.image.size();
    // The larger ratio covers the circle: a 200 by 100 picture in a 40 px circle gives max(0.2,
    // 0.4) = 0.4, is drawn 80 by 40, and loses 20 px at each side.
    const qreal scale = qMax(circle.width() / source.width(), circle.height() / source.height());
    const QSizeF drawn = source * scale;
    const QRectF target(circle.center().x() - drawn.width() / 2, circle.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    p.drawImage(target, content.image);
  } else if (content.icon != Icon::none) {
    const qreal s = qRound(circle.width() * 0.6);
    paintIcon(p, QRectF(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s), content.icon, foreground);
  } else if (!content.text.isEmpty()) {
    paintText(p, circle, Qt::AlignCenter, content.text, textStyle, foreground);
  }
  p.restore();
}

Avatar::Avatar(int radius, QWidget* parent) : KitButton(parent), radius_(radius) {
  setClickable(false);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Avatar::setRadius(int radius) {
  radius_ = radius;
  updateGeometry();
  update();
}

void Avatar::setInitials(const QString& text) {
  content_.text = text;
  update();
}

void Avatar::setIcon(Icon icon) {
  content_.icon = icon;
  update();
}

void Avatar::setImage(const QImage& image) {
  content_.image = image;
  update();
}

void Avatar::setColors(const AvatarColors& colors) {
  colors_ = colors;
  update();
}

void Avatar::setTextStyle(const TextStyle& style) {
  textStyle_ = style;
  update();
}

void Avatar::setBadge(Icon icon) {
  badge_ = icon;
  update();
}

void Avatar::setClickable(bool clickable) {
  clickable_ = clickable;
  setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A plain avatar lets the mouse through, so a click on it reaches the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
}

QSize Avatar::sizeHint() const { return {2 * radius_, 2 * radius_}; }

void Avatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(0, 0, 2 * radius_, 2 * radius_);
  // Radius 20 gives 16 for the size; radius 10 would give 8 and is held at 10.
  TextStyle style = textStyle_.value_or(TextStyle{qMax(10, qRound(radius_ * 0.8)), QFont::Bold, 2 * radius_, 0});
  paintAvatar(p, circle.translated((width() - circle.width()) / 2, (height() - circle.height()) / 2), content_,
              colors_.resolvedBackground(), colors_.resolvedForeground(), style);
  if (clickable_) {
    if (const qreal layer = interaction().layerOpacity(); layer > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(colors().onSurface, layer));
      p.drawEllipse(circle);
    }
  }
  if (badge_ != Icon::none) {
    // Radius 40 gives a badge radius of 12.8; below about 31 the floor of 10 takes over.
    const qreal r = qMax<qreal>(10, radius_ * 0.32);
    const QRectF badge(circle.right() - 2 * r, circle.bottom() - 2 * r, 2 * r, 2 * r);
    p.setPen(QPen(colors().surface, 2));
    p.setBrush(colors().primary);
    p.drawEllipse(badge);
    paintIcon(p, badge.adjusted(r * 0.45, r * 0.45, -r * 0.45, -r * 0.45), badge_, colors().onPrimary);
  }
  if (clickable_ && focusVisible() && hasFocus()) paintFocusRing(p, circle, radius_);
}

}  // namespace venquil::ui
