#include "core/ids.h"

#include <QDateTime>

namespace venquil::ids {

QString make(QStringView prefix, std::int64_t msSinceEpoch) {
  return prefix.toString() + QString::number(msSinceEpoch);
}

QString make(QStringView prefix) { return make(prefix, QDateTime::currentMSecsSinceEpoch()); }

}  // namespace venquil::ids
