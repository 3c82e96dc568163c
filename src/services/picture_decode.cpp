#include "services/picture_decode.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "core/picture.h"

// Bytes from anywhere to a picture value, apart from the file and dialog
// side, which is Qt Core only.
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

Imported decode(const QByteArray& bytes, const QString& name, int maxSide) {
  if (bytes.isEmpty()) return {.value = {}, .error = notAPicture(name)};
  if (bytes.size() > kMaxPictureFileBytes) {
    return {.value = {}, .error = QStringLiteral("%1 is too large for a picture.").arg(name)};
  }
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

class ImageDecoder final : public PictureDecoder {
 public:
  [[nodiscard]] Imported importBytes(const QByteArray& bytes, const QString& name, int maxSide) const override {
    return decode(bytes, name, maxSide);
  }
};

}  // namespace

const PictureDecoder& imageDecoder() {
  static const ImageDecoder decoder;
  return decoder;
}

}  // namespace venquil::pictures
