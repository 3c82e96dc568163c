// The few calls of the Drive v3 REST interface the backups use: find files
// by name, create or replace one file's content, download it. Uploads above
// the multipart limit go resumable, in chunks, and pick up after a dropped
// connection from the offset the server reports. Answers that say "try
// again" (5xx, 429, a rate-limit 403, no answer at all) are retried a few
// times with truncated exponential backoff and jitter; a 401 renews the
// access token once.
#pragma once

#include "backend/backend_error.h"
#include "backend/google/api_authorization.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

namespace venquil::backend::google {

struct DriveClientOptions {
  // Scheme, host and port of the API; "drive/v3/" and "upload/drive/v3/"
  // go under it. Must be https except on the loopback address.
  QUrl apiHost;
  // Drive documents multipart uploads for up to 5 MB.
  qint64 multipartLimit = 5 * 1000 * 1000;
  // A multiple of 256 KiB, as resumable uploads require.
  qint64 chunkBytes = 16 * 256 * 1024;
  int maxRetries = 5;
  std::chrono::milliseconds firstBackoff{1000};
  std::chrono::milliseconds maxBackoff{32000};
  // Without a byte moving for this long a request counts as dropped.
  std::chrono::milliseconds stallTimeout{60000};
  // Every call, with its retries and every chunk of an upload, ends after
  // this much time plus one second for each `minimumRate` bytes it moved
  // (downloaded, or taken by Drive in a resumable upload): a
  // large transfer at a fair speed finishes, a silent or dripping server is
  // given up on.
  std::chrono::milliseconds callDeadline{120000};
  qint64 minimumRate = 256 * 1024;
  // A resumable upload fails after this many answers in a row that took no
  // byte further.
  int maxAnswersWithoutProgress = 3;
  // Larger downloads are refused.
  qint64 maxDownloadBytes = qint64(512) << 20;

  // The API host fixed when the program was built.
  static DriveClientOptions fromBuildSettings();
};

class DriveClient : public QObject {
  Q_OBJECT
 public:
  // `auth` must outlive this object.
  DriveClient(DriveClientOptions options, ApiAuthorization& auth, QObject* parent = nullptr);

  // Every call throws BackendError with a sentence for the user.

  // The ids of the files in My Drive that bear `name` and are not in the
  // trash, in Drive's order; none when the answer held no file list.
  QCoro::Task<std::optional<QStringList>> findFiles(QString name);
  // The new file's id; in the root, content type application/json.
  QCoro::Task<QString> createFile(QString name, QByteArray content);
  QCoro::Task<> updateFile(QString fileId, QString name, QByteArray content);
  // The file's content; none when the answer was not file content.
  QCoro::Task<std::optional<QByteArray>> download(QString fileId);

 private:
  struct Budget;
  struct Request {
    QByteArray verb;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool retry = true;
    // The time of the whole call this request belongs to.
    std::shared_ptr<Budget> budget;
  };
  struct Response {
    int status = 0;   // 0: no answer came
    QString failure;  // why no answer came
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray location;
    QByteArray range;
    bool tooLarge = false;
    bool outOfTime = false;
  };

  QCoro::Task<Response> sendOnce(Request request, QString token);
  QCoro::Task<Response> send(Request request);
  QCoro::Task<Response> upload(QByteArray verb, QString path, QString name, QByteArray content);
  QCoro::Task<Response> uploadResumable(QByteArray verb, QString path, QString name, QByteArray content,
                                        std::shared_ptr<Budget> budget);
  [[nodiscard]] std::shared_ptr<Budget> newBudget() const;
  [[nodiscard]] BackendError outOfTime() const;

  [[nodiscard]] QUrl url(const QString& path, const QList<std::pair<QString, QString>>& query) const;
  [[nodiscard]] bool isTransient(const Response& response) const;
  [[nodiscard]] std::chrono::milliseconds backoff(int attempt) const;

  DriveClientOptions options_;
  ApiAuthorization& auth_;
  QNetworkAccessManager network_;
};

}  // namespace venquil::backend::google
