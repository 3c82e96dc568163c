#pragma once
// The view of every route: pages, the main shell's areas and dialogs. One
// function per route value, chosen by std::visit, so a route without a view
// does not compile. The services are handed in; nothing is read from
// process-wide defaults.
#include <QString>
#include <QWidget>
#include <optional>

#include "screens/route.h"
#include "screens/screen_context.h"
#include "services/auth_service.h"

namespace venquil {

class BackupFiles;
class DriveBackups;
class FileDialogs;
class MockDbService;
namespace backend {
class SignInService;
}

struct RouteServices {
  // All three are empty when the backend did not start: the start-up page
  // then says why in `backendError`, and every other page too.
  std::optional<AuthService> auth;
  MockDbService* store = nullptr;
  backend::SignInService* signIn = nullptr;
  QString backendError;
  // The platform's file dialogs (tests answer them themselves).
  FileDialogs* files = nullptr;
  // The settings page's data actions: the backup file and Google Drive.
  BackupFiles* backups = nullptr;
  DriveBackups* drive = nullptr;
};

class RouteViews {
 public:
  explicit RouteViews(RouteServices services) : services_(std::move(services)) {}

  // A widget for a page or an area, a QDialog for a dialog route. Usable as
  // a NavigatorContext::ViewFactory; the services must outlive the views.
  QWidget* operator()(const Route& route, ScreenContext& context) const;

 private:
  RouteServices services_;
};

}  // namespace venquil
