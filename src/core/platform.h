// What the program asks of the operating system beyond Qt: each call has a
// POSIX form (platform_posix.cpp) and a Windows form (platform_windows.cpp),
// so nothing outside these files names a system header.
#pragma once

class QString;

namespace venquil::platform {

// One malloc arena for every thread: records are made on the engine's worker
// and dropped on the window's thread, and with one arena per thread the
// memory freed by one cannot serve the other. No effect where the C library
// has no arenas.
void useOneHeap();

// A write past a file-size limit would otherwise end the whole program with
// a signal; ignored, it fails like a full disk, which every caller handles.
// Nothing to do where no such signal exists.
void ignoreFileSizeSignal();

// Creates `path` if missing and makes it (and the -wal and -shm files beside
// it, when present) readable and writable by its owner only. On Windows a
// file under the user's profile inherits the profile's owner-only access
// list, so nothing is changed there.
void keepToOwner(const QString& path);

// False only when `path` exists and is something other than a regular file
// (a FIFO, a device, a folder): opening those as a database would hang or
// fail strangely. A missing path is left for the open to report.
bool isRegularFileOrMissing(const QString& path);

}  // namespace venquil::platform
