#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace venquil {
namespace {

// A fixed-point decimal text one unit larger in its last digit: "0.12" -> "0.13", "9.99" -> "10.00".
void incrementLastDigit(std::string& digits) {
  for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 1; i >= 0; --i) {
    char& ch = digits[static_cast<std::size_t>(i)];
    if (ch == '.') continue;
    if (ch != '9') {
      ++ch;
      return;
    }
    ch = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string fixed(double value, int decimals) {
  // The longest fixed text of a double has 309 integer digits.
  std::array<char, 400> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  return {buf.data(), res.ptr};
}

}  // namespace

QString moneyText(double amount, const QString& symbol) {
  if (std::isnan(amount)) return symbol + QStringLiteral("NaN");
  if (std::isinf(amount)) return symbol + (amount < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity"));

  const double magnitude = std::fabs(amount);
  std::string digits;
  // to_chars rounds exact ties to even. A tie at the third decimal needs a
  // fraction of .125, .375, .625 or .875 exactly, which is when 8 x value is
  // an odd whole number; those round away from zero here.
  const double eighths = magnitude * 8;
  if (eighths == std::floor(eighths) && std::fmod(eighths, 2.0) == 1.0) {
    digits = fixed(magnitude, 3);
    digits.pop_back();
    incrementLastDigit(digits);
  } else {
    digits = fixed(magnitude, 2);
  }
  // A negative amount that rounds to nothing shows no sign.
  const bool negative = amount < 0 && digits.find_first_not_of("0.") != std::string::npos;
  return symbol + (negative ? QStringLiteral("-") : QString()) +
         QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

std::optional<double> readNumber(QStringView text) {
  const QStringView trimmed = text.trimmed();
  if (trimmed.isEmpty()) return 0.0;
  if (trimmed.size() > 1000) return std::nullopt;
  // Check the grammar ourselves: from_chars also takes "inf", "nan" and
  // hexadecimal forms that a typed amount must not be.
  std::string ascii;
  ascii.reserve(static_cast<std::size_t>(trimmed.size()));
  qsizetype i = 0;
  const auto at = [&](qsizetype k) { return k < trimmed.size() ? trimmed[k].unicode() : char16_t(0); };
  const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  bool negative = false;
  if (at(i) == u'+' || at(i) == u'-') {
    negative = at(i) == u'-';
    ++i;
  }
  const qsizetype mantissaStart = i;
  // Where the value's first significant digit stands against the point,
  // to tell an overflow from an underflow when from_chars gives up.
  qsizetype magnitude = 0;
  bool significant = false;
  bool anyDigit = false;
  while (isDigit(at(i))) {
    anyDigit = true;
    significant = significant || at(i) != u'0';
    if (significant) ++magnitude;
    ++i;
  }
  if (at(i) == u'.') {
    ++i;
    while (isDigit(at(i))) {
      anyDigit = true;
      if (!significant && at(i) != u'0') significant = true;
      if (!significant) --magnitude;
      ++i;
    }
  }
  if (!anyDigit) return std::nullopt;
  qsizetype exponent = 0;
  if (at(i) == u'e' || at(i) == u'E') {
    ++i;
    bool exponentNegative = false;
    if (at(i) == u'+' || at(i) == u'-') {
      exponentNegative = at(i) == u'-';
      ++i;
    }
    if (!isDigit(at(i))) return std::nullopt;
    while (isDigit(at(i))) {
      // Far beyond any double's range either way; no need to count further.
      exponent = std::min<qsizetype>(exponent * 10 + (at(i) - u'0'), 1'000'000);
      ++i;
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (i != trimmed.size()) return std::nullopt;
  for (qsizetype k = mantissaStart; k < trimmed.size(); ++k)
    ascii.push_back(static_cast<char>(trimmed[k].unicode()));

  double value = 0;
  const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Out of range by hundreds of orders of magnitude: below, it is a zero;
    // above, no finite double.
    if (magnitude + exponent <= 0) return negative ? -0.0 : 0.0;
    return std::nullopt;
  }
  if (res.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

double parseNumber(QStringView text) { return readNumber(text).value_or(0); }

QString notANumberText() { return QStringLiteral("Not a number: use digits with a point, for example 4.99"); }

QString numberText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

  // Shortest round-trip digits and the decimal exponent, then laid out as a
  // person reads numbers: plain between 1e-7 and 1e21, with an exponent outside.
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::scientific);
  const std::string sci(buf.data(), res.ptr);
  const auto ePos = sci.find('e');
  std::string digits = sci.substr(0, ePos);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exponent = std::stoi(sci.substr(ePos + 1));
  const auto k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point after the first n digits

  std::string out;
  if (k <= n && n <= 21) {
    out = digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  } else {
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  }
  if (value < 0) out.insert(out.begin(), '-');
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

std::int64_t toCents(double value) {
  if (!std::isfinite(value)) return 0;
  const double cents = std::round(value * 100);
  // 2^63 is the first double past the range; clamp before converting.
  constexpr double kLimit = 9223372036854775808.0;
  if (cents >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (cents < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(cents);
}

}  // namespace venquil
