// Any bytes as Google Drive's answers: a files.list answer, a created file's
// answer, an error body under any status and a resumable session's Range
// header. What is read must be usable: an offset within the upload, an
// error with a message.
#include "backend/backend_error.h"
#include "backend/google/drive_answers.h"

#include <cstdint>
#include <cstdlib>

using namespace venquil::backend;
using namespace venquil::backend::google;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the HTTP status and the upload's size.
  const int status = size > 0 ? data[0] * 2 : 500;
  const qint64 total = size > 0 ? qint64(data[0]) << (data[0] % 40) : 0;
  const QByteArray body =
      size > 0 ? QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)) : QByteArray();

  if (const std::optional<qint64> next = nextOffset(body, total)) {
    if (*next < 0 || *next > total) std::abort();
  }
  (void)readFileList(body);
  try {
    if (readNewFileId(body).isNull()) std::abort();
  } catch (const BackendError&) {
  }
  const DriveError error = driveError(body);
  if (error.message.size() > 201) std::abort();
  if (httpError(status, QStringLiteral("cut off"), body).text().isEmpty()) std::abort();
  return 0;
}
