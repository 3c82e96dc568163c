// A preferences store in memory, for tests of what stands on it. The sign-in
// service of the tests is ScriptedSignInService.
#pragma once

#include "backend/backend_error.h"
#include "backend/preferences_store.h"

#include <QMap>

namespace venquil::test {

// Values in a map, kept as texts so tests read and seed them as such; `failOn`
// makes every write of that key fail, and `failRemoveOn` every removal of that
// key. The byte operations go through the text ones, so a test that slows or
// breaks `value` or `setValue` reaches every caller.
class MemoryPreferences : public backend::PreferencesStore {
 public:
  QMap<QString, QString> values;
  QString failOn;
  QString failRemoveOn;
  int writes = 0;

  virtual QCoro::Task<std::optional<QString>> value(QString key) {
    if (!values.contains(key)) co_return std::nullopt;
    co_return values.value(key);
  }
  virtual QCoro::Task<> setValue(QString key, QString value) {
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

  QCoro::Task<std::optional<QByteArray>> bytes(QString key) final {
    auto read = value(key);
    const std::optional<QString> text = co_await std::move(read);
    if (!text) co_return std::nullopt;
    co_return text->toUtf8();
  }
  QCoro::Task<> setBytes(QString key, QByteArray value) final {
    QString text = QString::fromUtf8(value);
    auto write = setValue(key, text);
    co_await std::move(write);
  }
};

}  // namespace venquil::test
