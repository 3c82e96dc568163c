#include "core/file_errors.h"

#include <QFileDevice>
#include <QtGlobal>
#include <cerrno>

namespace venquil {

QString fileWriteError(const QFileDevice& file) {
  const QString said = file.errorString();
  // Qt keeps the system's sentence, not its number; the sentence is made
  // from the number, so the same making recognises it.
  const int outOfSpace[] = {
      ENOSPC,
      EFBIG,
#ifdef EDQUOT
      EDQUOT,
#endif
  };
  for (const int error : outOfSpace) {
    if (said == qt_error_string(error)) return kDiskFullReason;
  }
  return said;
}

}  // namespace venquil
