// The store's restore from a backup document, kept apart from the record
// operations it shares nothing with but the lists.
#include <rapidjson/document.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "backend/backend_error.h"
#include "core/date_time.h"
#include "core/json.h"
#include "core/log.h"
#include "services/backup_document.h"
#include "services/guest_backup.h"
#include "services/mock_db_service.h"
#include "services/pin_checks.h"

#include <QCoro/QCoroFuture>

namespace venquil {
namespace {

// Past this size the document is read on a worker thread, so a large backup
// never stalls the window.
constexpr qsizetype kBackgroundBytes = 512 * 1024;

const QString kSafetyCopyPrefix = QStringLiteral("guest-before-restore-");

struct Reading {
  backup::ReadBackup read;
  std::optional<QString> error;
};

// Parsed in place: the document's texts are these bytes, which stay until
// the records are made. Taken by value and never shared, so the padding
// the parse needs lands in their own block and nothing of the document is
// copied.
Reading readBytes(QByteArray utf8) {
  Reading reading;
  try {
    // The mark some editors put first is no part of the document.
    const qsizetype from = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const auto size = static_cast<std::size_t>(utf8.size() - from);
    utf8.append(static_cast<qsizetype>(json::kInPlacePadding), '\0');
    const json::Document root = json::parseInPlace(utf8.data() + from, size);
    reading.read = backup::read(root);
  } catch (const std::exception& e) {
    reading.error = errorText(e);
  }
  return reading;
}

QCoro::Task<Reading> readOffThread(QByteArray utf8) {
  if (utf8.size() <= kBackgroundBytes) co_return readBytes(std::move(utf8));
  // Handed over as an argument: the worker holds the only reference.
  QFuture<Reading> future = QtConcurrent::run(readBytes, std::move(utf8));
  Reading reading = co_await future;
  co_return reading;
}

struct RestoreBatch {
  qsizetype from;
  qsizetype count;
};

// The records in runs of at most `size` that name at most `companies`
// companies each. They are put in company order first, so that a company's
// records share as few runs as they can; the cloud keeps no order of its own.
template <typename T>
QList<RestoreBatch> restoreBatches(QList<T>& records, qsizetype size, qsizetype companies) {
  QList<RestoreBatch> batches;
  if constexpr (requires(const T& r) { r.companyId(); }) {
    std::stable_sort(records.begin(), records.end(),
                     [](const T& a, const T& b) { return a.companyId() < b.companyId(); });
    qsizetype from = 0;
    qsizetype named = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
      const bool newCompany = i == from || records[i].companyId() != records[i - 1].companyId();
      if (i > from && (i - from == size || (newCompany && named == companies))) {
        batches.append({from, i - from});
        from = i;
        named = 0;
      }
      if (i == from || newCompany) ++named;
    }
    if (from < records.size()) batches.append({from, records.size() - from});
  } else {
    for (qsizetype from = 0; from < records.size(); from += size)
      batches.append({from, std::min(size, records.size() - from)});
  }
  return batches;
}

}  // namespace

QCoro::Task<> MockDbService::_keepGuestSafetyCopy() {
  const WorkspaceLists lists = workspace_->lists();
  if (lists.recordCount() == 0) co_return;
  const QString folder = safetyCopyFolder_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                     : safetyCopyFolder_;
  const QString exportedAt = DateTime::now().toIso8601();
  const int kept = kSafetyCopiesKept;
  const auto work = [lists, folder, exportedAt, kept] {
    return writeSafetyCopy(folder, kSafetyCopyPrefix, lists, exportedAt, kept);
  };
  QFuture<SafetyCopy> future = QtConcurrent::run(work);
  const SafetyCopy result = co_await future;
  if (!result.error.isEmpty()) {
    throw backend::BackendError(
        backend::codes::kResourceExhausted,
        QStringLiteral("the workspace could not be copied aside before the restore (%1). Nothing was changed.")
            .arg(result.error));
  }
  logLine(QStringLiteral("[MockDbService] The workspace before the restore was saved to ") +
          QDir::toNativeSeparators(result.path));
}

template <typename T>
QCoro::Task<bool> MockDbService::restoreList(QList<T> records, bool toCloud, RestoreWrites* writes) {
  QPointer<MockDbService> self(this);
  const QList<T> before = workspace_->list<T>();
  workspace_->assign(records);
  if (!toCloud) co_return true;
  const QList<RestoreBatch> batches = restoreBatches(records, kRestoreBatchSize, kRestoreCompaniesPerBatch);
  for (const RestoreBatch& batch : batches) {
    if (writes->stop.stop_requested()) {
      // The batches written and no more, so memory holds what the cloud
      // does; a list not begun is as it was.
      workspace_->assign(batch.from > 0 ? records.mid(0, batch.from) : before);
      co_return false;
    }
    auto write = cloud_.saveBatch(records, batch.from, batch.count);
    co_await std::move(write);
    if (!self) co_return false;
    writes->written += batch.count;
    Q_EMIT restoreProgressed(RestoreProgress{RestoreProgress::Step::writing, writes->written, writes->total});
  }
  co_return true;
}

QCoro::Task<Refusal> MockDbService::restoreFromBackup(QByteArray utf8) {
  auto restoring = restoreFromBackup(std::move(utf8), RestoreQuestion());
  const RestoreOutcome outcome = co_await std::move(restoring);
  if (outcome.kind != RestoreOutcome::Kind::refused) co_return std::nullopt;
  const QString message = outcome.message;
  co_return message;
}

QCoro::Task<RestoreOutcome> MockDbService::restoreFromBackup(QByteArray utf8, RestoreQuestion ask) {
  QPointer<MockDbService> self(this);
  RestoreOutcome outcome;
  // A cancel of an earlier restore does not reach this one.
  restoreStop_ = std::stop_source();
  const std::stop_token stop = restoreStop_.get_token();
  const auto cancelled = [&outcome] {
    outcome.kind = RestoreOutcome::Kind::cancelled;
    outcome.message = QStringLiteral("Restore cancelled. Nothing was changed.");
  };
  try {
    auto reading = readOffThread(std::move(utf8));
    Reading read = co_await std::move(reading);
    if (!self) co_return outcome;
    if (read.error) throw json::ReadError(read.error->toStdString());
    backup::ReadBackup& document = read.read;
    if (!document.hasCompaniesAndStaff) {
      outcome.message = QStringLiteral("Invalid backup format.");
      co_return outcome;
    }
    outcome.summary = BackupSummary::of(document.lists, document.madeAt, document.duplicatesDropped);
    if (ask) {
      // Asked about, a backup must be whole: one that would stop part-way
      // is refused while everything is still as it was.
      if (document.failedKind) throw json::ReadError(document.failure.toStdString());
      const BackupSummary offered = outcome.summary;
      auto asking = ask(offered);
      const bool confirmed = co_await std::move(asking);
      if (!self) co_return outcome;
      if (!confirmed) {
        outcome.kind = RestoreOutcome::Kind::declined;
        co_return outcome;
      }
    }

    const std::optional<backend::User> user = signIn_.currentUser();
    const std::optional<QString> ownerUid = user ? std::optional<QString>(user->uid()) : std::nullopt;
    const QString ownerEmail = user && user->email() ? user->email()->toLower() : currentUserEmail_.value_or(QString());
    const bool guest = isGuest();
    if (guest) {
      auto keep = _keepGuestSafetyCopy();
      co_await std::move(keep);
      if (!self) co_return outcome;
    }

    for (Company& company : document.lists.of<Company>()) {
      Company::Fields fields = company.fields();
      if (!ownerEmail.isEmpty()) fields.ownerEmail = ownerEmail;
      if (ownerUid) fields.ownerUid = ownerUid;
      company = Company(std::move(fields));
    }
    const QList<Staff> readStaff = document.lists.of<Staff>();
    // Every PIN in clear becomes its hash form, all of them before the first
    // write: a thousand take a while, and a cancel meanwhile changes nothing.
    const pins::HashProgress hashProgress = [self](qsizetype hashedSoFar, qsizetype inClear) {
      if (self)
        Q_EMIT self->restoreProgressed(RestoreProgress{RestoreProgress::Step::hashingPins, hashedSoFar, inClear});
    };
    auto hashing = pins::withHashedPins(readStaff, stop, hashProgress);
    std::optional<QList<Staff>> hashed = co_await std::move(hashing);
    if (!self) co_return outcome;
    if (!hashed || stop.stop_requested()) {
      cancelled();
      co_return outcome;
    }
    document.lists.of<Staff>() = std::move(*hashed);

    // List by list in table order, each in memory and then in the cloud in
    // batches. The list whose element did not read holds what read before
    // it and goes nowhere; the lists after it stay as they were.
    if (stop.stop_requested()) {
      cancelled();
      co_return outcome;
    }
    RestoreWrites writes;
    writes.stop = stop;
    forEachRecordKind([&]<typename T>() { writes.total += guest ? 0 : document.lists.of<T>().size(); });
    bool whole = true;
    for (std::size_t kind = 0; kind < kRecordKindCount && whole; ++kind) {
      const bool failedHere = document.failedKind == kind;
      std::optional<QCoro::Task<bool>> step;
      forEachRecordKind([&]<typename T>() {
        if (RecordKind<T>::index == kind) {
          step.emplace(restoreList(document.lists.of<T>(), !guest && !failedHere, &writes));
        }
      });
      whole = co_await std::move(*step);
      if (!self) co_return outcome;
      if (whole && failedHere) throw json::ReadError(document.failure.toStdString());
    }
    if (!whole && writes.written == 0) {
      // The first batch is the first wait of the loop, so nothing before it
      // saw the stop: nothing was written.
      cancelled();
      co_return outcome;
    }
    if (!whole) {
      outcome.kind = RestoreOutcome::Kind::cancelled;
      outcome.workspaceChanged = true;
      outcome.message = QStringLiteral("Restore cancelled after %1 of %2 records were written; they stay restored.")
                            .arg(writes.written)
                            .arg(writes.total);
    }

    auto raising = _raiseInvoiceCounters();
    co_await std::move(raising);
    if (!self) co_return outcome;
    workspace_->setCurrentCompany(std::nullopt);
    workspace_->setCurrentStaff(std::nullopt);
    auto local = _saveLocalBackup();
    co_await std::move(local);
    if (!self) co_return outcome;
    auto session = saveSession();
    co_await std::move(session);
    if (!whole) co_return outcome;
  } catch (const std::exception& error) {
    outcome.kind = RestoreOutcome::Kind::refused;
    outcome.message = QStringLiteral("Restore error: ") + errorText(error);
    co_return outcome;
  }
  outcome.kind = RestoreOutcome::Kind::restored;
  co_return outcome;
}

}  // namespace venquil
