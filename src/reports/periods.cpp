/*
 * Works out the first and last day of a chosen period and words days for a report's heading. The
 * caller passes in today, so the same arguments give the same period whatever the clock says.
 * Month and quarter ends are found by stepping to the next first of the month and back one day,
 * which copes with short months, leap years and year ends.
 */
#include "reports/periods.h"

#include <QLocale>

namespace venquil::reports {

QList<PeriodKind> periodKinds() {
  return {PeriodKind::thisMonth, PeriodKind::lastMonth, PeriodKind::thisQuarter,
          PeriodKind::thisYear,  PeriodKind::lastYear,  PeriodKind::custom};
}

QString periodKindText(PeriodKind kind) {
  switch (kind) {
    case PeriodKind::thisMonth:
      return QStringLiteral("This month");
    case PeriodKind::lastMonth:
      return QStringLiteral("Last month");
    case PeriodKind::thisQuarter:
      return QStringLiteral("This quarter");
    case PeriodKind::thisYear:
      return QStringLiteral("This year");
    case PeriodKind::lastYear:
      return QStringLiteral("Last year");
    case PeriodKind::custom:
      break;
  }
  return QStringLiteral("Custom range");
}

Period periodOf(PeriodKind kind, QDate today, Period customRange) {
  const QDate monthStart(today.year(), today.month(), 1);
  switch (kind) {
    case PeriodKind::thisMonth:
      return {monthStart, monthStart.addMonths(1).addDays(-1)};
    case PeriodKind::lastMonth:
      return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case PeriodKind::thisQuarter: {
      // Integer division drops the month to its quarter's first: August gives (8 - 1) / 3 = 2,
      // then 2 * 3 + 1 = 7, so 1 July to 30 September.
      const QDate start(today.year(), ((today.month() - 1) / 3) * 3 + 1, 1);
      return {start, start.addMonths(3).addDays(-1)};
    }
    case PeriodKind::thisYear:
      return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case PeriodKind::lastYear:
      return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case PeriodKind::custom:
      break;
  }
  // Period::contains matches no day when from is after to, so reversed ends are swapped. The
  // default range of two null days passes through unchanged.
  if (customRange.from > customRange.to) std::swap(customRange.from, customRange.to);
  return customRange;
}

QString periodText(const Period& period) {
  const QLocale c = QLocale::c();
  const QString format = QStringLiteral("d MMM yyyy");
  return c.toString(period.from, format) + QStringLiteral(" - ") + c.toString(period.to, format);
}

QString asOfText(QDate day) {
  return QStringLiteral("As of ") + QLocale::c().toString(day, QStringLiteral("d MMM yyyy"));
}

}  // namespace venquil::reports
