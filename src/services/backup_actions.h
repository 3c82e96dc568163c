#pragma once
// What the settings page asks of backups. The app hands it BackupService and
// GoogleDriveService; tests hand it fakes.
#include <QByteArray>
#include <QString>
#include <optional>

#include "services/restore_summary.h"

#include <QCoro/QCoroTask>

namespace venquil {

class BackupFiles {
 public:
  virtual ~BackupFiles() = default;
  // Writes the whole workspace to a file the user chooses: true once it is
  // written, false when the user gave the choice up (no failure, nothing
  // written). Throws on failure.
  virtual QCoro::Task<bool> downloadBackup() = 0;
  // Replaces the workspace with the records of a backup document's UTF-8
  // bytes once `ask` (when given) has said yes; never throws.
  virtual QCoro::Task<RestoreOutcome> importBackup(QByteArray utf8, RestoreQuestion ask) = 0;
};

// What became of a Drive backup or restore. Whether it worked is the
// kind's to say; the message only words it for the user.
struct DriveOutcome {
  enum class Kind {
    done,
    declined,  // the restore's question was answered no: nothing changed, nothing to tell
    failed,
  };
  Kind kind = Kind::failed;
  QString message;
  // Failed, but part of the backup was written before it stopped.
  bool workspaceChanged = false;

  [[nodiscard]] bool isDone() const { return kind == Kind::done; }
  bool operator==(const DriveOutcome&) const = default;
};

class DriveBackups {
 public:
  virtual ~DriveBackups() = default;
  // Each completes with its outcome and never throws.
  virtual QCoro::Task<DriveOutcome> backupToDrive() = 0;
  // The restore asks `ask` (when given) before it replaces anything.
  virtual QCoro::Task<DriveOutcome> restoreFromDrive(RestoreQuestion ask) = 0;
};

}  // namespace venquil
