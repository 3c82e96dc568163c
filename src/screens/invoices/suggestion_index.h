#pragma once
// Case-insensitive "contains" search over the names of thousands of records,
// fast enough to run on every keystroke: the keys are lower-cased once, and
// a text that extends the last one searched looks only among its matches.
#include <QList>
#include <QString>
#include <QStringList>

namespace venquil {

class SuggestionIndex {
 public:
  // One or more keys per record, in the records' order.
  void reset(const QList<QStringList>& keys);
  [[nodiscard]] int size() const { return static_cast<int>(keys_.size()); }

  // The records with a key containing `typed`, ignoring case, in their
  // order; none for an empty text.
  [[nodiscard]] QList<int> match(const QString& typed);

 private:
  QList<QStringList> keys_;
  QString lastNeedle_;
  QList<int> lastMatches_;
  bool hasLast_ = false;
};

}  // namespace venquil
