/*
 * Gives a QApplication its fonts, style, palette and default font, then rebuilds the palette and
 * font whenever the theme changes. installKit is the entry point; applyPalette does the recurring
 * part and reads the current colours afresh on each run, so nothing here holds theme state.
 */
#include "ui/kit.h"

#include <QApplication>
#include <QPalette>

#include "ui/fonts.h"
#include "ui/kit_style.h"
#include "ui/style.h"

namespace venquil::ui {
namespace {

void applyPalette(QApplication& app) {
  const ColorScheme& c = colors();
  QPalette pal;
  pal.setColor(QPalette::Window, c.surface);
  pal.setColor(QPalette::WindowText, c.onSurface);
  pal.setColor(QPalette::Base, c.surface);
  pal.setColor(QPalette::AlternateBase, c.surfaceContainerLow);
  pal.setColor(QPalette::Text, c.onSurface);
  pal.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
  pal.setColor(QPalette::Button, c.surfaceContainerHigh);
  pal.setColor(QPalette::ButtonText, c.onSurface);
  pal.setColor(QPalette::Highlight, c.primary);
  pal.setColor(QPalette::HighlightedText, c.onPrimary);
  pal.setColor(QPalette::ToolTipBase, c.inverseSurface);
  pal.setColor(QPalette::ToolTipText, c.onInverseSurface);
  pal.setColor(QPalette::Link, c.primary);
  pal.setColor(QPalette::Mid, c.outlineVariant);
  pal.setColor(QPalette::Dark, c.outline);
  pal.setColor(QPalette::Light, c.surfaceContainerHighest);
  // setColor without a group writes all the colour groups, so the Disabled entries have to come
  // after the general ones or they would be overwritten.
  pal.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(c.onSurface, state_opacity::disabledContent));
  pal.setColor(QPalette::Disabled, QPalette::Text, withAlpha(c.onSurface, state_opacity::disabledContent));
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, withAlpha(c.onSurface, state_opacity::disabledContent));
  app.setPalette(pal);
  app.setFont(fontFor(typography().bodyMedium));
}

}  // namespace

void installKit(QApplication& app) {
  registerFonts();
  // Fusion under the kit's scroll bars draws tooltips and the rest from the
  // palette on every platform, so they follow the theme too.
  app.setStyle(new KitStyle);
  applyPalette(app);
  // With app as the context object the connection ends when app is destroyed, so the captured
  // reference cannot outlive it.
  QObject::connect(&Theme::instance(), &Theme::themeChanged, &app, [&app] { applyPalette(app); });
}

}  // namespace venquil::ui
