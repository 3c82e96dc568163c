/*
 * Hands each caller the same notifier, built on first use.
 */
#include "ui/core/theme_mode.h"

namespace venquil::ui {

ThemeModeNotifier& themeNotifier() {
  static ThemeModeNotifier notifier;
  return notifier;
}

}  // namespace venquil::ui
