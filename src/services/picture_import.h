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

// A picture value, or the reason there is none, worded for the user (an
// unreadable file, something that is not a picture).
struct Imported {
  QString value;
  QString error;  // empty on success
};

// Bytes to a picture value by the rule above. Decoding needs Qt Gui's image
// formats, which the screen states and their tests do without: the program
// installs Qt's (imageDecoder() in picture_decode.h) before any picture is
// picked, and the state tests a stand-in.
class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Called on worker threads, several at once; `name` is the file's, for
  // the reason.
  [[nodiscard]] virtual Imported importBytes(const QByteArray& bytes, const QString& name, int maxSide) const = 0;
};
// `decoder` must outlive every import; null takes it away, after which every
// import is refused.
void installDecoder(const PictureDecoder* decoder);

// The picture value of the image file at `path`. Reads and decodes on the
// calling thread.
Imported importFile(const QString& path, int maxSide);
// The same for a file's bytes already read, by the installed decoder.
Imported importBytes(const QByteArray& bytes, const QString& name, int maxSide);

// The same on a worker thread; the reason is thrown as std::runtime_error.
QCoro::Task<QString> importOffThread(QString path, int maxSide);

// Asks `files` for one picture and imports it off the UI thread: none when
// the user cancelled.
QCoro::Task<std::optional<QString>> pickPicture(FileDialogs& files, QString title, int maxSide);

}  // namespace pictures
}  // namespace venquil
