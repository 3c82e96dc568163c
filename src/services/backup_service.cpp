#include "services/backup_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "backend/backend_error.h"
#include "core/clock.h"
#include "core/date_time.h"
#include "services/backup_document.h"
#include "services/guest_backup.h"
#include "services/mock_db_service.h"

#include <QCoro/QCoroFuture>

namespace venquil {
namespace {

// Past this many records the document is encoded on a worker thread.
constexpr qsizetype kBackgroundRecords = 2000;

backend::BackendError fileError(const QString& text) { return {backend::codes::kUnavailable, text}; }

QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

// Empty on success, else why not.
QString writeWhole(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) return QStringLiteral("%1 is not a regular file.").arg(shownPath(path));
  // The owner's rights only: the file holds every staff member's PIN hash.
  const QString error = writeOwnerOnlyFile(path, [&bytes](const auto& sink) {
    return sink(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
  if (!error.isEmpty()) return QStringLiteral("%1 could not be written (%2).").arg(shownPath(path), error);
  return {};
}

// The file's bytes into `bytes`; empty on success, else why not.
QString readWhole(const QString& path, QByteArray& bytes) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("%1 does not exist.").arg(shownPath(path));
  // A folder, a device or a pipe: reading one could hang or never end.
  if (!info.isFile()) return QStringLiteral("%1 is not a regular file.").arg(shownPath(path));
  const QString tooLarge = QStringLiteral("%1 is larger than %2 MB, too large for a backup.")
                               .arg(shownPath(path))
                               .arg(backup::kMaxFileBytes >> 20);
  if (info.size() > backup::kMaxFileBytes) return tooLarge;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return QStringLiteral("%1 could not be read (%2).").arg(shownPath(path), file.errorString());
  }
  // Skipped rather than cut off afterwards, which would move every byte.
  if (file.peek(3) == "\xEF\xBB\xBF") file.skip(3);
  bytes = file.read(backup::kMaxFileBytes + 1);
  if (bytes.size() > backup::kMaxFileBytes) {
    bytes.clear();
    return tooLarge;
  }
  if (!QByteArrayView(bytes).isValidUtf8()) {
    bytes.clear();
    return QStringLiteral("%1 is not UTF-8 text.").arg(shownPath(path));
  }
  return {};
}

}  // namespace

QCoro::Task<bool> FileSaver::save(QString fileName, QByteArray bytes) {
  const QString title = kTitle;
  const QString filter = kFilter;
  auto choose = dialogs_.saveFile(title, fileName, filter);
  const std::optional<QString> path = co_await std::move(choose);
  if (!path || path->isEmpty()) co_return false;
  const QString target = *path;
  const auto work = [target, bytes] { return writeWhole(target, bytes); };
  QFuture<QString> future = QtConcurrent::run(work);
  const QString error = co_await future;
  if (!error.isEmpty()) throw fileError(error);
  co_return true;
}

QString BackupService::proposedFileName() {
  return QStringLiteral("venquil_backup_") + QString::number(clock::nowMs()) + QStringLiteral(".json");
}

QCoro::Task<bool> BackupService::downloadBackup() {
  const QString exportedAt = DateTime::now().toIso8601();
  WorkspaceLists lists;
  lists.of<Company>() = store_.allCompanies();
  lists.of<Staff>() = store_.allStaff();
  lists.of<Invoice>() = store_.allInvoices();
  lists.of<Client>() = store_.allClients();
  lists.of<CatalogItem>() = store_.allCatalogItems();
  lists.of<Account>() = store_.allAccounts();
  lists.of<JournalEntry>() = store_.allJournalEntries();
  lists.of<Payment>() = store_.allPayments();
  const QString name = proposedFileName();
  const auto encode = [lists, exportedAt] {
    QByteArray bytes;
    bytes.reserve(lists.recordCount() * 600 + 512);
    backup::writeFileForm(lists, exportedAt, [&bytes](std::string_view piece) {
      bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
      return true;
    });
    return bytes;
  };
  QByteArray bytes;
  if (lists.recordCount() > kBackgroundRecords) {
    QFuture<QByteArray> future = QtConcurrent::run(encode);
    bytes = co_await future;
  } else {
    bytes = encode();
  }
  auto save = saver_.save(name, std::move(bytes));
  const bool written = co_await std::move(save);
  co_return written;
}

QCoro::Task<RestoreOutcome> BackupService::importBackup(QByteArray utf8, RestoreQuestion ask) {
  auto restore = store_.restoreFromBackup(std::move(utf8), std::move(ask));
  RestoreOutcome outcome = co_await std::move(restore);
  co_return outcome;
}

QCoro::Task<QByteArray> backup::readFile(QString path) {
  // The bytes come back in a holder of their own: a future's result stays
  // shared with the future, and the restore's first change to them would
  // then copy the whole file.
  const auto held = std::make_shared<QByteArray>();
  const auto work = [path, held] { return readWhole(path, *held); };
  QFuture<QString> future = QtConcurrent::run(work);
  const QString error = co_await future;
  if (!error.isEmpty()) throw fileError(error);
  QByteArray bytes = std::move(*held);
  co_return bytes;
}

}  // namespace venquil
