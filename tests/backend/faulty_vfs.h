// A file system that fails on demand: an SQLite VFS over the platform's own
// that makes writes fail from a chosen one on, the way a disk that fills up
// or starts failing does, so every failing write of the engine can be tried.
#pragma once

namespace venquil::test {

enum class DiskFault {
  full,     // writes fail with SQLITE_FULL (ENOSPC)
  ioError,  // writes, syncs and truncations fail with SQLITE_IOERR
};

class FaultyVfs {
 public:
  // Makes it the default VFS of the process (once); it passes everything on
  // until fail() is called.
  static void install();
  // The write `count` writes from now fails, 0 the next one; so does every
  // one after it until heal(), unless `once` (a passing fault).
  static void fail(DiskFault fault, int count = 0, bool once = false);
  static void heal();
  // Writes that reached the file system since install().
  static long writes();
};

}  // namespace venquil::test
