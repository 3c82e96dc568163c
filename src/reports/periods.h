// The stretches of time reports cover: calendar months, quarters and years
// counted from today, or a range the user picks.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace venquil::reports {

enum class PeriodKind { thisMonth, lastMonth, thisQuarter, thisYear, lastYear, custom };

// Both ends count.
struct Period {
  QDate from;
  QDate to;
  bool operator==(const Period&) const = default;
  [[nodiscard]] bool contains(QDate day) const { return day >= from && day <= to; }
};

// The kinds in the order a choice lists them.
QList<PeriodKind> periodKinds();
// "This month", "Last month", ...
QString periodKindText(PeriodKind kind);
// The period of a kind around `today`; `custom` gives `customRange` with
// its ends put in order.
Period periodOf(PeriodKind kind, QDate today, Period customRange = {});
// "1 Jan 2026 - 31 Mar 2026"
QString periodText(const Period& period);
// "As of 31 Mar 2026"
QString asOfText(QDate day);

}  // namespace venquil::reports
