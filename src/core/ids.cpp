/*
 * Joins a prefix and milliseconds into an id; renewed() splits one at its trailing digits and
 * rebuilds it through make().
 */
#include "core/ids.h"

#include "core/clock.h"

namespace venquil::ids {

QString make(QStringView prefix, std::int64_t msSinceEpoch) {
  return prefix.toString() + QString::number(msSinceEpoch);
}

QString make(QStringView prefix) { return make(prefix, clock::nowMs()); }

QString renewed(QStringView takenId) {
  qsizetype digitsFrom = takenId.size();
  while (digitsFrom > 0 && takenId[digitsFrom - 1].isDigit())
    --digitsFrom;
  bool ok = false;
  const std::int64_t taken = takenId.mid(digitsFrom).toLongLong(&ok);
  const std::int64_t now = clock::nowMs();
  // With the clock at 1000, inv1005 gives inv1006 and inv900 gives inv1000; missing or overflowing
  // digits give the current time.
  return make(takenId.left(digitsFrom), ok && taken >= now ? taken + 1 : now);
}

}  // namespace venquil::ids
