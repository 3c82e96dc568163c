/*
 * Turns a stored picture text into image bytes, and bytes into the embedded form. The prefix alone
 * picks the route: Base64 is decoded in place, while assets and disk paths share one size-limited
 * file reader. Failures and empty results both come back as nullopt.
 */
#include "core/picture.h"

#include <QFile>
#include <QFileInfo>

namespace venquil {

PictureForm pictureForm(QStringView value) {
  if (value.startsWith(kEmbeddedPicturePrefix)) return PictureForm::Embedded;
  if (value.startsWith(kAssetPicturePrefix)) return PictureForm::Asset;
  return PictureForm::File;
}

QString embeddedPicture(const QByteArray& bytes) {
  return kEmbeddedPicturePrefix.toString() + QString::fromLatin1(bytes.toBase64());
}

namespace {

std::optional<QByteArray> readWholeFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxPictureFileBytes) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Asks for one byte past the limit, so a file that grew after the size check is refused rather
  // than silently cut short.
  QByteArray bytes = file.read(kMaxPictureFileBytes + 1);
  if (bytes.isEmpty() || bytes.size() > kMaxPictureFileBytes) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<QByteArray> pictureBytes(const QString& value) {
  switch (pictureForm(value)) {
    case PictureForm::Embedded: {
      const auto decoded = QByteArray::fromBase64Encoding(value.sliced(kEmbeddedPicturePrefix.size()).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
      return decoded.decoded;
    }
    case PictureForm::Asset:
      // Qt's resource paths start with ":/", so "assets/a.png" is read as ":/assets/a.png".
      return readWholeFile(QStringLiteral(":/") + value);
    case PictureForm::File:
      if (value.isEmpty()) return std::nullopt;
      return readWholeFile(value);
  }
  return std::nullopt;
}

}  // namespace venquil
