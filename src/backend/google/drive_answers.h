// What Google Drive's answers say, read from their bytes alone: a file
// list, a new file's id, an error body and a resumable session's Range.
#pragma once

#include "backend/backend_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace venquil::backend::google {

// Texts from outside that end up in a message: short, and one line.
QString quotedDriveText(QString text);

// Drive's error answer: {"error":{"code":403,"message":"…","errors":[{"reason":"…"}]}}.
struct DriveError {
  QString message;
  QString reason;
};
// Empty texts for a body that is no such answer.
DriveError driveError(const QByteArray& body);
// The error of an answer with this status (0: none came, for `failure`).
BackendError httpError(int status, const QString& failure, const QByteArray& body);

// "bytes=0-N" gives N + 1; no header means nothing was kept. None for a
// header that names no offset within `total` bytes.
std::optional<qint64> nextOffset(const QByteArray& range, qint64 total);

// The ids of a files.list answer, in its order; none when it held no list.
std::optional<QStringList> readFileList(const QByteArray& body);
// The id a create answer names. Throws BackendError when it names none.
QString readNewFileId(const QByteArray& body);

}  // namespace venquil::backend::google
