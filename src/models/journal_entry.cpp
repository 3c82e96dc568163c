/*
 * Converts journal entries and their lines to and from JSON and tests whether an entry's debits
 * equal its credits. An entry hands each object under "lines" to JournalLine, in both directions.
 * Reading does not test the balance, so an unbalanced entry loads like any other and the caller
 * has to ask isBalanced.
 */
#include "models/journal_entry.h"

#include <rapidjson/document.h>

namespace venquil {

JournalLine JournalLine::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  return JournalLine({
      .accountId = r.text("accountId"),
      .accountName = r.text("accountName"),
      .debitCents = r.integer("debitCents"),
      .creditCents = r.integer("creditCents"),
  });
}

json::Value JournalLine::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter(v, alloc)
      .text("accountId", f_.accountId)
      .text("accountName", f_.accountName)
      .integer("debitCents", f_.debitCents)
      .integer("creditCents", f_.creditCents);
  // RapidJSON values draw their memory from the allocator, so the result must not outlive `alloc`.
  return v;
}

bool JournalEntry::isBalanced() const {
  // 128-bit sums: many lines near the 64-bit limit must not wrap around.
  __extension__ using Wide = __int128;
  Wide debits = 0;
  Wide credits = 0;
  for (const JournalLine& line : f_.lines) {
    debits += line.debitCents();
    credits += line.creditCents();
  }
  // Only the sums over the whole entry count: a debit of 5000 balances credits of 3000 and 2000 on
  // other lines.
  return debits == credits;
}

JournalEntry JournalEntry::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  Fields f;
  f.id = r.text("id");
  f.companyId = r.text("companyId");
  const QString dateText = r.requiredText("date");
  const auto date = DateTime::parse(dateText);
  // The entry is refused rather than given a default date. The message quotes at most 40
  // characters of the text, so a long value cannot swell it.
  if (!date) {
    throw json::ReadError("key \"date\" is not a valid date: \"" + dateText.left(40).toStdString() + "\"");
  }
  f.date = *date;
  f.description = r.text("description");
  json::forEachObject(r, "lines", "line",
                      [&f](const json::ObjectReader& line) { f.lines.append(JournalLine::fromJson(line.object())); });
  f.reference = r.optionalText("reference");
  return JournalEntry(std::move(f));
}

json::Value JournalEntry::toJson(json::Allocator& alloc) const {
  // Built with the same allocator as the entry that takes it in, because RapidJSON does not allow
  // values of different allocators to be mixed freely.
  json::Value lines(rapidjson::kArrayType);
  lines.Reserve(static_cast<rapidjson::SizeType>(f_.lines.size()), alloc);
  for (const JournalLine& line : f_.lines)
    lines.PushBack(line.toJson(alloc), alloc);

  json::Value v;
  json::ObjectWriter(v, alloc)
      .text("id", f_.id)
      .text("companyId", f_.companyId)
      .text("date", f_.date.toIso8601())
      .text("description", f_.description)
      .optionalText("reference", f_.reference)
      .value("lines", lines);
  return v;
}

}  // namespace venquil
