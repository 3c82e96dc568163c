// Pictures from disk made into picture values with Qt's image formats: kept
// as they are when small, scaled and re-encoded when large, refused when not
// pictures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/picture.h"
#include "services/picture_decode.h"

namespace venquil {
namespace {

// A quality of -1 leaves the choice to Qt's own default for the format.
QByteArray encode(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

// Noise does not compress: the file is as large as the picture allows.
QImage noise(int width, int height, QImage::Format format) {
  QImage image(width, height, format);
  // The fixed seed gives the same pixels on every run, so file sizes and results do not vary.
  QRandomGenerator random(7);
  for (int y = 0; y < height; ++y) {
    // Each pixel is written as 32 bits, so only 32-bit formats such as RGB32 and ARGB32 may be
    // passed; a narrower one would be written past the end of its line.
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = random.generate();
  }
  return image;
}

// Qt's image formats installed, and a folder for the files.
class PictureImportTest : public ::testing::Test {
 protected:
  // The decoder is shared by the whole process, so each test installs it afresh and TearDown takes
  // it out again.
  void SetUp() override { pictures::installDecoder(&pictures::imageDecoder()); }
  void TearDown() override { pictures::installDecoder(nullptr); }

  // The file is closed when `out` goes out of scope, so the bytes are on disk before the caller
  // uses the path.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
  }

  QTemporaryDir folder;
};

TEST_F(PictureImportTest, ASmallFileIsKeptByteForByte) {
  // A PNG padded to exactly 1 KiB: decoders stop at its end marker.
  QByteArray png = encode(noise(300, 200, QImage::Format_RGB32).scaled(6, 4), "PNG");
  // Six by four is only 24 pixels, so the PNG leaves room for padding; at 1024 bytes or more the
  // count below would be zero or negative.
  ASSERT_LT(png.size(), 1024);
  png.append(QByteArray(1024 - png.size(), '\0'));
  const pictures::Imported imported = pictures::importFile(file(QStringLiteral("small.png"), png), 16);
  EXPECT_EQ(imported.error, u"");
  // 1024 bytes make 342 groups of three, the last one padded, and four characters for each group
  // give 1368.
  EXPECT_EQ(imported.value.size(), 7 + 1368);
  EXPECT_EQ(imported.value, embeddedPicture(png));
}

TEST_F(PictureImportTest, ALargeFileIsScaledToItsLongSideAndReEncoded) {
  struct Case {
    QImage::Format format;
    int maxSide;
    const char* encodedAs;
  };
  const Case cases[] = {
      {QImage::Format_RGB32, pictures::kProfileMaxSide, "jpeg"},
      {QImage::Format_RGB32, pictures::kLogoMaxSide, "jpeg"},
      // Transparency is kept while the PNG stays small enough.
      {QImage::Format_ARGB32, pictures::kLogoMaxSide, "png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxSide);
    const QByteArray big = encode(noise(900, 600, c.format), "PNG");
    // A file within the limit could be kept as it is, and the scaling would go untested.
    ASSERT_GT(big.size(), pictures::kKeptAsIsBytes);
    const pictures::Imported imported = pictures::importFile(file(QStringLiteral("big.png"), big), c.maxSide);
    ASSERT_EQ(imported.error, u"");
    const std::optional<QByteArray> bytes = pictureBytes(imported.value);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_LE(bytes->size(), pictures::kKeptAsIsBytes);
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    // The buffer has no file name, so the reader finds the format from the bytes themselves.
    EXPECT_EQ(reader.format(), QByteArray(c.encodedAs));
    // The source is 900 by 600, so the height is two thirds of the long side: a side of 300 would
    // give 200.
    EXPECT_EQ(reader.size(), QSize(c.maxSide, c.maxSide * 2 / 3));
  }
}

TEST_F(PictureImportTest, WhatCannotBeAPictureIsRefused) {
  const QString empty = file(QStringLiteral("empty.png"), QByteArray());
  const QString text = file(QStringLiteral("notes.txt"), "Dear Ann");
  EXPECT_EQ(pictures::importFile(empty, 256).error, u"empty.png is not a picture this program can read.");
  EXPECT_EQ(pictures::importFile(text, 256).error, u"notes.txt is not a picture this program can read.");
  // The temporary folder's name differs from run to run, so the expected message is built from it.
  EXPECT_EQ(pictures::importFile(folder.path(), 256).error,
            QFileInfo(folder.path()).fileName() + QStringLiteral(" is not a file."));
  EXPECT_EQ(pictures::importFile(folder.filePath(QStringLiteral("gone.png")), 256).error,
            u"gone.png could not be found.");
}

TEST_F(PictureImportTest, WithoutPictureFormatsEveryFileIsRefused) {
  const QString png = file(QStringLiteral("me.png"), encode(noise(4, 4, QImage::Format_ARGB32), "PNG"));
  // The same file is accepted first, so the refusal below can only come from the decoder being
  // gone.
  ASSERT_EQ(pictures::importFile(png, 256).error, u"");
  pictures::installDecoder(nullptr);
  const pictures::Imported imported = pictures::importFile(png, 256);
  EXPECT_EQ(imported.value, u"");
  EXPECT_EQ(imported.error, u"me.png cannot be read: this program has no picture formats.");
}

}  // namespace
}  // namespace venquil
