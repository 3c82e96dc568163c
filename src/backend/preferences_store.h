// Text values by key, kept across restarts of the program.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace venquil::backend {

// Every operation may throw BackendError.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;
  // None when the key was never written or was removed.
  virtual QCoro::Task<std::optional<QString>> value(QString key) = 0;
  virtual QCoro::Task<> setValue(QString key, QString value) = 0;
  // Removing a key that is not there is no error.
  virtual QCoro::Task<> remove(QString key) = 0;
};

}  // namespace venquil::backend
