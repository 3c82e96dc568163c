// One fully filled record of each kind, and helpers to write and read them.
#pragma once

#include "core/json.h"
#include "models/account.h"
#include "models/catalog_item.h"
#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/journal_entry.h"
#include "models/payment.h"
#include "models/staff.h"

#include <rapidjson/document.h>

#include <string>

namespace venquil::test {

// The accents, the euro sign and the line break in the address put UTF-8 and JSON escaping to the
// test. invoicePrefix stays unset, and the records tests rely on that: they take this company's
// JSON as the form without the key. Setting it here would break them.
inline Company sampleCompany() {
  return Company({.id = QStringLiteral("c1700000000000"),
                  .name = QStringLiteral("Caf\u00e9 \u00c9toile"),
                  .ownerEmail = QStringLiteral("owner@example.com"),
                  .logoPath = QStringLiteral("base64:iVBORw0KGgo="),
                  .address = QStringLiteral("1 Rue de la Paix\n75002 Paris"),
                  .phone = QStringLiteral("+33 1 23 45 67 89"),
                  .currency = QStringLiteral("EUR"),
                  .currencySymbol = QStringLiteral("\u20ac"),
                  .customTerms = QStringLiteral("Net 30"),
                  .taxId = QStringLiteral("FR123"),
                  .ownerUid = QStringLiteral("uid-1")});
}

// The role is "owner" because a missing role reads as "staff": with the default here, a lost key
// would go unnoticed. The same holds for the other samples, which use values unlike the defaults
// wherever a lost key should show.
inline Staff sampleStaff() {
  return Staff({.id = QStringLiteral("s1700000000000"),
                .companyId = QStringLiteral("c1700000000000"),
                .name = QStringLiteral("Ana Lima"),
                .role = QStringLiteral("owner"),
                .pin = QStringLiteral("pbkdf2-sha256$10$00112233445566778899aabbccddeeff$") + QString(64, u'a'),
                .profilePicturePath = QStringLiteral("assets/avatar.png"),
                .phone = QStringLiteral("555-0100"),
                .dob = QStringLiteral("1987-04-09"),
                .timezone = QStringLiteral("UTC+05:30"),
                .ownerUid = QStringLiteral("uid-1")});
}

// The emoji lies outside the Basic Multilingual Plane, so it takes two UTF-16 units in a QString
// and four bytes in UTF-8. A conversion that goes unit by unit would spoil it. The terms differ
// from the default, "Due on Receipt".
inline Client sampleClient() {
  return Client({.id = QStringLiteral("client1700000000001"),
                 .companyId = QStringLiteral("c1700000000000"),
                 .businessName = QStringLiteral("Acme \U0001F680 Ltd"),
                 .primaryContactName = QStringLiteral("Wile E."),
                 .email = QStringLiteral("wile@acme.test"),
                 .phone = QStringLiteral("555-0199"),
                 .address = QStringLiteral("Desert Road 1"),
                 .paymentTerms = QStringLiteral("Net 15"),
                 .gstTaxId = QStringLiteral("GST-9")});
}

// The quotes in the description have to be escaped on writing. The records tests compare this
// item's JSON letter by letter, so a change here needs the same change there.
inline CatalogItem sampleCatalogItem() {
  return CatalogItem({.id = QStringLiteral("item1700000000002"),
                      .companyId = QStringLiteral("c1700000000000"),
                      .name = QStringLiteral("Widget"),
                      .description = QStringLiteral("A \"quoted\" widget"),
                      .sku = QStringLiteral("W-1"),
                      .unitPrice = 19.99,
                      .defaultTaxRate = 7.5,
                      .isInventoryTracked = true});
}

// Sets every optional field except the number, whose absence the records tests count on. The empty
// description differs from an absent one: it is written as "" and not as null. The second item
// leaves sku, description and tax rate at their defaults, so a filled and a sparse line stand side
// by side, and the fractions 64.4925, 0.5 and 1e-3 show whether doubles come back exactly.
inline Invoice sampleInvoice() {
  return Invoice({
      .id = QStringLiteral("inv1700000000003"),
      .companyId = QStringLiteral("c1700000000000"),
      .customerName = QStringLiteral("Acme \U0001F680 Ltd"),
      .amount = 64.4925,
      .date = QStringLiteral("2025-03-05T14:20:00.000"),
      .description = QStringLiteral(""),
      .dueDate = QStringLiteral("2025-04-04T14:20:00.000"),
      .terms = QStringLiteral("Net 30"),
      .billToAddress = QStringLiteral("Desert Road 1"),
      .shipToAddress = QStringLiteral("Desert Road 2"),
      .taxRate = 0,
      .items = {InvoiceItem({.name = QStringLiteral("Widget"),
                             .sku = QStringLiteral("W-1"),
                             .description = QStringLiteral("blue"),
                             .qty = 3,
                             .rate = 19.99,
                             .taxRate = 7.5}),
                InvoiceItem({.name = QStringLiteral("Labour"), .qty = 0.5, .rate = 1e-3})},
      .companyNameSnapshot = QStringLiteral("Caf\u00e9 \u00c9toile"),
      .companyAddressSnapshot = QStringLiteral("1 Rue de la Paix"),
      .companyPhoneSnapshot = QStringLiteral("+33"),
      .companyLogoPathSnapshot = QStringLiteral("/tmp/logo.png"),
      .companyCurrencySnapshot = QStringLiteral("EUR"),
      .companyCurrencySymbolSnapshot = QStringLiteral("\u20ac"),
      .companyCustomTermsSnapshot = QStringLiteral("Pay soon"),
      .companyTaxIdSnapshot = QStringLiteral("FR123"),
      .customerEmailSnapshot = QStringLiteral("wile@acme.test"),
      .customerPhoneSnapshot = QStringLiteral("555-0199"),
  });
}

// A liability, because a type that is missing or does not read becomes an asset: with asset here,
// a lost type would pass as a good one. The exact JSON is compared in the records tests.
inline Account sampleAccount() {
  return Account({.id = QStringLiteral("1700000000004"),
                  .code = QStringLiteral("1020"),
                  .name = QStringLiteral("Bank"),
                  .type = AccountType::liability,
                  .parentAccountId = QStringLiteral("1700000000000"),
                  .companyId = QStringLiteral("c1700000000000")});
}

// The entry balances: 125000 cents debit on the first line against 125000 credit on the second,
// each line leaving its other side at 0. The time is local and carries 123456 microseconds, so
// cutting it to milliseconds would make the record read back unequal.
inline JournalEntry sampleJournalEntry() {
  return JournalEntry({.id = QStringLiteral("1700000000005"),
                       .companyId = QStringLiteral("c1700000000000"),
                       .date = DateTime::local(2025, 3, 5, 9, 15, 30, 123456),
                       .description = QStringLiteral("Opening balance"),
                       .lines = {JournalLine({.accountId = QStringLiteral("1700000000004"),
                                              .accountName = QStringLiteral("Bank"),
                                              .debitCents = 125000}),
                                 JournalLine({.accountId = QStringLiteral("1700000000006"),
                                              .accountName = QStringLiteral("Equity"),
                                              .creditCents = 125000})},
                       .reference = QStringLiteral("REF-1")});
}

// The method is bankTransfer and not other, since a missing or unknown method reads as other and
// would hide a lost key. The records tests also spell out this payment's JSON in full, with the
// amount as 20.5.
inline Payment samplePayment() {
  return Payment({.id = QStringLiteral("pay1700000000007"),
                  .companyId = QStringLiteral("c1700000000000"),
                  .invoiceId = QStringLiteral("inv1700000000003"),
                  .date = QStringLiteral("2025-03-20T10:00:00.000"),
                  .amount = 20.5,
                  .method = PaymentMethod::bankTransfer,
                  .note = QStringLiteral("Ref 42")});
}

// The record's compact JSON text.
template <typename Record>
std::string compactJson(const Record& record) {
  // The value's memory belongs to this document, so the text has to be made before it goes out of
  // scope. Only the finished text leaves the function.
  json::Document doc;
  json::Value v = record.toJson(doc.GetAllocator());
  return json::toCompact(v);
}

// Parses `text` and reads it as a Record (throws json::ReadError or json::ParseError).
template <typename Record>
Record readJson(const std::string& text) {
  // The document is gone when this returns, so a record must hold its own data and never point
  // into the JSON.
  const json::Document doc = json::parse(text);
  return Record::fromJson(doc);
}

// The error text a read fails with, or "read" when it succeeds.
template <typename Record>
std::string readError(const std::string& text) {
  // Catches json::Error, so a text that does not parse and a record that does not read both come
  // back as text. Other exceptions pass through and fail the calling test. Callers compare with
  // "read" to tell success, so no error message may be just that word.
  try {
    (void)readJson<Record>(text);
  } catch (const json::Error& e) {
    // Copied into the returned string while the exception still exists.
    return e.what();
  }
  return "read";
}

}  // namespace venquil::test
