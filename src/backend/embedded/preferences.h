// Preferences of the embedded backend: values by key in the data file. Large
// values (the guest's workspace) are kept in pieces, so a change rewrites only
// the pieces that differ.
#pragma once

#include "backend/preferences_store.h"

namespace venquil::backend::embedded {

class Engine;

class EmbeddedPreferencesStore : public PreferencesStore {
 public:
  explicit EmbeddedPreferencesStore(Engine& engine) : engine_(engine) {}

  QCoro::Task<std::optional<QByteArray>> bytes(QString key) override;
  QCoro::Task<> setBytes(QString key, QByteArray value) override;
  QCoro::Task<> remove(QString key) override;

 private:
  Engine& engine_;
};

}  // namespace venquil::backend::embedded
