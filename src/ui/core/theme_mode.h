#pragma once
// The theme mode the user chose: light, dark, or whatever the platform uses.
// It lives in memory only: every start of the program follows the platform
// again. The window applies it (ui/theme_mode.h); screens with a theme menu
// write it, which needs nothing beyond Qt Core.
#include <QObject>

namespace venquil::ui {

enum class ThemeMode { light, dark, system };

class ThemeModeNotifier : public QObject {
  Q_OBJECT
 public:
  explicit ThemeModeNotifier(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] ThemeMode mode() const { return mode_; }
  // Emits modeChanged only when the mode really changes.
  void setMode(ThemeMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    Q_EMIT modeChanged(mode_);
  }

 Q_SIGNALS:
  void modeChanged(venquil::ui::ThemeMode mode);

 private:
  ThemeMode mode_ = ThemeMode::system;
};

// The one mode of the running program.
ThemeModeNotifier& themeNotifier();

}  // namespace venquil::ui
