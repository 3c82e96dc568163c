// How amounts and typed numbers become text and back.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace venquil {

// The symbol, then the amount with exactly two decimals: "$12.50", "€-3.00".
// "." is the point, there is no grouping, the minus sign follows the symbol.
// A value exactly halfway between two hundredths rounds away from zero,
// judged on the double's exact value (1.005 lies below the half: "1.00").
QString moneyText(double amount, const QString& symbol);

// A typed number: optional sign, digits with an optional ".", an optional
// exponent, blanks around it ignored; blank text is 0. None for anything
// else ("4,99", "abc", "inf") and for what is too large to be finite
// ("1e999"); too small to tell from zero is 0.
std::optional<double> readNumber(QStringView text);
// readNumber with what does not read counted as 0.
double parseNumber(QStringView text);
// What a number field shows under itself when its text does not read.
QString notANumberText();

// The shortest text that reads back to the same double, with ".0" on a whole
// value: 1.0, 2.5, 123.45. Very large and very small magnitudes use an
// exponent (1e+21, 1e-7).
QString numberText(double value);

// A journal amount in whole cents: value x 100, rounded to the nearest cent
// (halves away from zero). Values beyond the 64-bit range stop at its ends.
std::int64_t toCents(double value);

}  // namespace venquil
