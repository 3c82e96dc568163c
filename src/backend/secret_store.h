// Small secrets (refresh tokens and the like) in the system's credential
// store. A secret is never written to a file in clear: when no credential
// store can be reached, it is simply not kept.
#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace venquil::backend {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None when nothing is kept under the key, or the store cannot be reached.
  virtual QCoro::Task<std::optional<QString>> readSecret(QString key) = 0;
  // False when the secret could not be kept; one console line says why.
  virtual QCoro::Task<bool> writeSecret(QString key, QString secret) = 0;
  virtual QCoro::Task<> deleteSecret(QString key) = 0;
};

// Kept for the life of the object; for tests and for sessions that must
// leave nothing behind.
class MemorySecretStore : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> readSecret(QString key) override;
  QCoro::Task<bool> writeSecret(QString key, QString secret) override;
  QCoro::Task<> deleteSecret(QString key) override;

 private:
  QHash<QString, QString> secrets_;
};

// The system's credential store (Keychain, Credential Manager, Secret
// Service) through QtKeychain, entries filed under `service`.
class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service);
  QCoro::Task<std::optional<QString>> readSecret(QString key) override;
  QCoro::Task<bool> writeSecret(QString key, QString secret) override;
  QCoro::Task<> deleteSecret(QString key) override;

 private:
  QString service_;
};

}  // namespace venquil::backend
