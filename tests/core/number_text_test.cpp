/*
 * Checks how amounts and plain numbers become text and how text becomes numbers again, mostly with
 * tables of input and expected result that a loop runs row by row. Text is read in two ways:
 * parseNumber turns what is no number into zero, while readNumber returns an empty optional there,
 * so that a caller can tell a typed zero from a mistake. The number-to-text cases are fed back
 * through parseNumber, which ties the two directions together. Conversion to whole cents is
 * checked separately, including its rounding and its limits.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace venquil {
namespace {

// Rounding goes by the value the double really holds, not by the decimal as typed: 0.125 is exact
// in binary and goes up to 0.13, while 2.675 is stored slightly lower and gives 2.67. The sign
// stands between the symbol and the digits.
TEST(MoneyText, TwoDecimalsSymbolFirstHalvesAwayFromZero) {
  struct Case {
    double amount;
    const char* text;
  };
  const Case cases[] = {
      {0, "$0.00"},
      {12.5, "$12.50"},
      {1234567.891, "$1234567.89"},
      {-3, "$-3.00"},
      {0.125, "$0.13"},  // exactly halfway: away from zero
      {-0.125, "$-0.13"},
      {2.675, "$2.67"},  // its double lies below the half
      {1.005, "$1.00"},
      {0.375, "$0.38"},
      {9.995, "$9.99"},  // below the half as a double
      {99.999, "$100.00"},
      {999999.875, "$999999.88"},
      {-0.001, "$0.00"},  // rounds to nothing: no sign
      {-0.0, "$0.00"},
      {1e20, "$100000000000000000000.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(moneyText(c.amount, QStringLiteral("$")), QString::fromUtf8(c.text)) << c.amount;
  EXPECT_EQ(moneyText(-7.5, QStringLiteral("\u20ac")), QStringLiteral("\u20ac-7.50"));
  // The symbol goes in front just as given, so the space here comes from the caller.
  EXPECT_EQ(moneyText(5, QStringLiteral("Rs ")), QStringLiteral("Rs 5.00"));
  EXPECT_EQ(moneyText(std::numeric_limits<double>::infinity(), QStringLiteral("$")), QStringLiteral("$Infinity"));
}

// The whole text has to be a number once outer whitespace is gone: 12abc gives 0, not 12. Overflow
// gives 0 too, not infinity.
TEST(ParseNumber, ReadsDecimalsAndCountsEverythingElseAsZero) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"12", 12},      {"  12.5 ", 12.5}, {"-3", -3},   {"+4.25", 4.25}, {".5", 0.5}, {"5.", 5},
      {"1e3", 1000},   {"2.5E-2", 0.025}, {"-0", -0.0}, {"007", 7},      {"", 0},     {"   ", 0},
      {"abc", 0},      {"1,000", 0},      {"1 000", 0}, {"12abc", 0},    {"0x10", 0}, {"inf", 0},
      {"Infinity", 0}, {"NaN", 0},        {"1e400", 0}, {"1e", 0},       {"e5", 0},   {"--1", 0},
      {"+", 0},        {".", 0},          {"1.2.3", 0}, {"\xd9\xa3", 0},  // Arabic-Indic three
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseNumber(QString::fromUtf8(c.text)), c.value) << c.text;
  // The whitespace dropped at the ends includes tab, newline and the no-break space.
  EXPECT_EQ(parseNumber(u"\t\n 1.5\u00a0"), 1.5);
  EXPECT_EQ(parseNumber(u"1e-400"), 0.0);
}

TEST(ReadNumber, TellsTextThatIsNoNumberFromZero) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // An exponent may itself be too long for a 32-bit integer. Its sign still decides:
  // 1e99999999999999999999 is too large and refused, while the last row is far below the smallest
  // double and reads as 0.
  const Case cases[] = {
      {"4.99", 4.99},
      {" 12 ", 12},
      {"-3", -3},
      {"1e2", 100},
      {"", 0},
      {"  ", 0},
      {"1e-400", 0},  // too small to tell from zero, still a number
      {"0.000000000000000000000000000000000000001e-300", 0},
      {"4,99", std::nullopt},
      {"12.3.4", std::nullopt},
      {"abc", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"-1e999", std::nullopt},
      {"1e99999999999999999999", std::nullopt},
      {"100000000000000000000e-1000000000000", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readNumber(QString::fromUtf8(c.text)), c.value) << c.text;
  // Four hundred digits before the point overflow as surely as an exponent does.
  EXPECT_EQ(readNumber(QString(400, u'9')), std::nullopt);
  // The first digit other than zero is the 401st decimal, so the value is 1e-401 and underflows to
  // zero.
  EXPECT_EQ(readNumber(QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1")), 0.0);
}

TEST(NumberText, ShortestRoundTripWithPointZeroForWholeValues) {
  struct Case {
    double value;
    const char* text;
  };
  // Plain digits run up to 1e20 and down to 0.000001; 1e21 and 1e-7 switch to an exponent. The
  // added ".0" belongs to the plain form alone, so 1e+21 has none.
  const Case cases[] = {
      {1, "1.0"},
      {0, "0.0"},
      {2.5, "2.5"},
      {123.45, "123.45"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-12, "-12.0"},
      {1e20, "100000000000000000000.0"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {123456789.125, "123456789.125"},
  };
  for (const Case& c : cases) {
    const QString text = numberText(c.value);
    EXPECT_EQ(text, QString::fromLatin1(c.text));
    EXPECT_EQ(parseNumber(text), c.value) << c.text;  // reads back to the same double
  }
}

TEST(ToCents, RoundsTheHundredfoldToTheNearestCent) {
  EXPECT_EQ(toCents(12.5), 1250);
  EXPECT_EQ(toCents(0.1 + 0.2), 30);
  EXPECT_EQ(toCents(1.005), 100);  // 100.49999999999999 before rounding
  EXPECT_EQ(toCents(0.125), 13);   // 12.5: halves away from zero
  EXPECT_EQ(toCents(-0.125), -13);
  EXPECT_EQ(toCents(19.99), 1999);
  // Converting an out-of-range double to an integer is undefined in C++, so such amounts must be
  // clamped to the 64-bit limits, and NaN must be given a value of its own, 0.
  EXPECT_EQ(toCents(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(toCents(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(toCents(std::nan("")), 0);
}

}  // namespace
}  // namespace venquil
