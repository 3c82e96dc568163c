/*
 * Turns a file on disk, or bytes already read, into a picture value or a reason worded for the
 * user. The path runs from the open dialog to a worker thread, which reads the file and hands its
 * bytes to the installed decoder. That decoder pointer is the only state the imports share, and it
 * has to be set before the first one. A reason travels as a field up to the thread hop and as an
 * exception after it.
 */
#include "services/picture_import.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <stdexcept>

#include "core/picture.h"
#include "services/file_dialogs.h"

#include <QCoro/QCoroFuture>

namespace venquil::pictures {

namespace {

std::atomic<const PictureDecoder*> installed{nullptr};

}  // namespace

void installDecoder(const PictureDecoder* decoder) { installed.store(decoder); }

Imported importBytes(const QByteArray& bytes, const QString& name, int maxSide) {
  // Loaded once, so the null test and the call use the same pointer even if installDecoder runs
  // meanwhile on another thread.
  const PictureDecoder* decoder = installed.load();
  if (decoder == nullptr) {
    return {.value = {}, .error = QStringLiteral("%1 cannot be read: this program has no picture formats.").arg(name)};
  }
  return decoder->importBytes(bytes, name, maxSide);
}

QString openFilter() { return QStringLiteral("Images (*.jpg *.jpeg *.png *.svg *.ico *.gif *.webp *.bmp)"); }

Imported importFile(const QString& path, int maxSide) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  if (!info.exists()) return {.value = {}, .error = QStringLiteral("%1 could not be found.").arg(name)};
  if (!info.isFile()) return {.value = {}, .error = QStringLiteral("%1 is not a file.").arg(name)};
  if (info.size() > kMaxPictureFileBytes) {
    return {.value = {}, .error = QStringLiteral("%1 is too large for a picture.").arg(name)};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {.value = {}, .error = QStringLiteral("Could not read %1: %2").arg(name, file.errorString())};
  }
  // One byte past the limit is enough for ImageDecoder's size test to refuse a file that grew
  // after info.size() was taken.
  const QByteArray bytes = file.read(kMaxPictureFileBytes + 1);
  return importBytes(bytes, name, maxSide);
}

QCoro::Task<QString> importOffThread(QString path, int maxSide) {
  const auto work = [path, maxSide] { return importFile(path, maxSide); };
  QFuture<Imported> future = QtConcurrent::run(work);
  const Imported imported = co_await future;
  if (!imported.error.isEmpty()) throw std::runtime_error(imported.error.toStdString());
  co_return imported.value;
}

QCoro::Task<std::optional<QString>> pickPicture(FileDialogs& files, QString title, int maxSide) {
  const QString filter = openFilter();
  auto asking = files.openFile(title, filter);
  const std::optional<QString> path = co_await std::move(asking);
  if (!path) co_return std::nullopt;
  auto importing = importOffThread(*path, maxSide);
  // A failed import throws here, on to whoever awaits; nullopt stands only for a cancelled dialog.
  const QString value = co_await std::move(importing);
  co_return value;
}

}  // namespace venquil::pictures
