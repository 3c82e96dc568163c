#include "core/ids.h"

#include "core/clock.h"

namespace venquil::ids {

QString make(QStringView prefix, std::int64_t msSinceEpoch) {
  return prefix.toString() + QString::number(msSinceEpoch);
}

QString make(QStringView prefix) { return make(prefix, clock::nowMs()); }

}  // namespace venquil::ids
