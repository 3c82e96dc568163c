#pragma once
// Why a file could not be written, in the words the program uses for it.
#include <QString>

class QFileDevice;

namespace venquil {

// Said of a write that failed for want of space.
inline const QString kDiskFullReason = QStringLiteral("the disk is full");

// The reason the last operation on `file` failed: kDiskFullReason when the
// system said there was no room (a full disk, a file-size limit, a quota),
// which it words in as many ways; otherwise the system's own words.
QString fileWriteError(const QFileDevice& file);

}  // namespace venquil
