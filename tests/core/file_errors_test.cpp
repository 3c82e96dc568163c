// A write that fails for want of room is told as the full disk it is,
// whatever the system calls it; any other failure keeps the system's words.
#include "core/file_errors.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace venquil {
namespace {

TEST(FileWriteError, NoRoomIsAFullDiskAndAnythingElseKeepsTheSystemsWords) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
  // Every write to /dev/full fails with ENOSPC once it reaches the device.
  QFile full(QStringLiteral("/dev/full"));
  ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  EXPECT_EQ(full.write("invoice", 7), -1);
  EXPECT_EQ(fileWriteError(full), kDiskFullReason);

  QTemporaryDir dir;
  QFile missing(dir.filePath(QStringLiteral("no-such-folder/file.pdf")));
  EXPECT_FALSE(missing.open(QIODevice::WriteOnly));
  EXPECT_NE(fileWriteError(missing), kDiskFullReason);
  EXPECT_EQ(fileWriteError(missing), missing.errorString());
}

}  // namespace
}  // namespace venquil
