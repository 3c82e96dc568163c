// The profile settings on their state: the fields it starts from, the save,
// the PIN rules, and pictures picked from disk (kept as they are when small,
// scaled when large, refused when not pictures).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include "core/picture.h"
#include "screens/settings/profile_settings_state.h"
#include "services/picture_import.h"
#include "settings_fixture.h"
#include "support/test_clock.h"

namespace venquil {
namespace {

using test::await;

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
  QRandomGenerator random(7);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = random.generate();
  }
  return image;
}

class ProfileSettingsStateTest : public test::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    open(Company({.id = QStringLiteral("c1"),
                  .name = QStringLiteral("Acme"),
                  .ownerEmail = kAnn,
                  .ownerUid = QStringLiteral("u-ann")}));
  }
  std::unique_ptr<ProfileSettingsState> screen() {
    return std::make_unique<ProfileSettingsState>(context, store, &files);
  }
  const Staff& stored() { return *store.currentStaff(); }

  test::TestClock clock{1'700'000'000'000};  // 2023-11-14
};

TEST_F(ProfileSettingsStateTest, AMemberWithoutATimezoneGetsTheDefaultAndSavingStoresIt) {
  auto state = screen();
  EXPECT_EQ(state->name()->text(), u"Ann Owner");
  EXPECT_EQ(state->phone()->text(), u"");
  EXPECT_EQ(state->dob()->text(), u"");
  EXPECT_EQ(state->timezone()->text(), u"UTC+05:30");
  EXPECT_EQ(state->role(), u"OWNER");
  await(state->_saveProfile());
  EXPECT_EQ(stored().timezone(), std::optional<QString>(QStringLiteral("UTC+05:30")));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("✅ Profile updated successfully!")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::success);
}

TEST_F(ProfileSettingsStateTest, SavingStoresTrimmedFieldsAndAClearedPhoneAsEmpty) {
  await(store.updateStaffProfile(owner.id(), {.phone = QStringLiteral("555-0100")}));
  auto state = screen();
  EXPECT_EQ(state->phone()->text(), u"555-0100");
  state->phone()->setText(QString());
  state->name()->setText(QStringLiteral("  Ann Smith "));
  state->timezone()->setText(QStringLiteral(" UTC+01:00 "));
  await(state->_saveProfile());
  EXPECT_EQ(stored().name(), u"Ann Smith");
  EXPECT_EQ(stored().phone(), std::optional<QString>(QString()));
  EXPECT_EQ(stored().timezone(), std::optional<QString>(QStringLiteral("UTC+01:00")));
  // The initials follow the stored name after the save.
  EXPECT_EQ(state->staff()->name(), u"Ann Smith");
}

TEST_F(ProfileSettingsStateTest, ABlankNameSavesNothing) {
  auto state = screen();
  state->name()->setText(QStringLiteral("   "));
  await(state->_saveProfile());
  EXPECT_TRUE(database.calls.isEmpty());
  EXPECT_TRUE(context.notices.empty());
}

TEST_F(ProfileSettingsStateTest, TheBirthDateIsWrittenYearMonthDayWithinItsRange) {
  auto state = screen();
  EXPECT_EQ(ProfileSettingsState::today(), QDate(2023, 11, 14));
  state->pickBirthDate(QDate(1985, 3, 7));
  EXPECT_EQ(state->dob()->text(), u"1985-03-07");
  state->pickBirthDate(QDate(1939, 12, 31));
  state->pickBirthDate(QDate(2023, 11, 15));
  EXPECT_EQ(state->dob()->text(), u"1985-03-07");
  state->pickBirthDate(QDate(1940, 1, 1));
  EXPECT_EQ(state->dob()->text(), u"1940-01-01");
}

TEST_F(ProfileSettingsStateTest, PinRulesComeBeforeTheStore) {
  struct Case {
    const char* next;
    const char* confirm;
    const char* notice;
  };
  const Case cases[] = {
      {"", "", "PIN must be at least 4 digits."},
      {"123", "123", "PIN must be at least 4 digits."},
      {"1234", "1243", "New PINs do not match."},
      {"12345", "1234", "New PINs do not match."},
  };
  auto state = screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    context.notices.clear();
    state->currentPin()->setText(QStringLiteral("1234"));
    state->newPin()->setText(QString::fromUtf8(c.next));
    state->confirmPin()->setText(QString::fromUtf8(c.confirm));
    await(state->_changePin());
    EXPECT_EQ(context.noticeTexts(), QStringList{QString::fromUtf8(c.notice)});
    EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
    EXPECT_EQ(state->newPin()->text(), QString::fromUtf8(c.next));
  }
  EXPECT_TRUE(database.calls.isEmpty());
}

TEST_F(ProfileSettingsStateTest, ARefusedChangeKeepsTheFieldsAndASuccessfulOneEmptiesThem) {
  auto state = screen();
  state->currentPin()->setText(QStringLiteral("0000"));
  state->newPin()->setText(QStringLiteral("4321"));
  state->confirmPin()->setText(QStringLiteral("4321"));
  await(state->_changePin());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Current PIN is incorrect.")});
  EXPECT_EQ(state->currentPin()->text(), u"0000");
  EXPECT_EQ(state->newPin()->text(), u"4321");
  EXPECT_EQ(state->confirmPin()->text(), u"4321");

  context.notices.clear();
  state->currentPin()->setText(QStringLiteral("1234"));
  await(state->_changePin());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("✅ PIN changed successfully!")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::success);
  EXPECT_TRUE(state->currentPin()->text().isEmpty());
  EXPECT_TRUE(state->newPin()->text().isEmpty());
  EXPECT_TRUE(state->confirmPin()->text().isEmpty());
  EXPECT_TRUE(MockDbService::pinMatches(stored(), QStringLiteral("4321")));
}

TEST_F(ProfileSettingsStateTest, APickedPictureShowsAtOnceButIsStoredOnlyBySaving) {
  const QByteArray png = encode(noise(4, 4, QImage::Format_ARGB32), "PNG");
  files.answers.push_back(file(QStringLiteral("me.png"), png));
  {
    auto state = screen();
    await(state->_pickImage());
    EXPECT_EQ(state->picture(), std::optional<QString>(embeddedPicture(png)));
  }
  EXPECT_FALSE(stored().profilePicturePath().has_value());

  files.answers.push_back(file(QStringLiteral("me.png"), png));
  auto state = screen();
  await(state->_pickImage());
  await(state->_saveProfile());
  EXPECT_EQ(stored().profilePicturePath(), std::optional<QString>(embeddedPicture(png)));
}

TEST_F(ProfileSettingsStateTest, AFileThatIsNotAPictureIsRefusedWithTheReason) {
  auto state = screen();
  files.answers.push_back(file(QStringLiteral("notes.txt"), QByteArray(300 * 1024, 'a')));
  await(state->_pickImage());
  EXPECT_EQ(context.noticeTexts(),
            QStringList{QStringLiteral("Error picking image: notes.txt is not a picture this program can read.")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::standard);
  EXPECT_FALSE(state->picture().has_value());
}

// ---- the size rule of pictures from disk ----

class PictureImportTest : public test::SettingsFixture {};

TEST_F(PictureImportTest, ASmallFileIsKeptByteForByte) {
  // A PNG padded to exactly 1 KiB: decoders stop at its end marker.
  QByteArray png = encode(noise(300, 200, QImage::Format_RGB32).scaled(6, 4), "PNG");
  ASSERT_LT(png.size(), 1024);
  png.append(QByteArray(1024 - png.size(), '\0'));
  const pictures::Imported imported = pictures::importFile(file(QStringLiteral("small.png"), png), 16);
  EXPECT_EQ(imported.error, u"");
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
    ASSERT_GT(big.size(), pictures::kKeptAsIsBytes);
    const pictures::Imported imported = pictures::importFile(file(QStringLiteral("big.png"), big), c.maxSide);
    ASSERT_EQ(imported.error, u"");
    const std::optional<QByteArray> bytes = pictureBytes(imported.value);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_LE(bytes->size(), pictures::kKeptAsIsBytes);
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray(c.encodedAs));
    EXPECT_EQ(reader.size(), QSize(c.maxSide, c.maxSide * 2 / 3));
  }
}

TEST_F(PictureImportTest, WhatCannotBeAPictureIsRefused) {
  const QString empty = file(QStringLiteral("empty.png"), QByteArray());
  const QString text = file(QStringLiteral("notes.txt"), "Dear Ann");
  EXPECT_EQ(pictures::importFile(empty, 256).error, u"empty.png is not a picture this program can read.");
  EXPECT_EQ(pictures::importFile(text, 256).error, u"notes.txt is not a picture this program can read.");
  EXPECT_EQ(pictures::importFile(folder.path(), 256).error,
            QFileInfo(folder.path()).fileName() + QStringLiteral(" is not a file."));
  EXPECT_EQ(pictures::importFile(folder.filePath(QStringLiteral("gone.png")), 256).error,
            u"gone.png could not be found.");
}

}  // namespace
}  // namespace venquil
