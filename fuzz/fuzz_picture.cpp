// Any bytes as a picture file picked for a logo or a profile: it becomes a
// picture value or a reason, never a crash, and a value it gives is a
// picture that decodes again.
#include "core/picture.h"
#include "services/picture_decode.h"

#include <QBuffer>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>

// Decoders complain of every broken file on the console; that is expected here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace venquil;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const pictures::Imported imported =
      pictures::imageDecoder().importBytes(bytes, QStringLiteral("picked.png"), pictures::kLogoMaxSide);
  if (imported.error.isEmpty() == imported.value.isEmpty()) std::abort();
  if (imported.value.isEmpty()) return 0;
  const std::optional<QByteArray> kept = pictureBytes(imported.value);
  if (!kept || kept->isEmpty() || kept->size() > pictures::kKeptAsIsBytes) std::abort();
  QBuffer buffer;
  buffer.setData(*kept);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (reader.read().isNull()) std::abort();
  return 0;
}
