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

// Call first in main(). A company's records are made on the data engine's
// worker and then used and dropped on the window's thread; with the C
// library's arena per thread, memory freed by one cannot serve the other,
// and visiting every area of a large company peaked about 10% higher.
void useOneHeap();

struct BackendStart {
  std::unique_ptr<AppBackend> backend;  // null when it failed
  QString error;                        // why it failed
};
// "Initializing Firebase...", then the backend, then the success or the
// CRITICAL line. Never throws.
QCoro::Task<BackendStart> initializeBackend(BackendOptions options, LinePrinter print = logLine);

}  // namespace venquil
