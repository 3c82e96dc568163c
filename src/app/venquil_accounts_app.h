#pragma once
// The application's window: its title, light and dark themes from one seed
// colour following `themeNotifier` with a short cross-fade, and the page
// stack whose root is the start-up router.
#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "app/route_views.h"
#include "screens/navigator_context.h"
#include "ui/theme_mode.h"

namespace venquil::ui {
class Navigator;
}
namespace venquil::backend::google {
class GoogleAccountSignIn;
}

namespace venquil {

class AppBackend;
class BackupService;
class FileSaver;
class NativeFileDialogs;

inline constexpr int kThemeFadeMs = 200;

class VenquilAccountsApp : public QMainWindow {
  Q_OBJECT
 public:
  // `backend` may be null when it failed to start; `backendError` then says why.
  explicit VenquilAccountsApp(AppBackend* backend, QString backendError = {}, QWidget* parent = nullptr);
  ~VenquilAccountsApp() override;

  [[nodiscard]] ui::Navigator* navigator() const { return navigator_; }
  [[nodiscard]] ScreenContext& context() { return *context_; }

  // The view of a route, for this window's context.
  QWidget* makeView(const Route& route, ScreenContext& context);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Applies the brightness the mode stands for now; with `fade`, the old
  // look fades out over the new one.
  void applyThemeMode(bool fade);
  // Shows or ends the note that the browser is open for a Google account
  // choice, which Cancel gives up.
  void showBrowserWait(backend::google::GoogleAccountSignIn* google, bool waiting);

  AppBackend* backend_;
  QString backendError_;
  ui::Navigator* navigator_;
  std::unique_ptr<NativeFileDialogs> files_;
  std::unique_ptr<FileSaver> saver_;
  std::unique_ptr<BackupService> backups_;
  std::unique_ptr<RouteViews> views_;
  std::unique_ptr<NavigatorContext> context_;
  QPointer<QDialog> browserWait_;
};

}  // namespace venquil
