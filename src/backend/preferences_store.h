// Values by key, kept across restarts of the program.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace venquil::backend {

// Values are bytes: the guest's workspace is megabytes of UTF-8 JSON, and a
// trip through QString would convert all of it twice on every change and
// every load. Every operation may throw BackendError.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;
  // None when the key was never written or was removed.
  virtual QCoro::Task<std::optional<QByteArray>> bytes(QString key) = 0;
  virtual QCoro::Task<> setBytes(QString key, QByteArray value) = 0;
  // Removing a key that is not there is no error.
  virtual QCoro::Task<> remove(QString key) = 0;

  // Texts, kept as UTF-8.
  QCoro::Task<std::optional<QString>> value(QString key) {
    const std::optional<QByteArray> stored = co_await bytes(std::move(key));
    if (!stored) co_return std::nullopt;
    co_return QString::fromUtf8(*stored);
  }
  QCoro::Task<> setValue(QString key, QString value) {
    QByteArray utf8 = value.toUtf8();
    co_await setBytes(std::move(key), std::move(utf8));
  }
};

}  // namespace venquil::backend
