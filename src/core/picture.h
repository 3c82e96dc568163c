// Pictures stored in records as one text: "base64:" and the image file's
// bytes, an "assets/" path of an image compiled into the program, or a path
// on the local disk.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace venquil {

enum class PictureForm { Embedded, Asset, File };

inline constexpr QStringView kEmbeddedPicturePrefix = u"base64:";
inline constexpr QStringView kAssetPicturePrefix = u"assets/";

PictureForm pictureForm(QStringView value);

// "base64:" and the standard Base64 of `bytes`.
QString embeddedPicture(const QByteArray& bytes);

// The image file's bytes, or nothing when they cannot be had: bad Base64, a
// missing asset or file, something that is not a regular file, or a file
// larger than kMaxPictureFileBytes. Reads files: keep it off the UI thread
// for paths that may be slow.
std::optional<QByteArray> pictureBytes(const QString& value);

// Far beyond any photo or logo; stops a path such as a device or a huge file
// from being read whole into memory.
inline constexpr qint64 kMaxPictureFileBytes = 64LL * 1024 * 1024;

}  // namespace venquil
