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

class DriveBackups {
 public:
  virtual ~DriveBackups() = default;
  // Each completes with the message for the user and never throws.
  virtual QCoro::Task<QString> backupToDrive() = 0;
  // The restore asks `ask` (when given) before it replaces anything; a no
  // gives an empty message: nothing changed and there is nothing to tell.
  virtual QCoro::Task<QString> restoreFromDrive(RestoreQuestion ask) = 0;
};

}  // namespace venquil
