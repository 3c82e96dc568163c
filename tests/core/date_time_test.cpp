/*
 * Checks how date-time values are written, read back, converted and shown to users. Text goes
 * through DateTime::parse and out again through toIso8601, so the tables compare written forms
 * instead of single fields. A value is either local or UTC, and that kind counts in equality as
 * well as in the text. The expected hours hold only in the New York zone, which is set for the
 * whole process before the tests run.
 */
#include "core/date_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace venquil {
namespace {

// Local times and daylight saving are those of New York in every run, before
// anything reads the zone.
const bool kNewYorkTime = [] {
  // Runs while the constant is initialised, ahead of the tests. The variable has to be set before
  // tzset, which makes the C library take its zone rules from TZ.
  qputenv("TZ", "America/New_York");
  tzset();
  return true;
}();

TEST(DateTime, WritesMillisecondsAlwaysMicrosecondsWhenSetZOnlyForUtc) {
  struct Case {
    DateTime value;
    const char* text;
  };
  // The seventh argument is microseconds: 123000 is whole milliseconds and gives .123, while
  // 123456 needs six digits. Years outside 0 to 9999 get a sign and six digits. Year 0 counts as a
  // leap year, so its 29 February is valid.
  const Case cases[] = {
      {DateTime::local(2025, 3, 5, 14, 20), "2025-03-05T14:20:00.000"},
      {DateTime::utc(2025, 3, 5, 14, 20, 7, 123000), "2025-03-05T14:20:07.123Z"},
      {DateTime::utc(2025, 3, 5, 14, 20, 7, 123456), "2025-03-05T14:20:07.123456Z"},
      {DateTime::local(2025, 12, 31, 23, 59, 59, 1), "2025-12-31T23:59:59.000001"},
      {DateTime::local(7, 1, 2), "0007-01-02T00:00:00.000"},
      {DateTime::utc(0, 2, 29), "0000-02-29T00:00:00.000Z"},
      {DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
      {DateTime::local(-1, 12, 31), "-000001-12-31T00:00:00.000"},
      {DateTime::utc(-271820, 1, 1), "-271820-01-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.toIso8601(), QString::fromLatin1(c.text));
    // And every written form reads back as the same value.
    const auto back = DateTime::parse(c.value.toIso8601());
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(*back, c.value) << c.text;
  }
}

TEST(DateTime, ReadsTheIsoFamily) {
  struct Case {
    const char* text;
    const char* written;  // how the value is written again
  };
  // Text without a zone gives a local value; Z or an offset gives a UTC one, with the offset
  // subtracted: 14:20:30+05:30 becomes 08:50:30Z. A seventh fraction digit rounds, so .1234567
  // becomes .123457, and .9999999 at 23:59:59 carries into the next day.
  const Case cases[] = {
      {"2025-03-05", "2025-03-05T00:00:00.000"},
      {"20250305", "2025-03-05T00:00:00.000"},
      {"2025-03-05T14", "2025-03-05T14:00:00.000"},
      {"2025-03-05 14:20", "2025-03-05T14:20:00.000"},
      {"2025-03-05t14:20:30", "2025-03-05T14:20:30.000"},
      {"20250305T142030", "2025-03-05T14:20:30.000"},
      {"2025-03-05T14:20:30,5", "2025-03-05T14:20:30.500"},
      {"2025-03-05T14:20:30.1234567", "2025-03-05T14:20:30.123457"},
      {"2025-03-05T23:59:59.9999999Z", "2025-03-06T00:00:00.000Z"},
      {"2025-03-05T14:20:30Z", "2025-03-05T14:20:30.000Z"},
      {"2025-03-05T14:20:30 z", "2025-03-05T14:20:30.000Z"},
      {"2025-03-05T14:20:30+05:30", "2025-03-05T08:50:30.000Z"},
      {"2025-03-05T01:00:00-0500", "2025-03-05T06:00:00.000Z"},
      {"2025-03-05T14+01", "2025-03-05T13:00:00.000Z"},
      {"+012025-03-05T00:00:00.000Z", "+012025-03-05T00:00:00.000Z"},
      {"-000044-03-15T12:00:00.000", "-000044-03-15T12:00:00.000"},
      {"2024-02-29T00:00:00.000", "2024-02-29T00:00:00.000"},
  };
  for (const Case& c : cases) {
    const auto value = DateTime::parse(QString::fromLatin1(c.text));
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(value->toIso8601(), QString::fromLatin1(c.written)) << c.text;
  }
}

TEST(DateTime, RefusesWhatIsNoDateTime) {
  // Covers missing padding, impossible days (2025 is no leap year), hour 24, second 60, separators
  // with nothing after them, trailing text and an offset of a full day.
  const char* bad[] = {
      "",
      "2025",
      "2025-3-5",
      "2025/03/05",
      "2025-13-01",
      "2025-02-29",
      "2025-04-31",
      "2025-03-05T24:00",
      "2025-03-05T12:60",
      "2025-03-05T12:00:60",
      "2025-03-05T",
      "2025-03-05T14:",
      "2025-03-05T14:20:30.",
      "2025-03-05T14:20:30+5",
      "2025-03-05T14:20:30+05:",
      "2025-03-05T14:20Z junk",
      "05-03-2025",
      "1e9",
      "+999999999-01-01",
      "2025-03-05T14:20:30+24:00",
  };
  for (const char* text : bad)
    EXPECT_FALSE(DateTime::parse(QString::fromLatin1(text)).has_value()) << text;
}

TEST(DateTime, LocalValuesKeepTheirWallClockEvenInADstGap) {
  // 02:30 on 2025-03-09 does not exist in New York; the record must still come back as written.
  const auto gap = DateTime::parse(u"2025-03-09T02:30:00.000001");
  ASSERT_TRUE(gap.has_value());
  EXPECT_FALSE(gap->isUtc());
  // Clocks jump from 02:00 to 03:00 that night, so a trip through UTC could not give 02:30 back.
  EXPECT_EQ(gap->toIso8601(), QStringLiteral("2025-03-09T02:30:00.000001"));
}

TEST(DateTime, ConvertsBetweenLocalAndUtc) {
  const DateTime winterNoonUtc = DateTime::utc(2025, 1, 15, 12, 0, 0, 250);
  // Winter time is five hours behind UTC, so 12:00 becomes 07:00; the summer value below is four
  // behind, so 09:30 becomes 13:30Z.
  EXPECT_EQ(winterNoonUtc.toLocal().toIso8601(), QStringLiteral("2025-01-15T07:00:00.000250"));
  EXPECT_EQ(winterNoonUtc.toLocal().toUtc(), winterNoonUtc);
  const DateTime summerLocal = DateTime::local(2025, 7, 1, 9, 30);
  EXPECT_EQ(summerLocal.toUtc().toIso8601(), QStringLiteral("2025-07-01T13:30:00.000Z"));
  // compareInstant ignores the kind that equality takes into account.
  EXPECT_EQ(summerLocal.compareInstant(summerLocal.toUtc()), std::strong_ordering::equal);
  EXPECT_NE(summerLocal, summerLocal.toUtc());  // same instant, different kind
  EXPECT_EQ(DateTime::local(2025, 1, 1).compareInstant(DateTime::local(2024, 12, 31, 23, 59)),
            std::strong_ordering::greater);
}

TEST(DateTexts, ScreenEditorAndDocumentForms) {
  // Late evening in New York is already the next day in UTC.
  EXPECT_EQ(screenDate(DateTime::utc(2025, 3, 5, 2, 0)), QStringLiteral("2025-03-04"));
  // A local value keeps its own day; in UTC this one would already be 6 March.
  EXPECT_EQ(screenDate(DateTime::local(2025, 3, 5, 23, 0)), QStringLiteral("2025-03-05"));
  EXPECT_EQ(editorDate(DateTime::local(2025, 3, 5)), QStringLiteral("5/3/2025"));
  EXPECT_EQ(editorDate(DateTime::local(2025, 12, 31)), QStringLiteral("31/12/2025"));

  struct Case {
    const char* stored;
    const char* shown;
  };
  // The input is stored text, not a DateTime. Text that is not in the expected date form comes
  // back as it is, except that a part from the T on is dropped: "March 5T10" gives "March 5".
  const Case cases[] = {
      {"2025-03-05T14:20:00.000", "05 Mar 2025"},
      {"2025-03-05T00:00:00.000", "05 Mar 2025"},
      {"2025-12-31T23:00:00.000-05:00", "31 Dec 2025"},  // the written date, no zone conversion
      {"2025-01-09", "09 Jan 2025"},
      {"2025/03/05", "2025/03/05"},
      {"March 5T10", "March 5"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(documentDate(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}

}  // namespace
}  // namespace venquil
