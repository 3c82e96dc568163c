#pragma once
// The steps of the program's start, each printing its progress line to the
// log.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "app/app_backend.h"
#include "core/log.h"

namespace venquil {

using LinePrinter = std::function<void(const QString&)>;

// Makes one platform service ready; a failure is printed and start-up goes on.
// False when it failed.
bool registerNativeService(const QString& name, const std::function<void()>& registration,
                           const LinePrinter& print = logLine);
// The three the program needs: the native file dialogs, the application data
// folder and the preferences store.
void registerNativeServices(const LinePrinter& print = logLine);

struct BackendStart {
  std::unique_ptr<AppBackend> backend;  // null when it failed
  QString error;                        // why it failed
};
// "Initializing Firebase...", then the backend, then the success or the
// CRITICAL line. Never throws.
QCoro::Task<BackendStart> initializeBackend(BackendOptions options, LinePrinter print = logLine);

}  // namespace venquil
