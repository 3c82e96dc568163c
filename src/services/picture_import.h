#pragma once
// Pictures picked from disk for a logo or a profile: the file becomes the
// picture value "base64:" and its bytes. Records travel whole to the cloud
// (a document holds at most 1 MiB) and every invoice keeps a copy of the
// company's logo, so a file beyond kKeptAsIsBytes is scaled down and
// re-encoded first; a smaller one is kept byte for byte.
#include <QByteArray>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

namespace venquil {

class FileDialogs;

namespace pictures {

inline constexpr qint64 kKeptAsIsBytes = 256LL * 1024;
// The longest side, in pixels, of a picture that had to be scaled.
inline constexpr int kLogoMaxSide = 256;
inline constexpr int kProfileMaxSide = 512;

// The types the open dialog offers.
QString openFilter();

// The picture value of the image file at `path`, or the reason it cannot be
// one, worded for the user (an unreadable file, something that is not a
// picture). Reads and decodes on the calling thread.
struct Imported {
  QString value;
  QString error;  // empty on success
};
Imported importFile(const QString& path, int maxSide);
// The same for a file's bytes already read; `name` is the file's, for the
// reason.
Imported importBytes(const QByteArray& bytes, const QString& name, int maxSide);

// The same on a worker thread; the reason is thrown as std::runtime_error.
QCoro::Task<QString> importOffThread(QString path, int maxSide);

// Asks `files` for one picture and imports it off the UI thread: none when
// the user cancelled.
QCoro::Task<std::optional<QString>> pickPicture(FileDialogs& files, QString title, int maxSide);

}  // namespace pictures
}  // namespace venquil
