/*
 * Converts between ISO texts, calendar fields and one signed count of microseconds. A text goes
 * through parseIsoFields and wallMicros to become a value; the date getters and toIso8601 go back
 * through civilFromDays. Qt's time zone rules are used only where a local wall clock must be
 * matched to an instant, in microsecondsSinceEpoch and toLocal. Counts before 1970 are negative,
 * so they are split into day and time of day with floorDiv rather than plain division.
 */
#include "core/date_time.h"

#include <QDateTime>
#include <QTimeZone>
#include <array>

#include "core/clock.h"

namespace venquil {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
// Beyond this many days either side of 1970 a date has no place in the books,
// and the microsecond count would come close to overflowing.
constexpr std::int64_t kMaxDays = 100'000'000;

// Rounds toward minus infinity, where C++ division rounds toward zero. One microsecond before 1970
// must fall on day -1, not on day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March here, so January and February belong to the year before and a
  // leap day comes last.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. For 1 April the month term is (153 * 1 + 2) / 5 = 31, the
  // length of March, and the day adds 0.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
  // That date is era 4 with doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term keeps day 146096, the leap day
  // that closes an era, in year 399: without it 146000 / 365 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0, the inverse of the term in daysFromCivil: day 31 gives 157 /
  // 153 = 1, April, and then d = 31 - 31 + 1 = 1.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the civil year they were taken from.
  return {y + (m <= 2), m, d};
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(std::int64_t y, int m) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, since it indexes the table.
  return m == 2 && isLeap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

std::int64_t wallMicros(std::int64_t year, int month, int day, int hour, int minute, int second, int micro) {
  const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The time fields are simply summed, so one past its range carries over: 23:59:59 with 1000000
  // microseconds is the next midnight. 60LL keeps the sum in 64 bits.
  return days * kMicrosPerDay + ((hour * 60LL + minute) * 60 + second) * kMicrosPerSecond + micro;
}

// A small cursor over the text for the parser.
class Cursor {
 public:
  explicit Cursor(QStringView text) : text_(text) {}
  [[nodiscard]] bool atEnd() const { return pos_ >= text_.size(); }
  // The null character at the end matches no digit or separator, so take() and digits() fail there
  // without a bounds check of their own.
  [[nodiscard]] QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
  bool take(QChar c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Exactly n digits.
  bool digits(int n, int& out) {
    // On failure out keeps its value, but the cursor may have moved past some digits; the parser
    // gives up in that case.
    int v = 0;
    for (int i = 0; i < n; ++i) {
      const QChar c = peek();
      if (!isDigit(c)) return false;
      v = v * 10 + (c.unicode() - '0');
      ++pos_;
    }
    out = v;
    return true;
  }
  [[nodiscard]] qsizetype digitRun() const {
    qsizetype n = 0;
    while (pos_ + n < text_.size() && isDigit(text_[pos_ + n]))
      ++n;
    return n;
  }
  qsizetype pos_ = 0;
  QStringView text_;

  // ASCII digits only, because digits() gets the value by subtracting '0'.
  static bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
};

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

QString yearText(std::int64_t year) {
  // 12025 becomes "+012025" and -5 becomes "-000005".
  if (year >= 0 && year <= 9999) return QString::number(year).rightJustified(4, u'0');
  const QString digits = QString::number(year < 0 ? -year : year).rightJustified(6, u'0');
  return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits;
}

}  // namespace

std::optional<IsoFields> parseIsoFields(QStringView text) {
  Cursor c(text);
  IsoFields f;

  // Year: four to six digits, optionally signed. In the basic form without
  // dashes the month and day follow at once, so the year is what the run of
  // digits leaves for them.
  int sign = 1;
  if (!c.take(u'+') && c.take(u'-')) sign = -1;
  const qsizetype run = c.digitRun();
  // A dash right after the run means all of it is the year. Otherwise its last four digits are
  // month and day: "20250305" is a run of 8, which leaves 4 for the year.
  const bool extended = c.pos_ + run < c.text_.size() && c.text_[c.pos_ + run] == u'-';
  const auto yearDigits = static_cast<int>(extended ? run : run - 4);
  if (yearDigits < 4 || yearDigits > 6) return std::nullopt;
  if (!c.digits(yearDigits, f.year)) return std::nullopt;
  f.year *= sign;
  const bool dashed = c.take(u'-');
  if (!c.digits(2, f.month)) return std::nullopt;
  if (dashed && !c.take(u'-')) return std::nullopt;
  if (!c.digits(2, f.day)) return std::nullopt;
  // The month is checked before daysInMonth uses it as an index.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month)) return std::nullopt;

  if (!c.atEnd()) {
    if (!(c.take(u'T') || c.take(u't') || c.take(u' '))) return std::nullopt;
    if (!c.digits(2, f.hour)) return std::nullopt;
    // Remembers a separator that still needs digits after it: "14" is a complete time, "14:" is
    // refused.
    bool colon = c.take(u':');
    if (c.digitRun() >= 2) {
      if (!c.digits(2, f.minute)) return std::nullopt;
      colon = c.take(u':');
      if (c.digitRun() >= 2) {
        if (!c.digits(2, f.second)) return std::nullopt;
        if (c.take(u'.') || c.take(u',')) {
          const qsizetype n = c.digitRun();
          if (n == 0) return std::nullopt;
          std::int64_t micros = 0;
          // Missing places count as 0, so ".5" gives 500000. The seventh digit then decides the
          // rounding: ".1234567" gives 123457.
          for (qsizetype i = 0; i < 6; ++i) {
            micros = micros * 10 + (i < n ? c.text_[c.pos_ + i].unicode() - '0' : 0);
          }
          if (n > 6 && c.text_[c.pos_ + 6].unicode() >= '5') ++micros;  // may reach 1'000'000: carried below
          c.pos_ += n;
          f.microsecond = static_cast<int>(micros);
        }
      } else if (colon) {
        return std::nullopt;
      }
    } else if (colon) {
      return std::nullopt;
    }
    if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;

    // Zone: Z, or an offset +HH, +HHMM, +HH:MM; a blank may stand before it.
    if (!c.atEnd()) {
      // A blank with no zone after it is refused below.
      c.take(u' ');
      if (c.take(u'Z') || c.take(u'z')) {
        f.hasZone = true;
      } else {
        int offsetSign = 0;
        if (c.take(u'+')) {
          offsetSign = 1;
        } else if (c.take(u'-')) {
          offsetSign = -1;
        } else {
          return std::nullopt;
        }
        int oh = 0;
        int om = 0;
        if (!c.digits(2, oh)) return std::nullopt;
        const bool offsetColon = c.take(u':');
        // Minutes are required after a colon or when text remains: "+05" gives 300, "+0530" and
        // "+05:30" give 330, and "+05:" is refused.
        if ((offsetColon || !c.atEnd()) && !c.digits(2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        f.hasZone = true;
        f.offsetMinutes = offsetSign * (oh * 60 + om);
      }
    }
    if (!c.atEnd()) return std::nullopt;
  }
  const std::int64_t days = daysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day));
  // Six-digit years can pass this limit, so it is checked here, before a caller multiplies the
  // days into microseconds.
  if (days > kMaxDays || days < -kMaxDays) return std::nullopt;
  return f;
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int microsecond) {
  return {wallMicros(year, month, day, hour, minute, second, microsecond), false};
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int microsecond) {
  return {wallMicros(year, month, day, hour, minute, second, microsecond), true};
}

// The clock counts milliseconds, so the last three microsecond digits are 0.
DateTime DateTime::now() { return DateTime(clock::nowMs() * 1000, true).toLocal(); }

std::optional<DateTime> DateTime::parse(QStringView text) {
  const auto f = parseIsoFields(text);
  if (!f) return std::nullopt;
  // A rounded-up fraction carries into the seconds through the sum.
  std::int64_t wall = wallMicros(f->year, f->month, f->day, f->hour, f->minute, f->second, 0) + f->microsecond;
  if (f->hasZone) {
    // An offset east of UTC is ahead of it, so it is subtracted: 14:20+02:00 becomes 12:20 UTC.
    wall -= static_cast<std::int64_t>(f->offsetMinutes) * 60 * kMicrosPerSecond;
    return DateTime(wall, true);
  }
  return DateTime(wall, false);
}

QString DateTime::toIso8601() const {
  const Civil d = civilFromDays(floorDiv(wall_, kMicrosPerDay));
  const std::int64_t inDay = wall_ - floorDiv(wall_, kMicrosPerDay) * kMicrosPerDay;
  const auto secs = static_cast<int>(inDay / kMicrosPerSecond);
  const auto micros = static_cast<int>(inDay % kMicrosPerSecond);
  QString out = yearText(d.year);
  out += u'-' + twoDigits(static_cast<int>(d.month)) + u'-' + twoDigits(static_cast<int>(d.day)) + u'T' +
         twoDigits(secs / 3600) + u':' + twoDigits(secs / 60 % 60) + u':' + twoDigits(secs % 60) + u'.' +
         QString::number(micros / 1000).rightJustified(3, u'0');
  // 123456 microseconds print as ".123456", 123000 as ".123".
  if (micros % 1000 != 0) out += QString::number(micros % 1000).rightJustified(3, u'0');
  if (utc_) out += u'Z';
  return out;
}

std::int64_t DateTime::microsecondsSinceEpoch() const {
  if (utc_) return wall_;
  const Civil d = civilFromDays(floorDiv(wall_, kMicrosPerDay));
  const std::int64_t inDay = wall_ - floorDiv(wall_, kMicrosPerDay) * kMicrosPerDay;
  const std::int64_t ms = inDay / 1000;
  // Uses the system's time zone at the time of the call. QDateTime holds milliseconds, so the last
  // three microsecond digits are added back afterwards. When clocks go back, one wall time names
  // two instants and Qt picks one, so toLocal() followed by toUtc() may not return the same
  // instant.
  const QDateTime local(QDate(static_cast<int>(d.year), static_cast<int>(d.month), static_cast<int>(d.day)),
                        QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::LocalTime);
  return local.toMSecsSinceEpoch() * 1000 + inDay % 1000;
}

DateTime DateTime::toUtc() const { return utc_ ? *this : DateTime(microsecondsSinceEpoch(), true); }

DateTime DateTime::toLocal() const {
  if (!utc_) return *this;
  // Rounding down keeps the remainder added below between 0 and 999: a count of -1 gives ms -1 and
  // remainder 999.
  const std::int64_t ms = floorDiv(wall_, 1000);
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  const QDate date = local.date();
  const std::int64_t wall =
      daysFromCivil(date.year(), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())) *
          kMicrosPerDay +
      static_cast<std::int64_t>(local.time().msecsSinceStartOfDay()) * 1000 + (wall_ - ms * 1000);
  return {wall, false};
}

std::strong_ordering DateTime::compareInstant(const DateTime& other) const {
  // A local and a UTC value can compare as equal here although == tells them apart.
  return microsecondsSinceEpoch() <=> other.microsecondsSinceEpoch();
}

// The getters read the value's own clock without converting, so a UTC value gives UTC fields.
int DateTime::year() const { return static_cast<int>(civilFromDays(floorDiv(wall_, kMicrosPerDay)).year); }
int DateTime::month() const { return static_cast<int>(civilFromDays(floorDiv(wall_, kMicrosPerDay)).month); }
int DateTime::day() const { return static_cast<int>(civilFromDays(floorDiv(wall_, kMicrosPerDay)).day); }
int DateTime::hour() const {
  return static_cast<int>((wall_ - floorDiv(wall_, kMicrosPerDay) * kMicrosPerDay) / (3600 * kMicrosPerSecond));
}
int DateTime::minute() const {
  return static_cast<int>((wall_ - floorDiv(wall_, kMicrosPerDay) * kMicrosPerDay) / (60 * kMicrosPerSecond) % 60);
}
int DateTime::second() const {
  return static_cast<int>((wall_ - floorDiv(wall_, kMicrosPerDay) * kMicrosPerDay) / kMicrosPerSecond % 60);
}
int DateTime::microsecond() const {
  return static_cast<int>(wall_ - floorDiv(wall_, kMicrosPerSecond) * kMicrosPerSecond);
}

QString screenDate(const DateTime& value) {
  // Late evening in UTC can already be the next day locally, so the conversion comes before the
  // fields are read.
  const DateTime local = value.toLocal();
  return yearText(local.year()) + u'-' + twoDigits(local.month()) + u'-' + twoDigits(local.day());
}

QString editorDate(const DateTime& value) {
  // Takes the day on the value's own clock, without the conversion screenDate makes.
  return QStringLiteral("%1/%2/%3").arg(value.day()).arg(value.month()).arg(value.year());
}

QString documentDate(QStringView isoText) {
  static constexpr std::array<const char16_t*, 12> kMonths{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                           u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  const auto f = parseIsoFields(isoText);
  if (!f) {
    const qsizetype t = isoText.indexOf(u'T');
    // Only a capital T cuts the text; without one it comes back whole.
    return (t < 0 ? isoText : isoText.first(t)).toString();
  }
  return twoDigits(f->day) + u' ' + QString::fromUtf16(kMonths[static_cast<std::size_t>(f->month - 1)]) + u' ' +
         QString::number(f->year);
}

}  // namespace venquil
