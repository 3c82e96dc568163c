// Readable invoice numbers: a company's prefix and a number that only
// rises, so a person can read one out on the phone. The id stays the
// record's identity; the number is what the client sees.
#pragma once

#include "models/invoice.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace venquil {

inline constexpr QStringView kDefaultInvoicePrefix = u"INV-";
// Numbers are padded to this many digits, and grow past it.
inline constexpr int kInvoiceNumberDigits = 4;
// Numbers longer than this are not counted.
inline constexpr int kMostInvoiceNumberDigits = 15;
// The collection of the counters, one document per company under its id.
inline constexpr QStringView kInvoiceCountersCollection = u"invoiceCounters";

// What the invoice is called wherever a person reads it: its number, or
// its id for an invoice made before numbering.
[[nodiscard]] QString invoiceDisplayNumber(const Invoice& invoice);

// "INV-" and 42 make "INV-0042".
[[nodiscard]] QString formatInvoiceNumber(const QString& prefix, std::int64_t value);

// The value at the end of a number ("INV-0042" is 42), whatever its prefix
// was when it was given; none when it does not end in digits or they do not
// fit.
[[nodiscard]] std::optional<std::int64_t> invoiceNumberValue(const QString& number);

}  // namespace venquil
