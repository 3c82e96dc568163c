#pragma once
// The steps of the program's start, each writing its progress line to the
// log.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "app/app_backend.h"

namespace venquil {

// Makes one platform service ready; a failure is logged and start-up goes on.
// False when it failed.
bool registerNativeService(const QString& name, const std::function<void()>& registration);
// The three the program needs: the native file dialogs, the application data
// folder and the preferences store.
void registerNativeServices();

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
QCoro::Task<BackendStart> initializeBackend(BackendOptions options);

}  // namespace venquil
