#pragma once
// The platform's file dialogs as a service, so that states (Qt Core only)
// can ask for a path and tests can answer without a window. The app gives
// the native dialogs; they never block the event loop.
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

namespace venquil {

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // `filter` is a Qt name filter such as "JSON files (*.json)". Each call
  // completes with the chosen path, or none when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> openFile(QString title, QString filter) = 0;
  virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QString filter) = 0;
};

}  // namespace venquil
