// The program: register the platform services, start the toolkit and the
// backend, then show the window. There are no arguments and no settings
// outside the build.
#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <memory>

#include "app/print_preview.h"
#include "app/startup.h"
#include "app/venquil_accounts_app.h"
#include "core/log.h"
#include "ui/kit.h"
#include "ui/theme_mode.h"

int main(int argc, char** argv) {
  using namespace venquil;
  useOneHeap();
  QCoreApplication::setOrganizationName(QStringLiteral("Venquil"));
  QCoreApplication::setApplicationName(QStringLiteral("Venquil Accounts"));
  registerNativeServices();

  logLine(QStringLiteral("--- APP STARTING ---"));
  // Qt reads the command line for its own options; the program takes none.
  QApplication app(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Venquil Accounts"));
  // Lets the desktop match the window to the installed entry and its icon;
  // the window's own icon serves where nothing is installed.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.venquil.Accounts"));
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/Venquil.png")));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ui::rememberPlatformPalette();
  ui::installKit(app);

  // The window comes when the backend has started (or failed to); the
  // backend is declared first so that it outlives the window.
  BackendStart start;
  std::unique_ptr<VenquilAccountsApp> window;
  std::unique_ptr<PrintPreviewHandOver> printPreview;
  QCoro::connect(initializeBackend(AppBackend::buildOptions()), &app, [&start, &window, &printPreview](auto&& started) {
    start = std::move(started);
    logLine(QStringLiteral("Starting the user interface..."));
    window = std::make_unique<VenquilAccountsApp>(start.backend.get(), start.error);
    printPreview = std::make_unique<PrintPreviewHandOver>(window.get());
    InvoicePdfService::setPrintHandOver(printPreview.get());
    window->show();
  });
  const int code = QApplication::exec();
  InvoicePdfService::setPrintHandOver(nullptr);
  window.reset();
  return code;
}
