// The Windows forms of the platform calls. Not built on the project's own
// machines (see the README's Windows section): written against the Win32
// documentation and kept as small as the POSIX forms.
#include "core/platform.h"

#include <QFileInfo>
#include <QString>

namespace venquil::platform {

// The Windows heap is shared by all threads already.
void useOneHeap() {}

// Windows has no file-size signal: a write past a quota fails with an error.
void ignoreFileSizeSignal() {}

// Files under the user's profile inherit an access list that admits only the
// user, the administrators and the system; the data file lives there.
void keepToOwner(const QString&) {}

bool isRegularFileOrMissing(const QString& path) {
  const QFileInfo info(path);
  return !info.exists() || info.isFile();
}

}  // namespace venquil::platform
