// The profile settings on their state: the fields it starts from, the save,
// the PIN rules, and pictures picked from disk (shown at once, stored by the
// save, refused with the reason).
#include <gtest/gtest.h>

#include "core/picture.h"
#include "screens/settings/profile_settings_state.h"
#include "settings_fixture.h"
#include "support/test_clock.h"

namespace venquil {
namespace {

using test::await;

// Every test starts with company c1 open and Ann as its owner. The state under test is built by
// each test itself, so a test can change the store or queue a file first.
class ProfileSettingsStateTest : public test::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    open(Company({.id = QStringLiteral("c1"),
                  .name = QStringLiteral("Acme"),
                  .ownerEmail = kAnn,
                  .ownerUid = QStringLiteral("u-ann")}));
  }
  // Builds a new state over the shared context, store and file picker. Calling it again gives a
  // second page that knows nothing of what was typed or picked on the first.
  std::unique_ptr<ProfileSettingsState> screen() {
    return std::make_unique<ProfileSettingsState>(context, store, &files);
  }
  const Staff& stored() { return *store.currentStaff(); }

  // Milliseconds since the epoch, 22:13:20 UTC on that day. The birth date test takes its upper
  // limit from this clock.
  test::TestClock clock{1'700'000'000'000};  // 2023-11-14
};

TEST_F(ProfileSettingsStateTest, AMemberWithoutATimezoneGetsTheDefaultAndSavingStoresIt) {
  auto state = screen();
  EXPECT_EQ(state->name()->text(), u"Ann Owner");
  EXPECT_EQ(state->phone()->text(), u"");
  EXPECT_EQ(state->dob()->text(), u"");
  EXPECT_EQ(state->timezone()->text(), u"UTC+05:30");
  EXPECT_EQ(state->role(), u"OWNER");
  // Nothing was typed before this save, so the stored timezone can only be the default that the
  // field was showing.
  await(state->_saveProfile());
  EXPECT_EQ(stored().timezone(), std::optional<QString>(QStringLiteral("UTC+05:30")));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("✅ Profile updated successfully!")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::success);
}

TEST_F(ProfileSettingsStateTest, SavingStoresTrimmedFieldsAndAClearedPhoneAsEmpty) {
  // The phone has to be in the store before the state is built, because the test then expects the
  // field to start with it.
  await(store.updateStaffProfile(owner.id(), {.phone = QStringLiteral("555-0100")}));
  auto state = screen();
  EXPECT_EQ(state->phone()->text(), u"555-0100");
  state->phone()->setText(QString());
  state->name()->setText(QStringLiteral("  Ann Smith "));
  state->timezone()->setText(QStringLiteral(" UTC+01:00 "));
  await(state->_saveProfile());
  EXPECT_EQ(stored().name(), u"Ann Smith");
  // The expected value is an optional that holds an empty string. A cleared phone is written as
  // empty and does not turn into a missing value.
  EXPECT_EQ(stored().phone(), std::optional<QString>(QString()));
  EXPECT_EQ(stored().timezone(), std::optional<QString>(QStringLiteral("UTC+01:00")));
  // The initials follow the stored name after the save.
  EXPECT_EQ(state->staff()->name(), u"Ann Smith");
}

TEST_F(ProfileSettingsStateTest, ABlankNameSavesNothing) {
  auto state = screen();
  state->name()->setText(QStringLiteral("   "));
  await(state->_saveProfile());
  // Three spaces count as blank. The save ends before any database call and without a notice.
  EXPECT_TRUE(database.calls.isEmpty());
  EXPECT_TRUE(context.notices.empty());
}

TEST_F(ProfileSettingsStateTest, TheBirthDateIsWrittenYearMonthDayWithinItsRange) {
  auto state = screen();
  EXPECT_EQ(ProfileSettingsState::today(), QDate(2023, 11, 14));
  state->pickBirthDate(QDate(1985, 3, 7));
  EXPECT_EQ(state->dob()->text(), u"1985-03-07");
  // One day before the earliest date allowed and, on the next line, one day after today by the
  // test clock. Both are ignored, so the field keeps 1985-03-07.
  state->pickBirthDate(QDate(1939, 12, 31));
  state->pickBirthDate(QDate(2023, 11, 15));
  EXPECT_EQ(state->dob()->text(), u"1985-03-07");
  // The lower limit itself is accepted: 1940-01-01 passes where 1939-12-31 did not.
  state->pickBirthDate(QDate(1940, 1, 1));
  EXPECT_EQ(state->dob()->text(), u"1940-01-01");
}

TEST_F(ProfileSettingsStateTest, PinRulesComeBeforeTheStore) {
  struct Case {
    const char* next;
    const char* confirm;
    const char* notice;
  };
  // The two short pairs match each other, so only their length can refuse them. The other two
  // pairs are long enough and differ, which leaves the mismatch as the reason.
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
  // Checked after the loop, so it covers all four cases: none of them reached the database,
  // although the current PIN was typed correctly.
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
  // Only the current PIN is typed again. The new PIN and its confirmation are still there from the
  // refused attempt, and this second attempt depends on that.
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
  const QByteArray png = test::redPixelPng();
  // The fake picker hands out queued files, so each pick in this test gets its own entry.
  files.answers.push_back(file(QStringLiteral("me.png"), png));
  {
    // The inner scope destroys this state without saving. The picture it showed goes with it, and
    // the stored path must still be unset afterwards.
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
  // 300 KiB of the letter a. The notice has to name the file and give its unreadable content as
  // the reason, and no picture may be left on the state.
  files.answers.push_back(file(QStringLiteral("notes.txt"), QByteArray(300 * 1024, 'a')));
  await(state->_pickImage());
  EXPECT_EQ(context.noticeTexts(),
            QStringList{QStringLiteral("Error picking image: notes.txt is not a picture this program can read.")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::standard);
  EXPECT_FALSE(state->picture().has_value());
}

}  // namespace
}  // namespace venquil
