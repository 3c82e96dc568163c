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

QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const backend::BackendError& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("an unknown error");
  }
}

QString appDataFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) throw std::runtime_error("the platform names no application data folder");
  return folder;
}

}  // namespace

bool registerNativeService(const QString& name, const std::function<void()>& registration, const LinePrinter& print) {
  std::exception_ptr error;
  try {
    registration();
    return true;
  } catch (...) {
    error = std::current_exception();
  }
  print(QStringLiteral("%1 registration threw an error: %2. The app may not function as expected.")
            .arg(name, describe(error)));
  return false;
}

void registerNativeServices(const LinePrinter& print) {
  registerNativeService(
      QStringLiteral("File dialogs"),
      [] {
        // The platform's own open and save dialogs, not Qt's drawn ones.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
      },
      print);
  registerNativeService(
      QStringLiteral("Application data folder"),
      [] {
        const QString folder = appDataFolder();
        if (!QDir().mkpath(folder)) {
          throw std::runtime_error(QStringLiteral("cannot create %1").arg(folder).toStdString());
        }
      },
      print);
  registerNativeService(
      QStringLiteral("Preferences store"),
      [] {
        // The preferences live in the data file in that folder: it must take writes.
        const QFileInfo folder(appDataFolder());
        if (!folder.isDir() || !folder.isWritable()) {
          throw std::runtime_error(QStringLiteral("%1 cannot be written").arg(folder.absoluteFilePath()).toStdString());
        }
      },
      print);
}

QCoro::Task<BackendStart> initializeBackend(BackendOptions options, LinePrinter print) {
  print(QStringLiteral("Initializing Firebase..."));
  BackendStart start;
  std::exception_ptr error;
  try {
    start.backend = std::make_unique<AppBackend>(options);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    try {
      auto starting = start.backend->start();
      co_await std::move(starting);
    } catch (...) {
      error = std::current_exception();
      start.backend.reset();
    }
  }
  if (error) {
    start.error = describe(error);
    print(QStringLiteral("CRITICAL: Firebase init failed: ") + start.error);
  } else {
    print(QStringLiteral("Firebase initialized successfully."));
  }
  co_return start;
}

void useOneHeap() { platform::useOneHeap(); }

}  // namespace venquil
