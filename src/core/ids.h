// Record ids: the creation time in milliseconds since 1970 (UTC), written in
// decimal without padding, behind a prefix that tells the record kind.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace venquil::ids {

inline constexpr QStringView kCompanyPrefix = u"c";
inline constexpr QStringView kFirstStaffPrefix = u"s";  // the creator's profile made with a new company
inline constexpr QStringView kClientPrefix = u"client";
inline constexpr QStringView kCatalogItemPrefix = u"item";
inline constexpr QStringView kInvoicePrefix = u"inv";
// Other staff profiles, accounts and journal entries carry no prefix.
inline constexpr QStringView kNoPrefix = u"";

QString make(QStringView prefix, std::int64_t msSinceEpoch);
// With the current time of clock::nowMs().
QString make(QStringView prefix);
// Another id of the same form for a record whose id turned out to be taken:
// the same prefix, and a time later than the taken one's, so that trying
// again cannot meet the same id.
QString renewed(QStringView takenId);

}  // namespace venquil::ids
