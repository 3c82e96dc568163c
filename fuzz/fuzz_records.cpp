// Any bytes through the JSON layer and every record reader. The three ways
// of parsing (a document, a document in place, rows one after another) all
// refuse the text or all read the same document. A reader either reads a
// record that writes back to itself, the same with texts shared or not, or
// throws json::ReadError.
#include "core/json.h"
#include "models/account.h"
#include "models/catalog_item.h"
#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/journal_entry.h"
#include "models/staff.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace venquil;

template <typename Record>
void check(const json::Value& value) {
  try {
    const Record record = Record::fromJson(value);
    {
      json::SharedTexts texts;
      const json::SharedTexts::Scope scope(texts);
      if (!(Record::fromJson(value) == record)) std::abort();
    }
    json::Document doc;
    json::Value written = record.toJson(doc.GetAllocator());
    const json::Document reparsed = json::parse(json::toCompact(written));
    if (!(Record::fromJson(reparsed) == record)) std::abort();
  } catch (const json::ReadError&) {
  }
}

void checkAll(const json::Value& value) {
  check<Company>(value);
  check<Staff>(value);
  check<Client>(value);
  check<CatalogItem>(value);
  check<Invoice>(value);
  check<InvoiceItem>(value);
  check<Account>(value);
  check<JournalEntry>(value);
  check<JournalLine>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static json::DocumentParser rows;
  std::string inPlace(text);
  inPlace.append(json::kInPlacePadding, '\0');
  std::optional<std::string> viaRows;
  std::optional<std::string> viaInPlace;
  try {
    viaRows = json::toCompact(rows.parse(text));
  } catch (const json::ParseError&) {
  }
  try {
    viaInPlace = json::toCompact(json::parseInPlace(inPlace.data(), text.size()));
  } catch (const json::ParseError&) {
  }
  json::Document doc;
  try {
    doc = json::parse(text);
  } catch (const json::ParseError&) {
    if (viaRows || viaInPlace) std::abort();
    return 0;
  }
  const std::string compact = json::toCompact(doc);
  if (viaRows != compact || viaInPlace != compact) std::abort();
  // Whatever parsed must write out and parse again in both forms.
  (void)json::parse(json::toCompact(doc));
  (void)json::parse(json::toPretty(doc));
  checkAll(doc);
  // Backups and batches hold records inside arrays and objects one level down.
  if (doc.IsArray()) {
    for (const auto& element : doc.GetArray())
      checkAll(element);
  } else if (doc.IsObject()) {
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
      checkAll(it->value);
  }
  return 0;
}
