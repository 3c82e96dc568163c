// Readers face documents from the cloud, backups and the guest store: whatever
// JSON they are given, they either read a record that writes back to itself
// or fail with a ReadError. Nothing else may happen.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace venquil {
namespace {

// Each entry is JSON text and has to parse. The large integers are the two ends of int64 and the
// top of uint64, which no int64 can hold. 12.0 is a whole number in the form of a double, which
// integer keys refuse. The last three have the shape of an invoice line or a list of lines, so a
// reader may get past the type of the key and fail deeper down, or not at all.
const char* const kOddValues[] = {
    "null",
    "true",
    "false",
    "0",
    "-1",
    "1.5",
    "12.0",
    "1e308",
    "-0",
    "9223372036854775807",
    "-9223372036854775808",
    "18446744073709551615",
    "\"\"",
    "\"x\"",
    "\"2025-03-05\"",
    "[]",
    "[{}]",
    "[1]",
    "[null]",
    "{}",
    R"({"qty":1,"rate":2})",
    R"([{"qty":1,"rate":2}])",
    R"([{"debitCents":1}])",
};

// Compares records and not texts, because reading fills in defaults and drops unknown keys, so the
// written JSON may rightly differ from the input. An exception other than ReadError is not caught
// here and fails the test.
template <typename Record>
void expectReadsOrFailsCleanly(const json::Value& object, const std::string& label) {
  try {
    const Record record = Record::fromJson(object);
    json::Document doc;
    json::Value written = record.toJson(doc.GetAllocator());
    EXPECT_EQ(Record::fromJson(written), record) << label;
  } catch (const json::ReadError& e) {
    // Guards against an error that carries no useful message: the text needs at least six
    // characters.
    EXPECT_GT(std::string(e.what()).size(), 5U) << label;
  }
}

// Replaces each key of the record's own JSON, one at a time, with each odd value.
template <typename Record>
void mutateEveryKey(const Record& sample) {
  // Owns the memory behind the sample's JSON, which is copied from until the last key is done.
  json::Document base;
  json::Value object = sample.toJson(base.GetAllocator());
  // The keys are those toJson writes for this sample. One it leaves out while unset, such as the
  // invoice number, is not tried, so a new optional key needs a sample that sets it.
  std::vector<std::string> keys;
  for (const auto& m : object.GetObject())
    keys.emplace_back(m.name.GetString());
  for (const std::string& key : keys) {
    for (const char* odd : kOddValues) {
      json::Document doc;
      // A deep copy for each try keeps the sample's JSON whole for the next value.
      doc.CopyFrom(object, doc.GetAllocator());
      const json::Document replacement = json::parse(odd);
      // Copied into doc's own allocator, since the replacement's memory goes at the end of this
      // pass.
      doc[key.c_str()].CopyFrom(replacement, doc.GetAllocator());
      expectReadsOrFailsCleanly<Record>(doc, key + "=" + odd);
      // The same copy then serves for the missing key: the odd value goes with it and the other
      // keys are as they were.
      doc.RemoveMember(key.c_str());
      expectReadsOrFailsCleanly<Record>(doc, "without " + key);
    }
  }
}

// Invoice items and journal lines get runs of their own, because the runs over their parents only
// swap the whole "items" or "lines" list and never a key inside it.
TEST(AnyJson, EveryKeyReplacedByAnyValue) {
  mutateEveryKey(test::sampleCompany());
  mutateEveryKey(test::sampleStaff());
  mutateEveryKey(test::sampleClient());
  mutateEveryKey(test::sampleCatalogItem());
  mutateEveryKey(test::sampleInvoice());
  mutateEveryKey(test::sampleAccount());
  mutateEveryKey(test::sampleJournalEntry());
  mutateEveryKey(test::samplePayment());
  mutateEveryKey(test::sampleInvoice().items().front());
  mutateEveryKey(test::sampleJournalEntry().lines().front());
}

// Random values of every JSON type, nested a few levels.
json::Value randomValue(std::mt19937& rng, json::Allocator& alloc, int depth) {
  // Kinds 0 to 5 are plain values, 6 is a list and 7 an object. Past depth 2 only plain values are
  // drawn, which is what ends the recursion: from depth 0, the deepest value lies at depth 3.
  std::uniform_int_distribution<int> kind(0, depth > 2 ? 5 : 7);
  switch (kind(rng)) {
    case 0:
      return json::Value();
    case 1:
      return json::Value(rng() % 2 == 0);
    case 2:
      // Moves the generator's range of 0 to 4294967295 down to -2147483648 to 2147483647, so
      // negative numbers turn up too.
      return json::Value(static_cast<int64_t>(rng()) - int64_t{1} * (int64_t{1} << 31));
    case 3:
      return json::Value(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
    case 4:
      // Text that reads as a date, so that a date key sometimes passes and the reader goes on to
      // the keys after it.
      return json::textValue(std::string_view("2025-03-05T10:00:00.000"), alloc);
    case 5:
      return json::textValue(std::to_string(rng()), alloc);
    case 6: {
      json::Value a(rapidjson::kArrayType);
      for (unsigned i = rng() % 3; i > 0; --i)
        a.PushBack(randomValue(rng, alloc, depth + 1), alloc);
      return a;
    }
    default: {
      json::Value o(rapidjson::kObjectType);
      // Static because StringRef keeps the pointer and copies nothing: the names must outlive the
      // returned value.
      static const char* const keys[] = {"qty", "rate", "debitCents", "name", "accountId", "x"};
      for (unsigned i = rng() % 4; i > 0; --i) {
        // AddMember does not look for an existing name, so an object can hold the same key twice,
        // and readers have to cope with that as well.
        o.AddMember(rapidjson::StringRef(keys[rng() % 6]), randomValue(rng, alloc, depth + 1), alloc);
      }
      return o;
    }
  }
}

TEST(AnyJson, RandomObjectsOverTheRecordsKeys) {
  static const char* const keys[] = {"id",
                                     "companyId",
                                     "name",
                                     "role",
                                     "pin",
                                     "amount",
                                     "date",
                                     "description",
                                     "customerName",
                                     "items",
                                     "lines",
                                     "type",
                                     "qty",
                                     "rate",
                                     "taxRate",
                                     "unitPrice",
                                     "isInventoryTracked",
                                     "debitCents",
                                     "creditCents",
                                     "currency",
                                     "ownerUid",
                                     "dueDate",
                                     "reference",
                                     "sku"};
  // The fixed seed brings a failing round back on the next run of the same build.
  std::mt19937 rng(20261215);
  for (int round = 0; round < 3000; ++round) {
    json::Document doc;
    doc.SetObject();
    for (const char* key : keys) {
      // Each key is present one time in three, about 8 of the 24 in a round, so missing keys are
      // as much a part of the test as odd values.
      if (rng() % 3 == 0)
        doc.AddMember(rapidjson::StringRef(key), randomValue(rng, doc.GetAllocator(), 0), doc.GetAllocator());
    }
    const std::string label = json::toCompact(doc);
    // All eight kinds read the same document, so each also meets keys that belong to the others.
    expectReadsOrFailsCleanly<Company>(doc, label);
    expectReadsOrFailsCleanly<Staff>(doc, label);
    expectReadsOrFailsCleanly<Client>(doc, label);
    expectReadsOrFailsCleanly<CatalogItem>(doc, label);
    expectReadsOrFailsCleanly<Invoice>(doc, label);
    expectReadsOrFailsCleanly<Account>(doc, label);
    expectReadsOrFailsCleanly<JournalEntry>(doc, label);
    expectReadsOrFailsCleanly<Payment>(doc, label);
  }
  // Not an object at all.
  for (const char* odd : kOddValues) {
    const json::Document doc = json::parse(odd);
    // The list's two objects are skipped. Any other value must throw ReadError itself:
    // EXPECT_THROW fails on a different exception type.
    if (!doc.IsObject()) {
      EXPECT_THROW(Invoice::fromJson(doc), json::ReadError) << odd;
    }
  }
}

}  // namespace
}  // namespace venquil
