/*
 * Checks the text search that filters records and marks what was found. fold lowers case and
 * strips accents; a Query splits the typed text into words and matches a record when each word
 * occurs somewhere in its folded text. narrows tells whether a longer query can only shrink the
 * earlier result, and spans gives the places to mark in the text as shown.
 */
#include "core/text_search.h"

#include <gtest/gtest.h>

namespace venquil::search {
namespace {

// The folded text must keep its length in UTF-16 units, so that a position found in it is the same
// position in the original.
TEST(TextSearch, FoldKeepsOneCharacterForEach) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"ACME Ltd", "acme ltd"},
      {"José Núñez", "jose nunez"},
      {"ÆØÅ Straße", "æøa straße"},  // letters that do not decompose stay
      {"Ελλάδα", "ελλαδα"},
      {"ǖ", "u"},  // decomposes twice
      {"INV-0042 $1,250.00", "inv-0042 $1,250.00"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(fold(text), QString::fromUtf8(c.folded)) << c.text;
    EXPECT_EQ(fold(text).size(), text.size()) << c.text;
  }
  // A character outside the first plane passes through whole.
  const QString emoji = QStringLiteral("a\U0001F600B");
  // The emoji takes two UTF-16 units, a surrogate pair, which folding must neither split nor drop.
  EXPECT_EQ(fold(emoji), QStringLiteral("a\U0001F600b"));
}

TEST(TextSearch, EveryWordTypedMustBeFoundCaseAndAccentsAside) {
  struct Case {
    const char* typed;
    const char* record;
    bool matches;
  };
  const Case cases[] = {
      {"", "anything", true},
      {"   ", "anything", true},
      {"jose", "José Núñez · jose@example.com", true},
      {"JOSÉ", "jose nunez", true},
      {"nunez jose", "José Núñez", true},  // any order
      {"nunez maria", "José Núñez", false},
      {"sku-10", "Widget · SKU-1042", true},
      {"sku-2", "Widget · SKU-1042", false},
      {"0042", "INV-0042 · Acme", true},
      {"1,250", "$1,250.00", true},
      {"1250", "$1,250.00", false},  // amounts match as they show
      {"555 01", "+1 555 0100", true},
      {"acme\tltd", "ACME Ltd", true},  // a pasted tab parts words too
      {"straße", "Hauptstrasse", false},
  };
  for (const Case& c : cases) {
    const Query query(QString::fromUtf8(c.typed));
    // The query folds its own words, but matches expects a record that the caller has already
    // folded.
    EXPECT_EQ(query.matches(fold(QString::fromUtf8(c.record))), c.matches) << c.typed << " in " << c.record;
  }
}

TEST(TextSearch, TypingOnNarrowsAndDeletingDoesNot) {
  struct Case {
    const char* before;
    const char* after;
    bool narrows;
  };
  // True means that whatever matches the new text also matched the old one. "ab" to "a b" fails
  // this: a record "b a" has both words but never contained "ab".
  const Case cases[] = {
      {"", "a", true},           {"ac", "acm", true},  {"acme", "acme l", true}, {"acme l", "acme lt", true},
      {"acme", "ACME ", true},   {"acm", "ac", false}, {"acme", "acme", true},   {"ab", "a b", false},
      {"acme l", "acme", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Query(QString::fromUtf8(c.after)).narrows(Query(QString::fromUtf8(c.before))), c.narrows)
        << c.before << " -> " << c.after;
  }
}

TEST(TextSearch, SpansMarkTheTypedWordsInTheShownText) {
  struct Case {
    const char* typed;
    const char* shown;
    QList<Span> spans;
  };
  // A span is a start and a length in the shown text: "ez" in the second row begins at 8 and is 2
  // long. In the third row "ab" covers 1 to 2 and "abc" 1 to 3, which become the single span {1,
  // 3}.
  const Case cases[] = {
      {"nun", "José Núñez", {{5, 3}}},
      {"jo ez", "José Núñez", {{0, 2}, {8, 2}}},
      {"ab abc", "xabcx", {{1, 3}}},  // overlapping words join
      {"a", "banana", {{1, 1}, {3, 1}, {5, 1}}},
      {"zz", "banana", {}},
      {"", "banana", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Query(QString::fromUtf8(c.typed)).spans(QString::fromUtf8(c.shown)), c.spans) << c.typed;
}

}  // namespace
}  // namespace venquil::search
