/*
 * Keeps secrets by key, either in a hash in memory or in the system's credential store through
 * QtKeychain jobs. A keychain method builds its job as a local of the coroutine, sets the key,
 * awaits finished(), and only then reads job.error(). A failure of the store becomes a log line,
 * plus none or false where there is a result to give.
 */
#include "backend/secret_store.h"

#include <qt6keychain/keychain.h>
#include <QCoro/QCoroSignal>

#include "core/log.h"

namespace venquil::backend {
namespace {

// Never names the secret itself, only the key and the store's complaint.
void reportUnavailable(const QString& what, const QString& key, const QKeychain::Job& job) {
  logLine(QStringLiteral("[SecretStore] %1 \"%2\": the system's credential store is not available (%3)")
              .arg(what, key, job.errorString()));
}

template <typename JobT>
QCoro::Task<> finished(JobT& job) {
  // The job is a local of the calling coroutine, which still reads its error after the wait, so
  // QtKeychain must not delete it on completion, as it does by default.
  job.setAutoDelete(false);
  // A plain-text fallback file is exactly what this store promises not to write.
  job.setInsecureFallback(false);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
}

}  // namespace

QCoro::Task<std::optional<QString>> MemorySecretStore::readSecret(QString key) {
  const auto it = secrets_.constFind(key);
  if (it == secrets_.constEnd()) co_return std::nullopt;
  co_return *it;
}

QCoro::Task<bool> MemorySecretStore::writeSecret(QString key, QString secret) {
  secrets_.insert(key, secret);
  co_return true;
}

QCoro::Task<> MemorySecretStore::deleteSecret(QString key) {
  secrets_.remove(key);
  co_return;
}

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::readSecret(QString key) {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(key);
  co_await finished(job);
  if (job.error() == QKeychain::NoError) co_return job.textData();
  // A missing entry is an ordinary answer and is not logged. The caller gets none either way.
  if (job.error() != QKeychain::EntryNotFound) reportUnavailable(QStringLiteral("Could not read"), key, job);
  co_return std::nullopt;
}

QCoro::Task<bool> KeychainSecretStore::writeSecret(QString key, QString secret) {
  QKeychain::WritePasswordJob job(service_);
  job.setKey(key);
  job.setTextData(secret);
  co_await finished(job);
  if (job.error() == QKeychain::NoError) co_return true;
  reportUnavailable(QStringLiteral("Not keeping"), key, job);
  co_return false;
}

QCoro::Task<> KeychainSecretStore::deleteSecret(QString key) {
  QKeychain::DeletePasswordJob job(service_);
  job.setKey(key);
  co_await finished(job);
  // An entry already gone counts as deleted.
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
    reportUnavailable(QStringLiteral("Could not delete"), key, job);
  }
}

}  // namespace venquil::backend
