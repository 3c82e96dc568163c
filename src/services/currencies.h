#pragma once
// The ISO 4217 currencies a company may keep its books in, with the sign
// shown next to amounts. The table comes from ICU, which Qt already carries,
// so it follows the ISO list without a copy of our own to keep current.
#include <QList>
#include <QString>
#include <optional>

namespace venquil {

struct Currency {
  QString code;    // "EUR"
  QString symbol;  // "€": ICU's symbol for American English, the code itself when it has none
  QString name;    // "Euro"
  bool operator==(const Currency&) const = default;
};

// Every currency in current use, ordered by code. Built on first use.
const QList<Currency>& isoCurrencies();

// The currency of `code` (letter case ignored), or none for a code ICU does
// not know.
std::optional<Currency> currencyByCode(const QString& code);

// The entries matching `query` (blanks around it and letter case ignored):
// codes that begin with it first, then names or symbols that contain it, each
// group in the list's order. An empty query keeps the whole list.
QList<Currency> filterCurrencies(const QList<Currency>& currencies, const QString& query);

}  // namespace venquil
