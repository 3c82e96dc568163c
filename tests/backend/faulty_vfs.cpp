/*
 * Puts a VFS in front of SQLite's default one and turns chosen writes into errors. install() fills
 * the method tables once and registers the VFS as the default; from then on xOpen gives a file a
 * thin wrapper whose calls go on to the real file behind it. fail() and heal() set a countdown
 * that xWrite, and for I/O errors also xTruncate and xSync, consult through failsNow(). The
 * countdown is shared by the whole process, so a database and its journal use it up together.
 * Connections opened before install() are not affected.
 */
#include "faulty_vfs.h"

#include <sqlite3.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace venquil::test {
namespace {

// Failing from this countdown's end; negative never fails.
std::atomic<long> g_allowed{-1};
std::atomic<DiskFault> g_fault{DiskFault::full};
// Counts calls of failsNow(), refused ones included, and is never reset. Truncations and syncs add
// to it only while the fault is ioError.
std::atomic<long> g_writes{0};
std::atomic<bool> g_once{false};

// Set by install() and null before it; the platform's VFS is borrowed, not owned.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// `base` must stay the first member, since SQLite holds a sqlite3_file pointer that is cast to
// File and back. The real VFS's own file object lies directly behind this struct, in the same
// block of memory.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

// Whether this write fails; counts it either way.
bool failsNow() {
  // Takes one step off a positive countdown. A failed exchange reloads `allowed`, so two threads
  // cannot use up the same step, and after a successful one `allowed` still holds the value from
  // before. With a count of 2 the calls see 2, 1 and 0: two pass and the third fails. The
  // countdown then stays at 0, so later calls fail too, unless g_once puts it back to -1.
  ++g_writes;
  long allowed = g_allowed.load();
  while (allowed > 0 && !g_allowed.compare_exchange_weak(allowed, allowed - 1)) {
  }
  if (allowed != 0) return false;
  if (g_once) g_allowed = -1;
  return true;
}

// Closes the real file and frees nothing, as the memory of both objects belongs to SQLite.
int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), p, n, at); }
// The fault strikes before the real write, so a failed write leaves no partial data in the file.
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  if (failsNow()) return g_fault == DiskFault::full ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  return real(f)->pMethods->xWrite(real(f), p, n, at);
}
// The order of the condition matters: with a full disk failsNow() is not reached, so a truncation
// neither fails nor uses up a step. With ioError, writes, truncations and syncs draw on the same
// countdown.
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (g_fault == DiskFault::ioError && failsNow()) return SQLITE_IOERR_TRUNCATE;
  return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
  if (g_fault == DiskFault::ioError && failsNow()) return SQLITE_IOERR_FSYNC;
  return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return real(f)->pMethods->xFetch(real(f), at, n, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); }

// SQLite allocates szOsFile bytes, which install() has made large enough for File plus the real
// object, so the real one can start right after File.
int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
  // SQLite closes a file whose methods are set even when the open failed.
  file->base.pMethods = file->real->pMethods != nullptr ? &g_methods : nullptr;
  return rc;
}

// The functions of the real VFS get g_real, not this wrapper, because they may look up data in the
// VFS object they are handed.
int xDelete(sqlite3_vfs*, const char* name, int sync) { return g_real->xDelete(g_real, name, sync); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real->xFullPathname(g_real, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void xDlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*xDlSym(sqlite3_vfs*, void* lib, const char* name))() { return g_real->xDlSym(g_real, lib, name); }
void xDlClose(sqlite3_vfs*, void* lib) { g_real->xDlClose(g_real, lib); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int xSleep(sqlite3_vfs*, int micros) { return g_real->xSleep(g_real, micros); }
int xCurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void FaultyVfs::install() {
  static std::once_flag once;
  // If the body throws, call_once does not count it as done, and a later install() tries again.
  std::call_once(once, [] {
    // Must come before the registration below. After it the default would be this VFS itself, and
    // every call passed on would come back here without end.
    g_real = sqlite3_vfs_find(nullptr);
    // Version 2 is the first with xCurrentTimeInt64, which the wrapper passes on.
    if (g_real == nullptr || g_real->iVersion < 2) throw std::logic_error("no usable platform VFS");
    // The fields are filled by position, so their order must match sqlite3_io_methods. The leading
    // 3 is the version that includes xFetch and xUnfetch.
    g_methods = sqlite3_io_methods{3,
                                   &xClose,
                                   &xRead,
                                   &xWrite,
                                   &xTruncate,
                                   &xSync,
                                   &xFileSize,
                                   &xLock,
                                   &xUnlock,
                                   &xCheckReservedLock,
                                   &xFileControl,
                                   &xSectorSize,
                                   &xDeviceCharacteristics,
                                   &xShmMap,
                                   &xShmLock,
                                   &xShmBarrier,
                                   &xShmUnmap,
                                   &xFetch,
                                   &xUnfetch};
    std::memset(&g_vfs, 0, sizeof g_vfs);
    // Version 2 ends before the system-call hooks of version 3, so SQLite does not look at those
    // fields, which stay null.
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "venquil-faulty";
    g_vfs.xOpen = &xOpen;
    g_vfs.xDelete = &xDelete;
    g_vfs.xAccess = &xAccess;
    g_vfs.xFullPathname = &xFullPathname;
    g_vfs.xDlOpen = &xDlOpen;
    g_vfs.xDlError = &xDlError;
    g_vfs.xDlSym = &xDlSym;
    g_vfs.xDlClose = &xDlClose;
    g_vfs.xRandomness = &xRandomness;
    g_vfs.xSleep = &xSleep;
    g_vfs.xCurrentTime = &xCurrentTime;
    g_vfs.xGetLastError = &xGetLastError;
    g_vfs.xCurrentTimeInt64 = &xCurrentTimeInt64;
    if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK) throw std::logic_error("the VFS could not be registered");
  });
}

void FaultyVfs::fail(DiskFault fault, int count, bool once) {
  g_fault = fault;
  g_once = once;
  // Stored last because this arms the fault: a thread that sees the new countdown also sees the
  // kind of fault and the `once` setting that go with it.
  g_allowed = count;
}

void FaultyVfs::heal() { g_allowed = -1; }

long FaultyVfs::writes() { return g_writes; }

}  // namespace venquil::test
