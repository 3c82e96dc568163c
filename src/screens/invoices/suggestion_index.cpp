/*
 * Searches lower-cased copies of the records' keys and keeps the last text with its matches. The
 * numbers returned are positions in the list given to reset(), so it must run again when the
 * records change.
 */
#include "screens/invoices/suggestion_index.h"

namespace venquil {

void SuggestionIndex::reset(const QList<QStringList>& keys) {
  keys_.clear();
  keys_.reserve(keys.size());
  for (const QStringList& record : keys) {
    QStringList lowered;
    lowered.reserve(record.size());
    for (const QString& key : record)
      lowered.append(key.toLower());
    keys_.append(lowered);
  }
  hasLast_ = false;
  lastMatches_.clear();
}

QList<int> SuggestionIndex::match(const QString& typed) {
  if (typed.isEmpty()) return {};
  const QString needle = typed.toLower();
  const auto hit = [&](int i) {
    for (const QString& key : keys_.at(i)) {
      if (key.contains(needle)) return true;
    }
    return false;
  };
  QList<int> found;
  // Whatever contains the longer text contains the shorter one it extends.
  if (hasLast_ && needle.contains(lastNeedle_)) {
    // If "an" found 2, 5 and 9, "ann" tests just those three, and the order carries over.
    for (int i : lastMatches_) {
      if (hit(i)) found.append(i);
    }
  } else {
    for (int i = 0; i < keys_.size(); ++i) {
      if (hit(i)) found.append(i);
    }
  }
  lastNeedle_ = needle;
  lastMatches_ = found;
  hasLast_ = true;
  return found;
}

}  // namespace venquil
