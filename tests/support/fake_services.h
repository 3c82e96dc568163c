// A preferences store in memory, for tests of what stands on it. The sign-in
// service of the tests is ScriptedSignInService.
#pragma once

#include "backend/backend_error.h"
#include "backend/preferences_store.h"

#include <QMap>

namespace venquil::test {

// Values in a map; `failOn` makes every write of that key fail, and
// `failRemoveOn` every removal of that key.
class MemoryPreferences : public backend::PreferencesStore {
 public:
  QMap<QString, QString> values;
  QString failOn;
  QString failRemoveOn;
  int writes = 0;

  QCoro::Task<std::optional<QString>> value(QString key) override {
    if (!values.contains(key)) co_return std::nullopt;
    co_return values.value(key);
  }
  QCoro::Task<> setValue(QString key, QString value) override {
    ++writes;
    if (key == failOn)
      throw backend::BackendError(backend::codes::kResourceExhausted, QStringLiteral("The disk is full."));
    values.insert(key, value);
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    if (key == failRemoveOn)
      throw backend::BackendError(backend::codes::kResourceExhausted, QStringLiteral("The disk is full."));
    values.remove(key);
    co_return;
  }
};

}  // namespace venquil::test
