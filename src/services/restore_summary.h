#pragma once
// What a backup holds, told to the user before a restore replaces the
// workspace with it and again once it has; and the answer of a restore that
// asks first.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "services/workspace_lists.h"

#include <QCoro/QCoroTask>

namespace venquil {

struct BackupSummary {
  // When the backup was made, as its document writes it; empty when it does
  // not say.
  QString madeAt;
  // How many records of each kind, in the order of the record kinds.
  std::array<qsizetype, kRecordKindCount> counts{};
  // The companies' names, in the backup's order.
  QStringList companyNames;
  // Records the backup held twice or more under one id, of which only the
  // last is restored.
  qsizetype duplicatesDropped = 0;

  template <typename T>
  [[nodiscard]] qsizetype count() const {
    return counts[RecordKind<T>::index];
  }

  [[nodiscard]] static BackupSummary of(const WorkspaceLists& lists, QString madeAt, qsizetype duplicatesDropped = 0) {
    BackupSummary summary;
    summary.madeAt = std::move(madeAt);
    summary.duplicatesDropped = duplicatesDropped;
    forEachRecordKind([&]<typename T>() { summary.counts[RecordKind<T>::index] = lists.of<T>().size(); });
    for (const Company& company : lists.of<Company>())
      summary.companyNames << company.name();
    return summary;
  }

  bool operator==(const BackupSummary&) const = default;
};

// Asked once a backup has been read and before anything of the workspace
// changes: whether to go on. It may outlive whoever made it, so it holds
// nothing that could go before its answer.
using RestoreQuestion = std::function<QCoro::Task<bool>(BackupSummary summary)>;

struct RestoreOutcome {
  enum class Kind {
    restored,   // the workspace now holds the backup
    declined,   // the question was answered no: nothing changed
    refused,    // the backup did not restore; `message` says why
    cancelled,  // stopped by the user; `message` says how far it got
  };
  Kind kind = Kind::refused;
  // Why not, worded for the user: "Invalid backup format." or "Restore
  // error: " and the reason.
  QString message;
  // What was restored (restored) or what was offered (declined).
  BackupSummary summary;
  // Cancelled after the first write: what was written stays, and nothing is
  // current any more, as after a whole restore.
  bool workspaceChanged = false;
};

// How far a running restore is: the PINs in clear it hashes first (nothing
// has changed yet), then the records it writes.
struct RestoreProgress {
  enum class Step { hashingPins, writing };
  Step step = Step::hashingPins;
  qsizetype done = 0;
  qsizetype total = 0;
};

}  // namespace venquil
