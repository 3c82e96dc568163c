/*
 * Holds the records to their JSON form: the keys written and their order, what a missing or null
 * key reads as, and the message for a value of the wrong kind. It also covers how invoice numbers
 * are formed and read. Most tests go through compactJson, readJson and readError from the fixtures
 * and compare whole texts, so a changed key order, default or wording fails here. The samples are
 * shared with the other tests, and several expected texts repeat their values.
 */
#include "fixtures.h"
#include "models/invoice_number.h"

#include <gtest/gtest.h>

namespace venquil {
namespace {

using test::compactJson;
using test::readError;
using test::readJson;

// Writes the record, reads it back and compares the two records, first through compact and then
// through indented text. A record made of defaults cannot show a lost key, as the missing key
// would read back as the same default; the filled samples are there for that.
template <typename Record>
void expectRoundTrip(const Record& record) {
  const std::string text = compactJson(record);
  EXPECT_EQ(readJson<Record>(text), record) << text;
  // Pretty text reads the same.
  json::Document doc;
  json::Value v = record.toJson(doc.GetAllocator());
  EXPECT_EQ(readJson<Record>(json::toPretty(v)), record);
}

// Takes the kinds filled and, for most, also empty. An empty Invoice still has to write its empty
// id, because the reader refuses an invoice without the key.
TEST(RecordJson, EveryKindSurvivesARoundTrip) {
  expectRoundTrip(test::sampleCompany());
  expectRoundTrip(Company());
  expectRoundTrip(test::sampleStaff());
  expectRoundTrip(Staff());
  expectRoundTrip(test::sampleClient());
  expectRoundTrip(Client());
  expectRoundTrip(test::sampleCatalogItem());
  expectRoundTrip(CatalogItem());
  expectRoundTrip(test::sampleInvoice());
  expectRoundTrip(Invoice());
  expectRoundTrip(test::sampleAccount());
  // The sample is a liability, so the loop takes four further types.
  for (AccountType t : {AccountType::asset, AccountType::equity, AccountType::revenue, AccountType::expense}) {
    // A copy of the fields is changed and a new record built from it, so the sample stays as it is
    // for the next type.
    auto f = test::sampleAccount().fields();
    f.type = t;
    expectRoundTrip(Account(f));
  }
  expectRoundTrip(test::sampleJournalEntry());
  // The entry date keeps its microseconds and its kind, local or UTC.
  auto utcEntry = test::sampleJournalEntry().fields();
  // The last microsecond of 1999: rounding up anywhere would move the entry into the year 2000.
  utcEntry.date = DateTime::utc(1999, 12, 31, 23, 59, 59, 999999);
  expectRoundTrip(JournalEntry(utcEntry));
  // A year of five digits, so neither the writer nor the reader may count on four.
  utcEntry.date = DateTime::utc(12345, 1, 1);
  expectRoundTrip(JournalEntry(utcEntry));
}

TEST(RecordJson, PaymentsKeepTheirKeysAndReadUnknownMethodsAsOther) {
  expectRoundTrip(test::samplePayment());
  for (PaymentMethod method : allPaymentMethods()) {
    auto f = test::samplePayment().fields();
    f.method = method;
    // The sample has a note, so clearing it here also takes the null note through the round trip.
    f.note = std::nullopt;
    expectRoundTrip(Payment(f));
  }
  EXPECT_EQ(compactJson(test::samplePayment()),
            R"({"id":"pay1700000000007","companyId":"c1700000000000","invoiceId":"inv1700000000003",)"
            R"("date":"2025-03-20T10:00:00.000","amount":20.5,"method":"bankTransfer","note":"Ref 42"})");
  // Everything a payment needs except the method, without braces, so that each case can add its
  // own ending.
  const std::string head = R"("id":"p","companyId":"c","invoiceId":"i","date":"d","amount":5)";
  // An unknown method and a missing one both read as other, so a payment is not lost over its
  // method.
  EXPECT_EQ(readJson<Payment>("{" + head + R"(,"method":"crypto"})").method(), PaymentMethod::other);
  EXPECT_EQ(readJson<Payment>("{" + head + "}").method(), PaymentMethod::other);
  // A payment without its amount or its invoice is no payment.
  EXPECT_NE(readError<Payment>(R"({"id":"p","companyId":"c","invoiceId":"i","date":"d"})"), "read");
  EXPECT_NE(readError<Payment>(R"({"id":"p","companyId":"c","date":"d","amount":1})"), "read");
}

// Comparing whole texts fixes the order of the keys as well as their values. Optional fields
// without a value are written as null, while fields with a default write it: "USD", "$", "staff",
// "Due on Receipt". The company's prefix and the invoice's number are the exceptions, being left
// out while unset.
TEST(RecordJson, WritesEveryKeyInOrderWithNullForNone) {
  EXPECT_EQ(compactJson(Company()),
            R"({"id":"","name":"","ownerEmail":"","logoPath":null,"address":null,"phone":null,"currency":"USD",)"
            R"("currencySymbol":"$","customTerms":null,"taxId":null,"ownerUid":null})");
  EXPECT_EQ(compactJson(Staff()),
            R"({"id":"","companyId":"","name":"","role":"staff","pin":"","profilePicturePath":null,"phone":null,)"
            R"("dob":null,"timezone":null,"ownerUid":null})");
  EXPECT_EQ(compactJson(Client()),
            R"({"id":"","companyId":"","businessName":"","primaryContactName":"","email":"","phone":"",)"
            R"("address":"","paymentTerms":"Due on Receipt","gstTaxId":null})");
  EXPECT_EQ(compactJson(test::sampleCatalogItem()),
            R"({"id":"item1700000000002","companyId":"c1700000000000","name":"Widget",)"
            R"("description":"A \"quoted\" widget","sku":"W-1","unitPrice":19.99,"defaultTaxRate":7.5,)"
            R"("isInventoryTracked":true})");
  EXPECT_EQ(compactJson(test::sampleAccount()),
            R"({"id":"1700000000004","code":"1020","name":"Bank","type":"liability",)"
            R"("parentAccountId":"1700000000000","companyId":"c1700000000000"})");
  // Doubles keep a decimal point even when whole: the amount 12 becomes 12.0 and the quantity 2
  // becomes 2.0.
  EXPECT_EQ(compactJson(Invoice({.id = QStringLiteral("inv1"),
                                 .companyId = QStringLiteral("c1"),
                                 .customerName = QStringLiteral("Acme"),
                                 .amount = 12,
                                 .date = QStringLiteral("2025-03-05T00:00:00.000"),
                                 .items = {InvoiceItem({.name = QStringLiteral("A"), .qty = 2, .rate = 6})}})),
            R"({"id":"inv1","companyId":"c1","customerName":"Acme","amount":12.0,)"
            R"("date":"2025-03-05T00:00:00.000","description":"","companyNameSnapshot":"Unknown Company",)"
            R"("companyCurrencySnapshot":"USD","companyCurrencySymbolSnapshot":"$","companyAddressSnapshot":null,)"
            R"("companyPhoneSnapshot":null,"companyLogoPathSnapshot":null,"companyCustomTermsSnapshot":null,)"
            R"("companyTaxIdSnapshot":null,"customerEmailSnapshot":null,"customerPhoneSnapshot":null,)"
            R"("dueDate":null,"terms":null,"billToAddress":null,"shipToAddress":null,"taxRate":0.0,)"
            R"("items":[{"name":"A","sku":"","description":"","qty":2.0,"rate":6.0,"taxRate":0.0}]})");
  // Cents are written as integers, 1250 and not 1250.0, which matters because the reader refuses a
  // cent value with a decimal point. One microsecond gives the six-digit fraction .000001, and the
  // closing Z marks the time as UTC.
  EXPECT_EQ(compactJson(JournalEntry({.id = QStringLiteral("1"),
                                      .companyId = QStringLiteral("c1"),
                                      .date = DateTime::utc(2025, 3, 5, 9, 0, 0, 1),
                                      .lines = {JournalLine({.accountId = QStringLiteral("a"), .debitCents = 1250})}})),
            R"({"id":"1","companyId":"c1","date":"2025-03-05T09:00:00.000001Z","description":"",)"
            R"("reference":null,"lines":[{"accountId":"a","accountName":"","debitCents":1250,"creditCents":0}]})");
}

// The invoice number and the company's prefix came after every other key:
// written last and only when there is one, so a record from before is
// written as it always was, and read with none.
TEST(RecordJson, NumberAndPrefixAreWrittenLastAndOnlyWhenSet) {
  Invoice::Fields numbered = test::sampleInvoice().fields();
  numbered.number = QStringLiteral("INV-0042");
  const std::string before = compactJson(test::sampleInvoice());
  EXPECT_EQ(before.find("\"number\""), std::string::npos);
  // Cutting the closing brace and adding the new key gives the full expected text, so this also
  // proves that no other key moved or changed.
  EXPECT_EQ(compactJson(Invoice(numbered)), before.substr(0, before.size() - 1) + R"(,"number":"INV-0042"})");
  EXPECT_EQ(readJson<Invoice>(compactJson(Invoice(numbered))), Invoice(numbered));
  EXPECT_EQ(readJson<Invoice>(before).number(), std::nullopt);
  // Without a number the invoice is shown under its id.
  EXPECT_EQ(invoiceDisplayNumber(test::sampleInvoice()), test::sampleInvoice().id());
  EXPECT_EQ(invoiceDisplayNumber(Invoice(numbered)), QStringLiteral("INV-0042"));

  Company::Fields prefixed = test::sampleCompany().fields();
  prefixed.invoicePrefix = QStringLiteral("AC/");
  const std::string older = compactJson(test::sampleCompany());
  // The same check as for the number: the old text without its closing brace, then the new key.
  EXPECT_EQ(compactJson(Company(prefixed)), older.substr(0, older.size() - 1) + R"(,"invoicePrefix":"AC/"})");
  EXPECT_EQ(readJson<Company>(compactJson(Company(prefixed))).invoiceNumberPrefix(), QStringLiteral("AC/"));
  // Two accessors with different answers: invoicePrefix tells whether one was set, while
  // invoiceNumberPrefix gives the prefix to use and falls back to "INV-".
  EXPECT_EQ(readJson<Company>(older).invoicePrefix(), std::nullopt);
  EXPECT_EQ(readJson<Company>(older).invoiceNumberPrefix(), QStringLiteral("INV-"));
  // An empty prefix is a choice too.
  prefixed.invoicePrefix = QString();
  // The optional holds an empty text and is not nullopt, so the fallback "INV-" must not step in.
  EXPECT_EQ(Company(prefixed).invoiceNumberPrefix(), QString());
}

// Formats a value behind a prefix and reads it back, then reads texts that were not formed here,
// some of which hold no usable number.
TEST(InvoiceNumber, FormattedAndReadBack) {
  const struct {
    const char* prefix;
    std::int64_t value;
    const char* text;
  } formed[] = {{"INV-", 1, "INV-0001"}, {"INV-", 42, "INV-0042"}, {"", 7, "0007"}, {"2026/", 12345, "2026/12345"}};
  // Numbers are filled with zeros to four digits, so 42 becomes 0042, and longer ones stay whole,
  // as 12345 does. The reader sees only the text and not where the prefix ends. No prefix here
  // ends in a digit; in "2026/" the slash keeps the year apart from the number.
  for (const auto& c : formed) {
    const QString text = formatInvoiceNumber(QString::fromUtf8(c.prefix), c.value);
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    EXPECT_EQ(invoiceNumberValue(text), c.value) << c.text;
  }
  // Only the digits at the end count, so A1B-007 gives 7 and the 1 in the prefix is passed over.
  // U+0663 is a digit to QChar::isDigit, so that call alone would not do. The longer run of nines
  // gives no value although it would fit an int64: the reader's limit is lower than the type's.
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } read[] = {
      {"INV-0042", 42},
      {"A1B-007", 7},
      {"INV-", std::nullopt},
      {"", std::nullopt},
      {"INV-\u0663", std::nullopt},  // only ASCII digits count
      {"X-999999999999999", 999999999999999},
      {"X-9999999999999999", std::nullopt},
  };
  for (const auto& c : read)
    EXPECT_EQ(invoiceNumberValue(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Null and a missing key mean the same to a reader, and for keys with a default neither is an
// error. Each kind is given just the keys its reader needs, so the texts also show which ones
// those are: nothing for a company, a staff member or a client, but a date for a journal entry.
TEST(RecordJson, MissingOrNullKeysTakeTheirDefaults) {
  const Company company = readJson<Company>(R"({"currency": null})");
  EXPECT_EQ(company.currency(), QStringLiteral("USD"));
  EXPECT_EQ(company.currencySymbol(), QStringLiteral("$"));
  EXPECT_EQ(company.ownerUid(), std::nullopt);
  // A key that was missing on reading is written again as null, so a stored record gains the full
  // set of such keys once it is saved.
  EXPECT_NE(compactJson(company).find(R"("ownerUid":null)"), std::string::npos);

  EXPECT_EQ(readJson<Staff>("{}").role(), QStringLiteral("staff"));
  EXPECT_EQ(readJson<Client>(R"({"paymentTerms": null})").paymentTerms(), QStringLiteral("Due on Receipt"));
  const CatalogItem item = readJson<CatalogItem>(R"({"unitPrice": null})");
  EXPECT_EQ(item.unitPrice(), 0.0);
  EXPECT_FALSE(item.isInventoryTracked());

  // An invoice has no default for its id or amount, so the text has to give them; the null tax
  // rate falls back to 0.
  const Invoice invoice = readJson<Invoice>(
      R"({"id":"i","companyId":"c","customerName":"x","amount":100,"date":"d","description":"","taxRate":null})");
  EXPECT_EQ(invoice.amount(), 100.0);
  EXPECT_EQ(invoice.taxRate(), 0.0);
  EXPECT_TRUE(invoice.items().isEmpty());
  EXPECT_EQ(invoice.companyNameSnapshot(), QStringLiteral("Unknown Company"));
  EXPECT_EQ(invoice.companyCurrencySnapshot(), QStringLiteral("USD"));
  EXPECT_EQ(invoice.companyCurrencySymbolSnapshot(), QStringLiteral("$"));
  EXPECT_EQ(invoice.dueDate(), std::nullopt);

  // The date alone is enough: the id and the other keys may be missing, but an entry without a
  // date is refused.
  const JournalEntry entry = readJson<JournalEntry>(R"({"date": "2025-03-05T10:00:00.000"})");
  EXPECT_TRUE(entry.lines().isEmpty());
  EXPECT_EQ(entry.reference(), std::nullopt);
  EXPECT_EQ(readJson<JournalLine>(R"({"debitCents": 1250})").debitCents(), 1250);
  EXPECT_EQ(readJson<JournalLine>("{}").creditCents(), 0);
  // Unlike the tax rate, the rate of a line has no default and must be given.
  EXPECT_EQ(readJson<InvoiceItem>(R"({"qty": 2, "rate": 3})").taxRate(), 0.0);
}

// Compares the messages word for word. They name the key and, inside a list, also the position of
// the element, so that one bad line can be found in a long record.
TEST(RecordJson, ReadFailuresNameTheKeyAndWhatIsWrong) {
  // Holds the needed keys except the amount, without braces, so each case adds the amount or
  // leaves it out.
  const std::string invoiceHead = R"("id":"i","companyId":"c","customerName":"x","date":"d","description":"")";
  struct Case {
    const char* kind;
    std::string text;
    std::string error;
  };
  // A needed key that is null is reported as missing, not as the wrong type. Positions count from
  // 1, so the 3 after one good item is item 2. An error inside an element keeps its own text and
  // gains the place, as in "in item 1 of". Cents are never rounded: 12.0 is refused like 12.5, and
  // 9223372036854775808, one above the int64 maximum, is refused and does not wrap. For a date,
  // the type is judged first and the form after.
  const Case cases[] = {
      {"invoice", "{" + invoiceHead + "}", R"(key "amount" is missing)"},
      {"invoice", "{" + invoiceHead + R"(,"amount":null})", R"(key "amount" is missing)"},
      {"invoice", "{" + invoiceHead + R"(,"amount":"12"})", R"(key "amount" must be a number)"},
      {"invoice", R"({"companyId":"c","customerName":"x","amount":1,"date":"d","description":""})",
       R"(key "id" is missing)"},
      {"invoice", "{" + invoiceHead + R"(,"amount":1,"items":{}})", R"(key "items" must be a list)"},
      {"invoice", "{" + invoiceHead + R"(,"amount":1,"items":[{"qty":1,"rate":1},3]})",
       R"(item 2 of key "items" must be an object)"},
      {"invoice", "{" + invoiceHead + R"(,"amount":1,"items":[{"qty":1}]})",
       R"(key "rate" is missing in item 1 of "items")"},
      {"invoice", "{" + invoiceHead + R"(,"amount":1,"dueDate":5})", R"(key "dueDate" must be text)"},
      {"line", R"({"debitCents": 12.5})", R"(key "debitCents" must be an integer)"},
      {"line", R"({"creditCents": 12.0})", R"(key "creditCents" must be an integer)"},
      {"line", R"({"creditCents": 9223372036854775808})", R"(key "creditCents" must be an integer)"},
      {"entry", R"({"id":"1"})", R"(key "date" is missing)"},
      {"entry", R"({"date": "2025/03/05"})", R"(key "date" is not a valid date: "2025/03/05")"},
      {"entry", R"({"date": 20250305})", R"(key "date" must be text)"},
      {"entry", R"({"date":"2025-03-05","lines":[{"debitCents":1.5}]})",
       R"(key "debitCents" must be an integer in line 1 of "lines")"},
      {"entry", R"({"date":"2025-03-05","lines":[null]})", R"(line 1 of key "lines" must be an object)"},
      {"item", R"({"qty": 1, "rate": 1, "isInventoryTracked": 1})", "read"},  // not a key of invoice lines
      {"catalog", R"({"isInventoryTracked": "yes"})", R"(key "isInventoryTracked" must be true or false)"},
      {"catalog", R"({"unitPrice": true})", R"(key "unitPrice" must be a number)"},
      {"company", R"({"name": ["x"]})", R"(key "name" must be text)"},
      {"company", R"([])", "a record must be a JSON object"},
      {"staff", R"({"pin": 1234})", R"(key "pin" must be text)"},
      {"client", R"({"gstTaxId": {}})", R"(key "gstTaxId" must be text)"},
      {"account", R"({"code": 1020})", R"(key "code" must be text)"},
  };
  for (const Case& c : cases) {
    // A std::string, so that the comparisons below look at the letters and not at pointers.
    const std::string kind = c.kind;
    // Stays empty when no kind matches. No case expects an empty text, so a mistyped kind fails
    // and does not pass unseen; a new kind needs its own line below.
    std::string got;
    if (kind == "invoice") got = readError<Invoice>(c.text);
    if (kind == "line") got = readError<JournalLine>(c.text);
    if (kind == "entry") got = readError<JournalEntry>(c.text);
    if (kind == "item") got = readError<InvoiceItem>(c.text);
    if (kind == "catalog") got = readError<CatalogItem>(c.text);
    if (kind == "company") got = readError<Company>(c.text);
    if (kind == "staff") got = readError<Staff>(c.text);
    if (kind == "client") got = readError<Client>(c.text);
    if (kind == "account") got = readError<Account>(c.text);
    EXPECT_EQ(got, c.error) << c.kind << " " << c.text;
  }
}

// The match is exact, down to case and trailing spaces. Whatever does not match, even a number or
// a list, becomes an asset and raises no error, unlike the account's code, which must be text. A
// case for "asset" itself would prove nothing, since the fallback gives the same result.
TEST(RecordJson, AccountTypeReadsOnlyExactValueNames) {
  struct Case {
    // Goes into the JSON as it stands, so text values bring their own quotes, while null, 3 and
    // the list come without.
    const char* type;
    AccountType expected;
  };
  const Case cases[] = {
      {R"("liability")", AccountType::liability},
      {R"("equity")", AccountType::equity},
      {R"("revenue")", AccountType::revenue},
      {R"("expense")", AccountType::expense},
      {R"("Liability")", AccountType::asset},
      {R"("LIABILITY")", AccountType::asset},
      {R"("income")", AccountType::asset},
      {R"(null)", AccountType::asset},
      {R"(3)", AccountType::asset},
      {R"(["liability"])", AccountType::asset},
      {R"("liability ")", AccountType::asset},
  };
  for (const Case& c : cases) {
    // The first part is made a std::string because two plain character pointers cannot be joined
    // with +.
    EXPECT_EQ(readJson<Account>(std::string(R"({"type":)") + c.type + "}").type(), c.expected) << c.type;
  }
  EXPECT_EQ(readJson<Account>("{}").type(), AccountType::asset);
}

// A pin of plain digits is kept as it is: reading does not convert or refuse it, and writing gives
// the same text back. It has to be JSON text, though; the number 1234 without quotes is a read
// error, as the failure cases above show.
TEST(RecordJson, LegacyPinTextIsCarriedUnchanged) {
  const Staff staff = readJson<Staff>(R"({"id":"1","pin":"1234"})");
  EXPECT_EQ(staff.pin(), QStringLiteral("1234"));
  EXPECT_NE(compactJson(staff).find(R"("pin":"1234")"), std::string::npos);
}

}  // namespace
}  // namespace venquil
