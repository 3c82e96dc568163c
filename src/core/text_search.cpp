#include "core/text_search.h"

#include <algorithm>

namespace venquil::search {
namespace {

QChar foldChar(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return (u >= u'A' && u <= u'Z') ? QChar(u + (u'a' - u'A')) : c;
  // A letter with a mark decomposes into the letter and the mark; the
  // letter alone stands for it. Letters that never decompose (ø, ł, ß)
  // are themselves.
  QChar base = c;
  if (c.decompositionTag() == QChar::Canonical) {
    const QString parts = c.decomposition();
    if (!parts.isEmpty() && !parts.front().isSurrogate()) base = parts.front();
    // Some letters decompose in two steps (ǖ: ü, then u).
    if (base != c && base.decompositionTag() == QChar::Canonical) {
      const QString inner = base.decomposition();
      if (!inner.isEmpty() && !inner.front().isSurrogate()) base = inner.front();
    }
  }
  return base.toCaseFolded();
}

}  // namespace

QString fold(const QString& text) {
  QString folded(text.size(), Qt::Uninitialized);
  QChar* out = folded.data();
  for (QChar c : text)
    *out++ = c.isSurrogate() ? c : foldChar(c);
  return folded;
}

Query::Query(const QString& typed) : text_(typed.trimmed()) {
  words_ = fold(text_).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Other blanks (a tab pasted in) part words as a space does.
  QStringList words;
  for (const QString& word : std::as_const(words_)) {
    QString part;
    for (QChar c : word) {
      if (c.isSpace()) {
        if (!part.isEmpty()) words.append(part);
        part.clear();
      } else {
        part.append(c);
      }
    }
    if (!part.isEmpty()) words.append(part);
  }
  words_ = std::move(words);
  folded_ = words_.join(QLatin1Char(' '));
}

bool Query::matches(const QString& folded) const {
  return std::all_of(words_.cbegin(), words_.cend(),
                     [&folded](const QString& word) { return folded.contains(word, Qt::CaseSensitive); });
}

bool Query::narrows(const Query& broader) const {
  // Typing on either lengthens the last word or adds a word; each of the
  // broader query's words is then within one of this query's.
  return folded_.startsWith(broader.folded_);
}

QList<Span> Query::spans(const QString& shown) const {
  if (words_.isEmpty() || shown.isEmpty()) return {};
  const QString folded = fold(shown);
  QList<Span> found;
  for (const QString& word : words_) {
    for (qsizetype at = folded.indexOf(word); at >= 0; at = folded.indexOf(word, at + word.size()))
      found.append({at, word.size()});
  }
  std::sort(found.begin(), found.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  QList<Span> joined;
  for (const Span& span : std::as_const(found)) {
    if (!joined.isEmpty() && span.start <= joined.back().start + joined.back().length) {
      Span& last = joined.back();
      last.length = std::max(last.start + last.length, span.start + span.length) - last.start;
    } else {
      joined.append(span);
    }
  }
  return joined;
}

}  // namespace venquil::search
