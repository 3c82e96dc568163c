/*
 * Checks how a picture's text value is classified and turned into bytes. The beginning of the
 * value selects embedded base64, a bundled asset or a file path, and pictureBytes then yields the
 * bytes, or an empty optional when there is nothing usable. Embedded values are also made with
 * embeddedPicture and read back.
 */
#include "core/picture.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace venquil {
namespace {

TEST(Picture, FormsAreToldApartByTheirBeginning) {
  EXPECT_EQ(pictureForm(u"base64:AAAA"), PictureForm::Embedded);
  EXPECT_EQ(pictureForm(u"assets/Venquil.png"), PictureForm::Asset);
  EXPECT_EQ(pictureForm(u"/home/a/logo.png"), PictureForm::File);
  EXPECT_EQ(pictureForm(u"C:\\logo.png"), PictureForm::File);
  // The beginning is compared with case, so a capital B makes this a file path.
  EXPECT_EQ(pictureForm(u"Base64:AAAA"), PictureForm::File);
}

TEST(Picture, EmbeddedBytesRoundTripAndBadBase64GivesNothing) {
  // The length is given because the literal holds zero bytes; without it the array would end at
  // the first one, after 8 of the 16 bytes.
  const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const QString value = embeddedPicture(png);
  EXPECT_TRUE(value.startsWith(u"base64:iVBORw0KGgo"));
  EXPECT_EQ(pictureBytes(value), png);
  EXPECT_EQ(pictureBytes(QStringLiteral("base64:")), std::nullopt);
  EXPECT_EQ(pictureBytes(QStringLiteral("base64:@@not base64@@")), std::nullopt);
  EXPECT_EQ(pictureBytes(QStringLiteral("base64:\u00e9\u00e9\u00e9\u00e9")), std::nullopt);
}

TEST(Picture, FilesAreReadAndWhatCannotBeReadGivesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("logo.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("image bytes");
  // Closing flushes the buffered bytes to disk before pictureBytes opens the same path.
  file.close();

  EXPECT_EQ(pictureBytes(path), QByteArray("image bytes"));
  EXPECT_EQ(pictureBytes(dir.filePath(QStringLiteral("missing.png"))), std::nullopt);
  EXPECT_EQ(pictureBytes(dir.path()), std::nullopt);  // a folder
  EXPECT_EQ(pictureBytes(QString()), std::nullopt);
  EXPECT_EQ(pictureBytes(QStringLiteral("assets/no-such-asset.png")), std::nullopt);
#ifdef Q_OS_UNIX
  EXPECT_EQ(pictureBytes(QStringLiteral("/dev/zero")), std::nullopt);  // endless: must not be read
#endif
}

}  // namespace
}  // namespace venquil
