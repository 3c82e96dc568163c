/*
 * Reads the currency table out of ICU and answers lookups and searches over it. The table is built
 * and sorted by code the first time it is asked for, then kept until the program ends; a lookup by
 * code scans that table, while a search works on whatever list it is handed and returns a new one.
 */
#include "services/currencies.h"

#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>

namespace venquil {
namespace {

constexpr const char* kLocale = "en_US";

QString nameOf(const QString& code, UCurrNameStyle style) {
  // Three units are copied into four zeroed ones, so the last stays as the terminator ICU needs.
  // `code` must have at least three characters.
  std::array<UChar, 4> iso{};
  const QByteArray latin = code.toLatin1();
  u_charsToUChars(latin.constData(), iso.data(), 3);
  UBool isChoiceFormat = false;
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  const UChar* name = ucurr_getName(iso.data(), kLocale, style, &isChoiceFormat, &length, &status);
  // Without an ICU name the code itself is shown, "XYZ" for "XYZ".
  if (U_FAILURE(status) || name == nullptr || length <= 0) return code;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), length);
}

QList<Currency> readFromIcu() {
  QList<Currency> out;
  UErrorCode status = U_ZERO_ERROR;
  UEnumeration* codes = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
  if (U_FAILURE(status) || codes == nullptr) return out;
  for (;;) {
    int32_t length = 0;
    const char* next = uenum_next(codes, &length, &status);
    if (U_FAILURE(status) || next == nullptr) break;
    const QString code = QString::fromLatin1(next, length);
    out.append(
        Currency{.code = code, .symbol = nameOf(code, UCURR_SYMBOL_NAME), .name = nameOf(code, UCURR_LONG_NAME)});
  }
  // A failed step also ends here, keeping the entries read before it.
  uenum_close(codes);
  std::sort(out.begin(), out.end(), [](const Currency& a, const Currency& b) { return a.code < b.code; });
  return out;
}

}  // namespace

const QList<Currency>& isoCurrencies() {
  static const QList<Currency> all = readFromIcu();
  return all;
}

std::optional<Currency> currencyByCode(const QString& code) {
  const QString wanted = code.trimmed().toUpper();
  for (const Currency& currency : isoCurrencies()) {
    if (currency.code == wanted) return currency;
  }
  return std::nullopt;
}

QList<Currency> filterCurrencies(const QList<Currency>& currencies, const QString& query) {
  const QString wanted = query.trimmed();
  if (wanted.isEmpty()) return currencies;
  QList<Currency> byCode;
  QList<Currency> byName;
  for (const Currency& currency : currencies) {
    // A code match is tested first and excludes the other group, so no entry appears twice: "us"
    // puts USD ahead of AUD, found through "Australian Dollar".
    if (currency.code.startsWith(wanted, Qt::CaseInsensitive)) {
      byCode.append(currency);
    } else if (currency.name.contains(wanted, Qt::CaseInsensitive) ||
               currency.symbol.contains(wanted, Qt::CaseInsensitive)) {
      byName.append(currency);
    }
  }
  return byCode + byName;
}

}  // namespace venquil
