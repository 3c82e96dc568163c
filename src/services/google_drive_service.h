#pragma once
// One backup of the workspace in the user's own Google Drive: the Drive form
// of the backup document as the file "venquil_backup.json" in My Drive,
// replaced by each backup and read back by a restore. The Google account is
// asked for the first time a Drive operation runs and kept, in memory only,
// for as long as the same person works: another user of the program, later
// in the same run, is asked again rather than handed the first one's Drive.
#include <QObject>
#include <QString>
#include <optional>

#include "backend/google/drive_client.h"
#include "services/backup_actions.h"

#include <QCoro/QCoroTask>

namespace venquil {

class MockDbService;

class GoogleDriveService : public QObject, public DriveBackups {
  Q_OBJECT
 public:
  // `store` and `auth` must outlive this object.
  GoogleDriveService(MockDbService& store, backend::google::ApiAuthorization& auth,
                     backend::google::DriveClientOptions options, QObject* parent = nullptr);
  ~GoogleDriveService() override;

  // The one Drive service of the running program, made at start-up.
  static GoogleDriveService& instance();
  static void setInstance(GoogleDriveService* service);

  static inline const QString kFileName = QStringLiteral("venquil_backup.json");

  QCoro::Task<DriveOutcome> backupToDrive() override;
  QCoro::Task<DriveOutcome> restoreFromDrive(RestoreQuestion ask) override;

 private:
  // A ready client, or none when no Google account could be used.
  QCoro::Task<backend::google::DriveClient*> _getDriveApi();

  MockDbService& store_;
  backend::google::ApiAuthorization& auth_;
  backend::google::DriveClient client_;
  // Whose work the Google account was chosen for: the store's user then.
  std::optional<QString> accountFor_;
};

}  // namespace venquil
