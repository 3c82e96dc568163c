/*
 * Implements the platform calls with POSIX and glibc functions. Failures are not reported: the
 * permission calls do what they can and leave errors to whoever opens the file next.
 */
#include "core/platform.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace venquil::platform {

void useOneHeap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

void ignoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

void keepToOwner(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Mode 0600 applies only when the file is created here; O_NONBLOCK keeps the open from waiting
  // on a special file.
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return;  // the caller's own open reports why
  struct stat st {};
  // Changes the mode only if group or others have some access: 0644 & 0700 leaves 0600.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
  ::close(fd);
  for (const char* suffix : {"-wal", "-shm"}) {
    const QByteArray side = name + suffix;
    if (::stat(side.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
      ::chmod(side.constData(), st.st_mode & 0700);
    }
  }
}

bool isRegularFileOrMissing(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return true;
  return S_ISREG(st.st_mode);
}

}  // namespace venquil::platform
