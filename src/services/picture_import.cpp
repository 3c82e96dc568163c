#include "services/picture_import.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "core/picture.h"
#include "services/file_dialogs.h"

#include <QCoro/QCoroFuture>

namespace venquil::pictures {
namespace {

constexpr int kJpegQuality = 85;

QString notAPicture(const QString& name) {
  return QStringLiteral("%1 is not a picture this program can read.").arg(name);
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

// PNG keeps transparency; when that is still too large, or there is none to
// keep, JPEG over white.
QByteArray reencoded(const QImage& image) {
  if (image.hasAlphaChannel()) {
    QByteArray png = encoded(image, "PNG");
    if (!png.isEmpty() && png.size() <= kKeptAsIsBytes) return png;
  }
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  return encoded(flat, "JPEG", kJpegQuality);
}

}  // namespace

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
  const QByteArray bytes = file.read(kMaxPictureFileBytes + 1);
  if (bytes.isEmpty()) return {.value = {}, .error = notAPicture(name)};

  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const bool keptAsIs = bytes.size() <= kKeptAsIsBytes;
  if (!keptAsIs) {
    // Decoders that can (JPEG) decode straight at the smaller size, which
    // spares a phone photo's full-size bitmap.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxSide) {
      reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return {.value = {}, .error = notAPicture(name)};
  if (keptAsIs) return {.value = embeddedPicture(bytes), .error = {}};

  if (std::max(image.width(), image.height()) > maxSide) {
    image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  const QByteArray smaller = reencoded(image);
  if (smaller.isEmpty()) return {.value = {}, .error = notAPicture(name)};
  return {.value = embeddedPicture(smaller), .error = {}};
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
  const QString value = co_await std::move(importing);
  co_return value;
}

}  // namespace venquil::pictures
