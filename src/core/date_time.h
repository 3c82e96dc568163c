// A calendar date and time of day to the microsecond, either a UTC value or
// a local wall-clock value, and the date texts the program shows.
#pragma once

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace venquil {

// What an ISO-8601 text says, before any conversion: the written calendar
// fields, and the zone when the text names one.
struct IsoFields {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;    // a seventh fraction digit and beyond round to the nearest
  bool hasZone = false;   // "Z" or an offset was written
  int offsetMinutes = 0;  // east of UTC; 0 for "Z"
};

// Reads the ISO-8601 family: "2025-03-05", "2025-03-05T14:20", "20250305T142000",
// "2025-03-05 14:20:00.123456Z", "+012025-03-05T00:00:00-05:30" and the like.
// Refuses impossible dates and times (a 30th of February, hour 24).
std::optional<IsoFields> parseIsoFields(QStringView text);

class DateTime {
 public:
  // The Unix epoch, UTC.
  DateTime() = default;

  static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int microsecond = 0);
  static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int microsecond = 0);
  static DateTime now();  // local, at clock::nowMs()
  // A text with a zone gives a UTC value; one without gives a local value
  // with the written wall-clock fields.
  static std::optional<DateTime> parse(QStringView text);

  // Milliseconds always, microseconds when not zero, "Z" for UTC only,
  // years outside 0..9999 with a sign and six digits.
  [[nodiscard]] QString toIso8601() const;

  [[nodiscard]] bool isUtc() const { return utc_; }
  [[nodiscard]] DateTime toUtc() const;
  [[nodiscard]] DateTime toLocal() const;
  // The instant, whatever the kind.
  [[nodiscard]] std::int64_t microsecondsSinceEpoch() const;

  [[nodiscard]] int year() const;
  [[nodiscard]] int month() const;
  [[nodiscard]] int day() const;
  [[nodiscard]] int hour() const;
  [[nodiscard]] int minute() const;
  [[nodiscard]] int second() const;
  [[nodiscard]] int microsecond() const;

  // Same instant and same kind; a local and a UTC value are never equal.
  bool operator==(const DateTime& other) const = default;
  // Orders by instant.
  [[nodiscard]] std::strong_ordering compareInstant(const DateTime& other) const;

 private:
  DateTime(std::int64_t wallMicros, bool utc) : wall_(wallMicros), utc_(utc) {}
  // Microseconds from 1970-01-01T00:00 on the value's own clock: UTC for a
  // UTC value, the wall clock for a local one. Keeping the wall clock makes a
  // local value read and written back unchanged, DST gaps included.
  std::int64_t wall_ = 0;
  bool utc_ = true;
};

// YYYY-MM-DD of the local date.
QString screenDate(const DateTime& value);
// Day, month and year without leading zeros: 5/3/2025.
QString editorDate(const DateTime& value);
// "05 Mar 2025" from the date written in an ISO text (no zone conversion);
// a text that does not parse gives its part before the first "T".
QString documentDate(QStringView isoText);

}  // namespace venquil
