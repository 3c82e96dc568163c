// Pictures for the state tests, which link no Qt Gui and so no image
// formats: bytes that open with PNG's signature are a picture, kept as they
// are; anything else is refused in the program's words. The rules of size
// and re-encoding are tested with Qt's own formats (services tests).
#pragma once

#include <QByteArray>
#include <QString>

#include "core/picture.h"
#include "services/picture_import.h"

namespace venquil::test {

// A red pixel.
inline QByteArray redPixelPng() {
  static const char bytes[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"
      "\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01"
      "\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  return QByteArray(bytes, sizeof(bytes) - 1);
}

class StandInPictures final : public pictures::PictureDecoder {
 public:
  // Installed for the life of this object.
  StandInPictures() { pictures::installDecoder(this); }
  ~StandInPictures() override { pictures::installDecoder(nullptr); }
  StandInPictures(const StandInPictures&) = delete;
  StandInPictures& operator=(const StandInPictures&) = delete;

  [[nodiscard]] pictures::Imported importBytes(const QByteArray& bytes, const QString& name, int) const override {
    if (!bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) {
      return {.value = {}, .error = QStringLiteral("%1 is not a picture this program can read.").arg(name)};
    }
    return {.value = embeddedPicture(bytes), .error = {}};
  }
};

}  // namespace venquil::test
