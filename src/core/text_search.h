#pragma once
// Finding a record by what a person types: case and accents do not count
// ("jose" finds "José", "ACME" finds "Acme"), and every word typed must be
// found somewhere in the record's text, in any order. The record's text is
// folded once and kept; each keystroke then only searches.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace venquil::search {

// `text` without case or accents, one character for each of `text`'s, so
// that a place in the folded text is the same place in `text`.
[[nodiscard]] QString fold(const QString& text);

// A stretch of a shown text: where it starts and how long it is.
struct Span {
  qsizetype start = 0;
  qsizetype length = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

class Query {
 public:
  Query() = default;
  explicit Query(const QString& typed);

  // Nothing typed but blanks: every record matches.
  [[nodiscard]] bool isEmpty() const { return words_.isEmpty(); }
  // What was typed, without the blanks around it.
  [[nodiscard]] const QString& text() const { return text_; }
  // Whether a record whose folded text is `folded` matches.
  [[nodiscard]] bool matches(const QString& folded) const;
  // Whether every record this query matches is one `broader` matches too,
  // so that this query's answer may be looked for among `broader`'s
  // (the person typed on).
  [[nodiscard]] bool narrows(const Query& broader) const;
  // The stretches of `shown` the query's words cover, in order, joined
  // where they touch or overlap; none for an empty query.
  [[nodiscard]] QList<Span> spans(const QString& shown) const;

  friend bool operator==(const Query& a, const Query& b) { return a.folded_ == b.folded_; }

 private:
  QString text_;
  // The words folded and joined by one space each.
  QString folded_;
  QStringList words_;
};

}  // namespace venquil::search
