#pragma once
// The backup file: the whole workspace written to a file the user chooses,
// and a backup document's text handed to the store's restore. Neither class
// keeps any state of its own.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "services/backup_actions.h"
#include "services/file_dialogs.h"

#include <QCoro/QCoroTask>

namespace venquil {

class MockDbService;

// The desktop way of writing bytes to a file the user picks.
class FileSaver {
 public:
  // `dialogs` must outlive this object.
  explicit FileSaver(FileDialogs& dialogs) : dialogs_(dialogs) {}

  static inline const QString kTitle = QStringLiteral("Select where to save the backup:");
  static inline const QString kFilter = QStringLiteral("JSON files (*.json)");

  // Asks where, then writes the bytes there off the UI thread: true once
  // written. The file is replaced as a whole or not at all: a crash or a
  // full disk part-way leaves the old one in place. A cancelled choice
  // writes nothing, is no failure and gives false. Throws BackendError.
  QCoro::Task<bool> save(QString fileName, QByteArray bytes);

 private:
  FileDialogs& dialogs_;
};

class BackupService final : public BackupFiles {
 public:
  // Both must outlive this object.
  BackupService(MockDbService& store, FileSaver& saver) : store_(store), saver_(saver) {}

  QCoro::Task<bool> downloadBackup() override;
  QCoro::Task<RestoreOutcome> importBackup(QByteArray utf8, RestoreQuestion ask) override;

  // "venquil_backup_" + the time in ms + ".json".
  [[nodiscard]] static QString proposedFileName();

 private:
  MockDbService& store_;
  FileSaver& saver_;
};

namespace backup {

// Larger files are refused before they are read.
inline constexpr qint64 kMaxFileBytes = qint64(512) << 20;

// The bytes of a backup file the user picked, read off the UI thread and
// checked to be UTF-8 text (never converted: the restore parses them as
// they are). Throws BackendError with a sentence for the user when the
// path is not a regular file (a folder, a device, a pipe), is too large,
// cannot be read, or is not valid UTF-8; a byte-order mark at the start is
// dropped.
QCoro::Task<QByteArray> readFile(QString path);

}  // namespace backup

}  // namespace venquil
