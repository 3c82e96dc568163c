/*
 * Prepares the platform and then the backend, turning failures into log lines and return values so
 * that start-up can go on. registerNativeServices() runs its steps through
 * registerNativeService(), which catches what a step throws. initializeBackend() constructs the
 * backend, awaits its start and hands back either a running backend or the reason there is none.
 * The data folder has to be created before the preferences step tests it.
 */
#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <exception>

#include "backend/backend_error.h"
#include "core/log.h"
#include "core/platform.h"

namespace venquil {
namespace {

// What a failure without a sentence of its own is called.
const QString kUnknownError = QStringLiteral("an unknown error");

// Qt builds this path from the organization and application names, so those must be set before the
// first call or the folder will be a different one. An empty answer becomes an exception, which
// puts the reason into the caller's log line.
QString appDataFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) throw std::runtime_error("the platform names no application data folder");
  return folder;
}

}  // namespace

// An empty `registration` is caught too, because calling it throws std::bad_function_call inside
// the try.
bool registerNativeService(const QString& name, const std::function<void()>& registration) {
  QString failure;
  try {
    registration();
    return true;
  } catch (const std::exception& error) {
    failure = errorText(error);
  } catch (...) {
    failure = kUnknownError;
  }
  // Both texts go into one arg() call, so a "%2" that happens to stand in the name is not replaced
  // by the failure.
  logLine(
      QStringLiteral("%1 registration threw an error: %2. The app may not function as expected.").arg(name, failure));
  return false;
}

// The results are ignored, so a failed step does not keep the next from running.
void registerNativeServices() {
  registerNativeService(QStringLiteral("File dialogs"), [] {
    // The platform's own open and save dialogs, not Qt's drawn ones.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
  });
  registerNativeService(QStringLiteral("Application data folder"), [] {
    const QString folder = appDataFolder();
    // mkpath() also succeeds when the folder is already there, so later starts pass.
    if (!QDir().mkpath(folder)) {
      throw std::runtime_error(QStringLiteral("cannot create %1").arg(folder).toStdString());
    }
  });
  registerNativeService(QStringLiteral("Preferences store"), [] {
    // The preferences live in the data file in that folder: it must take writes.
    const QFileInfo folder(appDataFolder());
    if (!folder.isDir() || !folder.isWritable()) {
      throw std::runtime_error(QStringLiteral("%1 cannot be written").arg(folder.absoluteFilePath()).toStdString());
    }
  });
}

QCoro::Task<BackendStart> initializeBackend(BackendOptions options) {
  logLine(QStringLiteral("Initializing Firebase..."));
  BackendStart start;
  bool failed = false;
  try {
    // If the constructor throws, `backend` stays null and the start below is skipped.
    start.backend = std::make_unique<AppBackend>(options);
  } catch (const std::exception& error) {
    start.error = errorText(error);
    failed = true;
  } catch (...) {
    start.error = kUnknownError;
    failed = true;
  }
  if (!failed) {
    try {
      auto starting = start.backend->start();
      co_await std::move(starting);
    } catch (const std::exception& error) {
      start.error = errorText(error);
      failed = true;
    } catch (...) {
      start.error = kUnknownError;
      failed = true;
    }
    // A backend that was built but did not start is dropped, so a non-null pointer means a started
    // one.
    if (failed) start.backend.reset();
  }
  if (failed) {
    logLine(QStringLiteral("CRITICAL: Firebase init failed: ") + start.error);
  } else {
    logLine(QStringLiteral("Firebase initialized successfully."));
  }
  co_return start;
}

void useOneHeap() { platform::useOneHeap(); }

}  // namespace venquil
