#pragma once
// What the settings page asks of backups. The app hands it BackupService and
// GoogleDriveService; tests hand it fakes.
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

namespace venquil {

class BackupFiles {
 public:
  virtual ~BackupFiles() = default;
  // Writes the whole workspace to a file the user chooses; a cancelled
  // choice writes nothing and is no failure. Throws on failure.
  virtual QCoro::Task<void> downloadBackup() = 0;
  // Replaces the workspace with a backup document's records: none on
  // success, else the store's message.
  virtual QCoro::Task<std::optional<QString>> importBackup(QString json) = 0;
};

class DriveBackups {
 public:
  virtual ~DriveBackups() = default;
  // Each completes with the message for the user and never throws.
  virtual QCoro::Task<QString> backupToDrive() = 0;
  virtual QCoro::Task<QString> restoreFromDrive() = 0;
};

}  // namespace venquil
