/*
 * Checks the Firestore backend from the encoding of single values up to the in-memory store that
 * works over it. The first tests call the value and retry functions directly. The rest use a
 * fixture in which FirestoreService sits on FirestoreDocumentDatabase, which sends its requests to
 * a FakeFirestore with tokens from a FakeIdTokens. Tests there typically store records, set limits
 * or inject a fault, run a call through await or refusal, and compare the outcome with what the
 * fake holds and how many requests it saw. Records put straight into the fake skip the ownership
 * rules; those saved through the service meet them.
 */
#include "backend/firebase/firestore_database.h"
#include "backend/backend_error.h"
#include "backend/firebase/firestore_value.h"
#include "core/log.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "support/async.h"
#include "support/embedded_fixture.h"
#include "support/fake_firestore.h"
#include "support/fake_services.h"
#include "support/print.h"
#include "support/scripted_sign_in.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <QNetworkAccessManager>
#include <set>

namespace venquil::test {
namespace {

using backend::BackendError;
using backend::firebase::FirestoreDocumentDatabase;
using backend::firebase::FirestoreOptions;
using Fault = FakeFirestore::Fault;

// Values are compared as compact text, so a difference in key order or in how a number is written
// also fails a test.
std::string compact(const json::Value& v) { return json::toCompact(v); }

TEST(FirestoreValue, WireFormsOfEachKind) {
  struct Case {
    const char* plain;
    const char* wire;
  };
  // Integers travel as strings, which keeps all 64 bits where a JSON number might be read as a
  // double. The smallest int64 is here because its magnitude does not fit a positive int64, and
  // 12.0 because it must not collapse into the integer 12.
  const Case cases[] = {
      {"null", R"({"nullValue":null})"},
      {"true", R"({"booleanValue":true})"},
      {"12345", R"({"integerValue":"12345"})"},
      {"-9223372036854775808", R"({"integerValue":"-9223372036854775808"})"},
      {"12.5", R"({"doubleValue":12.5})"},
      {"12.0", R"({"doubleValue":12.0})"},
      {R"("a\"b")", R"({"stringValue":"a\"b"})"},
      {"[]", R"({"arrayValue":{"values":[]}})"},
      {R"([1,{"k":null}])",
       R"({"arrayValue":{"values":[{"integerValue":"1"},{"mapValue":{"fields":{"k":{"nullValue":null}}}}]}})"},
      {"{}", R"({"mapValue":{"fields":{}}})"},
  };
  for (const Case& c : cases) {
    // The holder's allocator owns the memory of the encoded value, so it has to outlive each use
    // of that value. A fresh one per case keeps the cases apart.
    json::Document holder;
    const json::Document plain = json::parse(c.plain);
    EXPECT_EQ(compact(backend::firebase::encodeValue(plain, holder.GetAllocator())), c.wire) << c.plain;
  }
  // Back again: integers stay integers (cents are read as integers only) and
  // reals stay reals, even whole ones.
  for (const Case& c : cases) {
    json::Document holder;
    const json::Document wire = json::parse(c.wire);
    const json::Value back = backend::firebase::decodeValue(wire, holder.GetAllocator());
    const json::Document plain = json::parse(c.plain);
    EXPECT_EQ(back, plain) << c.wire;
    // RapidJSON compares an integer with a real by value, so 12 equals 12.0 in the line above.
    // Only this check notices an integer that came back as a real, or the reverse.
    EXPECT_EQ(back.IsInt64(), plain.IsInt64()) << c.wire;
  }
}

TEST(FirestoreValue, WhatTheServerMaySendBesidesAndWhatIsRefused) {
  json::Document holder;
  auto& a = holder.GetAllocator();
  // Wider than Firestore's integers: a real rather than a wrapped integer.
  const json::Document huge = json::parse("18446744073709551615");
  // The number is 2^64 - 1, about twice the int64 maximum of 9223372036854775807. Read as a signed
  // integer it would wrap to -1; as a double it loses the last digits but keeps its size.
  EXPECT_TRUE(backend::firebase::encodeValue(huge, a).HasMember("doubleValue"));
  const json::Document emptyArray = json::parse(R"({"arrayValue":{}})");
  // An empty array may arrive without its "values" member, and that has to read as an empty list,
  // not as an error.
  EXPECT_EQ(compact(backend::firebase::decodeValue(emptyArray, a)), "[]");
  // Times come back as texts that sort as the times do: the server leaves
  // out trailing zeros of the fraction, and "…:48Z" sorted after "…:48.017Z".
  const struct {
    const char* wire;
    const char* text;
  } times[] = {
      {"2026-01-02T03:04:05Z", "2026-01-02T03:04:05.000000000Z"},
      {"2026-01-02T03:04:05.017Z", "2026-01-02T03:04:05.017000000Z"},
      {"2026-01-02T03:04:05.123456Z", "2026-01-02T03:04:05.123456000Z"},
      {"2026-01-02T03:04:05.123456789Z", "2026-01-02T03:04:05.123456789Z"},
      {"2026-01-02T03:04:05+01:00", "2026-01-02T03:04:05+01:00"},  // another shape: as it is
      {"2026-01-02T03:04:05.1234567891Z", "2026-01-02T03:04:05.1234567891Z"},
  };
  // The fraction is padded to nine digits, so .017 becomes .017000000 and a missing fraction
  // becomes .000000000. Texts with an offset in place of Z, or with ten digits, pass through
  // unchanged.
  for (const auto& t : times) {
    const json::Document wire = json::parse(R"({"timestampValue":")" + std::string(t.wire) + R"("})");
    EXPECT_EQ(compact(backend::firebase::decodeValue(wire, a)), '"' + std::string(t.text) + '"') << t.wire;
  }
  // Unpadded, the comparison would go the wrong way: after "05" the characters are "Z" and ".",
  // and "." sorts first, which puts the later time ahead of the earlier one.
  EXPECT_LT(backend::firebase::orderedTimeText("2026-01-02T03:04:05Z"),
            backend::firebase::orderedTimeText("2026-01-02T03:04:05.017Z"));
  // In order: trailing junk after digits, an integer beyond int64, a real given as a string, an
  // unknown kind, two kinds at once, and a value that is not an object. Each has to throw; a
  // silent default would turn a damaged record into a plausible one.
  for (const char* bad :
       {R"({"integerValue":"12x"})", R"({"integerValue":"99999999999999999999"})", R"({"doubleValue":"NaN"})",
        R"({"what":1})", R"({"nullValue":null,"booleanValue":true})", R"("text")"}) {
    const json::Document wire = json::parse(bad);
    EXPECT_THROW(backend::firebase::decodeValue(wire, a), json::ReadError) << bad;
  }
}

// The argument of delayBefore is the number of the attempt about to start, so the first pause
// belongs to attempt 2. The base is firstDelay doubled for each attempt after that: attempt 5
// gives 100 * 2^3 = 800, and attempt 6 would give 1600 but is held at 1000.
TEST(RetryPolicy, PausesDoubleUpToTheCapWithinTheirJitter) {
  const backend::firebase::RetryPolicy policy{
      .attempts = 10, .firstDelay = std::chrono::milliseconds(100), .maxDelay = std::chrono::milliseconds(1000)};
  const struct {
    int attempt;
    int base;
  } cases[] = {{2, 100}, {3, 200}, {4, 400}, {5, 800}, {6, 1000}, {40, 1000}};
  // Attempt 40 would need 38 doublings, far past what a 32-bit count of milliseconds holds, so it
  // shows that the cap also holds there.
  for (const auto& c : cases) {
    // The pause is random within its range, so each attempt is drawn 50 times. The range runs from
    // half the base to one and a half times it: for attempt 3, 100 to 300 ms. A capped base of
    // 1000 may therefore still give a pause of up to 1500.
    for (int i = 0; i < 50; ++i) {
      const auto d = policy.delayBefore(c.attempt).count();
      EXPECT_GE(d, c.base / 2) << c.attempt;
      EXPECT_LE(d, c.base * 3 / 2) << c.attempt;
    }
  }
}

// Without a logo the field is left unset, which the round trip test relies on to see an earlier
// logo vanish. The address is the same for each company, so ownership in these tests differs by
// uid alone.
Company company(const QString& id, const QString& uid, std::optional<QString> logo = std::nullopt) {
  return Company(
      {.id = id, .name = u"Acme"_qs, .ownerEmail = u"ann@example.com"_qs, .logoPath = logo, .ownerUid = uid});
}

Invoice invoice(const QString& id, const QString& companyId, double amount) {
  return Invoice({.id = id,
                  .companyId = companyId,
                  .customerName = u"Bo"_qs,
                  .amount = amount,
                  .date = u"2025-03-05T10:00:00.000"_qs,
                  .description = u"Work"_qs,
                  .items = {InvoiceItem({.name = u"Hour"_qs, .qty = 2.0, .rate = 10.5})}});
}

// Debit and credit are both 12345 cents, so the entry balances.
JournalEntry entry(const QString& id, const QString& companyId) {
  return JournalEntry({.id = id,
                       .companyId = companyId,
                       .date = DateTime::local(2025, 3, 5, 10),
                       .description = u"Sale"_qs,
                       .lines = {JournalLine({.accountId = u"a1"_qs, .debitCents = 12345}),
                                 JournalLine({.accountId = u"a2"_qs, .creditCents = 12345})}});
}

// The database over the fake server as account "u1", with short timeouts
// and pauses so that faults cost milliseconds.
class FirestoreDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    tokens.uid = u"u1"_qs;
    tokens.email = u"ann@example.com"_qs;
    // Longer than the 700 ms timeout set in open(), so the client gives up on a slow answer before
    // it arrives and has to send the request again.
    fake.slowBy = std::chrono::milliseconds(1500);
    open({});
  }

  // Builds the client side anew over the same fake, so a test can change the limits and keep what
  // is already stored. The caller's changes are applied after the defaults and therefore win over
  // them.
  void open(const std::function<void(FirestoreOptions&)>& adjust) {
    FirestoreOptions options{.projectId = u"demo-test"_qs, .origin = fake.origin()};
    options.http.timeout = std::chrono::milliseconds(700);
    // Three attempts in all: a fault injected twice is survived, one injected three times or more
    // is not. Several tests pick their fault counts by this number.
    options.http.retry = {
        .attempts = 3, .firstDelay = std::chrono::milliseconds(5), .maxDelay = std::chrono::milliseconds(20)};
    // SetUp passes an empty function, and calling an empty std::function throws.
    if (adjust) adjust(options);
    // The service is built on a reference to the database, so it goes before the old database is
    // replaced and is made again after the new one exists.
    service.reset();
    db = std::make_unique<FirestoreDocumentDatabase>(network, tokens, options);
    service = std::make_unique<FirestoreService>(*db);
  }

  // Another account's company and invoice, put there past the rules.
  void seedStranger() {
    json::Document holder;
    // Company x1 belongs to u2 while the fixture signs in as u1. Later checks compare against
    // exactly these records, including the amount of 5.
    fake.put(u"companies"_qs, u"x1"_qs, company(u"x1"_qs, u"u2"_qs).toJson(holder.GetAllocator()));
    fake.put(u"invoices"_qs, u"xinv"_qs, invoice(u"xinv"_qs, u"x1"_qs, 5).toJson(holder.GetAllocator()));
  }

  // Members are destroyed in reverse order, so the service goes before the database, and the
  // database before the network manager, the tokens and the fake it was built with. Moving a
  // member up or down changes that.
  FakeFirestore fake;
  FakeIdTokens tokens;
  QNetworkAccessManager network;
  std::unique_ptr<FirestoreDocumentDatabase> db;
  std::unique_ptr<FirestoreService> service;
};

TEST_F(FirestoreDatabase, EveryOperationOfTheServiceRoundTrips) {
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs, u"base64:AAAA"_qs)));
  // Saved again without a logo: replaced as a whole, so the logo is gone.
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  const Staff ann({.id = u"s1"_qs, .companyId = u"c1"_qs, .name = u"Ann"_qs, .role = u"admin"_qs});
  const Client client({.id = u"k1"_qs, .companyId = u"c1"_qs, .businessName = u"Bo & Co"_qs});
  const CatalogItem item({.id = u"i1"_qs, .companyId = u"c1"_qs, .name = u"Hour"_qs, .unitPrice = 12.5});
  const Account account({.id = u"a1"_qs, .code = u"1020"_qs, .name = u"Bank"_qs, .companyId = u"c1"_qs});
  await(service->saveStaff(ann));
  await(service->saveInvoice(invoice(u"inv1"_qs, u"c1"_qs, 21.0)));
  await(service->saveClient(client));
  await(service->saveCatalogItem(item));
  await(service->saveAccount(account));
  await(service->saveJournalEntry(entry(u"j1"_qs, u"c1"_qs)));
  const Payment payment({.id = u"p1"_qs,
                         .companyId = u"c1"_qs,
                         .invoiceId = u"inv1"_qs,
                         .date = u"2025-03-06T00:00:00.000"_qs,
                         .amount = 10.5,
                         .method = PaymentMethod::cheque});
  await(service->save(payment));

  EXPECT_EQ(await(service->getCompaniesForUser(u"ann@example.com"_qs, u"u1"_qs)),
            QList<Company>{company(u"c1"_qs, u"u1"_qs)});
  // The logo is stored as an explicit null and not left out, so the whole text of the stored
  // record is looked at here.
  EXPECT_EQ(fake.plain(u"companies"_qs, u"c1"_qs).value_or("").find("\"logoPath\":null") != std::string::npos, true);
  EXPECT_EQ(await(service->getStaffForCompany(u"c1"_qs)), QList<Staff>{ann});
  EXPECT_EQ(await(service->getStaffForCompanies({u"c1"_qs})), QList<Staff>{ann});
  EXPECT_EQ(await(service->getInvoicesForCompany(u"c1"_qs)), QList<Invoice>{invoice(u"inv1"_qs, u"c1"_qs, 21.0)});
  EXPECT_EQ(await(service->getClientsForCompany(u"c1"_qs)), QList<Client>{client});
  EXPECT_EQ(await(service->getCatalogItemsForCompany(u"c1"_qs)), QList<CatalogItem>{item});
  EXPECT_EQ(await(service->getAccountsForCompany(u"c1"_qs)), QList<Account>{account});
  EXPECT_EQ(await(service->getJournalEntriesForCompany(u"c1"_qs)), QList<JournalEntry>{entry(u"j1"_qs, u"c1"_qs)});
  EXPECT_EQ(await(service->getPaymentsForCompany(u"c1"_qs)), QList<Payment>{payment});
  // Cents travel as integers, reals as reals.
  const std::string stored = fake.plain(u"journalEntries"_qs, u"j1"_qs).value_or("");
  // A value such as 12345.0 would not do, since cents are read back as integers only.
  EXPECT_NE(stored.find("\"debitCents\":12345"), std::string::npos) << stored;
  // get() answers with a list of documents even for a single id: one entry when the record exists
  // and an empty list, without an error, when it does not.
  const backend::Documents raw = await(db->get(u"invoices"_qs, u"inv1"_qs));
  ASSERT_EQ(raw.size(), 1);
  // 21.0 has no fraction, so this is the case in which a real could have turned into an integer on
  // the way.
  EXPECT_TRUE(raw.data(0)["amount"].IsDouble());
  EXPECT_TRUE(await(db->get(u"invoices"_qs, u"none"_qs)).isEmpty());

  // The records are deleted one by one while their company still stands. Deleting the company
  // first would take them along and hide a single delete that did nothing.
  await(service->deleteStaff(u"s1"_qs));
  await(service->deleteInvoice(u"inv1"_qs));
  await(service->deleteClient(u"k1"_qs));
  await(service->deleteCatalogItem(u"i1"_qs));
  await(service->deleteAccount(u"a1"_qs));
  await(service->deleteJournalEntry(u"j1"_qs));
  await(service->deleteJournalEntry(u"j1"_qs));  // not there: no error
  await(service->remove<Payment>(u"p1"_qs));
  for (const char* c : {"staff", "invoices", "clients", "catalogItems", "accounts", "journalEntries", "payments"})
    EXPECT_EQ(fake.count(QString::fromLatin1(c)), 0) << c;
  await(service->deleteCompany(u"c1"_qs));
  EXPECT_EQ(fake.count(u"companies"_qs), 0);
}

TEST_F(FirestoreDatabase, ManyCompanyIdsAreAskedForTenAtATimeAndComeBackInIdOrder) {
  QStringList ids;
  for (int i = 0; i < 65; ++i) {
    // Padding to three digits makes text order agree with number order: c009 sorts before c010,
    // where c9 would sort after c10.
    const QString id = u"c%1"_qs.arg(i, 3, 10, QChar(u'0'));
    ids.prepend(id);  // asked for in reverse
    await(service->saveCompany(company(id, u"u1"_qs)));
    await(service->saveStaff(Staff({.id = u"s"_qs + id, .companyId = id, .name = u"Ann"_qs})));
  }
  ids.append(ids.first());  // twice in the list, once in the answer
  fake.requests.clear();
  const QList<Staff> staff = await(service->getStaffForCompanies(ids));
  // 65 different ids in groups of ten make six full groups and one of five.
  EXPECT_EQ(fake.countOf(":runQuery"), 7);
  ASSERT_EQ(staff.size(), 65);
  // Strictly less, so this catches a repeated record as well as one out of order. The groups were
  // asked for in reverse, which means the order has to be made across the answers and not just
  // within each.
  for (qsizetype i = 1; i < staff.size(); ++i)
    EXPECT_LT(staff[i - 1].id(), staff[i].id());
}

TEST_F(FirestoreDatabase, LargeResultsComeInPagesAndNoneIsMissedOrRepeated) {
  // A small page keeps the arithmetic simple: 1200 invoices divide evenly into four pages, which
  // is the case where a full last page cannot tell the reader that the list has ended.
  open([](FirestoreOptions& o) { o.pageSize = 300; });
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  json::Document holder;
  for (int i = 0; i < 1200; ++i) {
    const QString id = u"inv%1"_qs.arg(i, 5, 10, QChar(u'0'));
    // Put straight into the fake, which spares 1200 save requests. The amount equals the position
    // in id order, so the loop at the end finds a gap, a repeat or a swap.
    fake.put(u"invoices"_qs, id, invoice(id, u"c1"_qs, i).toJson(holder.GetAllocator()));
  }
  // Belongs to another company and must not show up among the 1200.
  fake.put(u"invoices"_qs, u"other"_qs, invoice(u"other"_qs, u"c2"_qs, 1).toJson(holder.GetAllocator()));
  fake.requests.clear();
  const QList<Invoice> all = await(service->getInvoicesForCompany(u"c1"_qs));
  // 4 full pages and an empty one that says the list ended.
  EXPECT_EQ(fake.countOf(":runQuery"), 5);
  ASSERT_EQ(all.size(), 1200);
  for (int i = 0; i < 1200; ++i)
    ASSERT_EQ(all[i].amount(), i);
}

// Invoices that carry a large picture make pages of megabytes: a page over
// the answer cap is asked for again a document at a time, the page then
// grows as far as the documents' size allows, and nothing is missed.
TEST_F(FirestoreDatabase, LargeDocumentsShrinkThePageAndAllAreRead) {
  // The limits are set against invoices of a little over 61440 bytes each. All 30 come to more
  // than 1.8 MB, above the 1 MB answer cap, so the first page cannot succeed; the target of 262144
  // bytes has room for four of them.
  open([](FirestoreOptions& o) {
    o.pageSize = 100;
    o.maxDocumentAnswerBytes = 256 * 1024;
    o.maxAnswerBytes = 1024 * 1024;
    o.pageTargetBytes = 256 * 1024;
  });
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  json::Document holder;
  for (int i = 0; i < 30; ++i) {
    const QString id = u"inv%1"_qs.arg(i, 5, 10, QChar(u'0'));
    Invoice::Fields f = invoice(id, u"c1"_qs, i).fields();
    f.description = QString(60 * 1024, u'x');
    fake.put(u"invoices"_qs, id, Invoice(f).toJson(holder.GetAllocator()));
  }
  fake.requests.clear();
  const QList<Invoice> all = await(service->getInvoicesForCompany(u"c1"_qs));
  ASSERT_EQ(all.size(), 30);
  for (int i = 0; i < 30; ++i)
    ASSERT_EQ(all[i].amount(), i);
  // The page of 100 refused, one of 1, then pages of about four.
  EXPECT_GE(fake.countOf(":runQuery"), 8);
  // After the refused page and the single document, 29 invoices remain, which at four a page take
  // eight more requests, so about ten in all. The range leaves room for a page that is slightly
  // smaller or larger and for a closing empty one.
  EXPECT_LE(fake.countOf(":runQuery"), 14);
}

TEST_F(FirestoreDatabase, ACompanyTooLargeForOneCommitIsDeletedInPartsWithTheCompanyLast) {
  // Deleting 150 invoices does not fit into 4000 bytes, so the delete has to be split over several
  // commits.
  open([](FirestoreOptions& o) { o.maxCommitBytes = 4000; });
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  json::Document holder;
  for (int i = 0; i < 150; ++i) {
    const QString id = u"inv%1"_qs.arg(i);
    fake.put(u"invoices"_qs, id, invoice(id, u"c1"_qs, i).toJson(holder.GetAllocator()));
  }
  // The second part fails for good: the first part's records are gone, the
  // company is still there and can be deleted again.
  fake.inject(Fault::unavailable, 3, ":commit", 1);
  // The last argument of the injection lets one commit through before the fault starts, and three
  // faults then use up all three attempts of the second commit.
  const auto first = refusal([&] { await(service->deleteCompany(u"c1"_qs)); });
  EXPECT_EQ(first.code(), backend::codes::kUnavailable);
  EXPECT_EQ(fake.count(u"companies"_qs), 1);
  // Fewer than 150 shows that the first part was really committed before the failure. The parts
  // are not undone together, which is why the company has to go last.
  EXPECT_LT(fake.count(u"invoices"_qs), 150);
  await(service->deleteCompany(u"c1"_qs));
  EXPECT_EQ(fake.count(u"companies"_qs), 0);
  EXPECT_EQ(fake.count(u"invoices"_qs), 0);
  EXPECT_GT(fake.countOf(":commit"), 3);
  // The limit applies to the size of the request as sent, and largestRequest covers the failed
  // attempts as well as the successful ones.
  EXPECT_LE(fake.largestRequest, 4000);
}

TEST_F(FirestoreDatabase, TheOwnershipRulesRefuseWithPermissionDenied) {
  seedStranger();
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  await(service->saveInvoice(invoice(u"inv1"_qs, u"c1"_qs, 1)));
  const std::function<void()> refused[] = {
      [&] { await(service->getInvoicesForCompany(u"x1"_qs)); },
      [&] {
        // One foreign company in the list refuses the whole call; the caller does not get the
        // staff of c1 alone as if that were the full answer.
        await(service->getStaffForCompanies({u"c1"_qs, u"x1"_qs}));
      },
      [&] { await(service->getCompaniesForUser(u"ann@example.com"_qs, std::nullopt)); },  // by address
      [&] { await(service->getCompaniesForUser({}, u"u2"_qs)); },
      [&] { await(service->saveInvoice(invoice(u"inv2"_qs, u"x1"_qs, 1))); },
      [&] { await(service->saveInvoice(invoice(u"xinv"_qs, u"c1"_qs, 1))); },  // taking another's record
      [&] { await(service->saveInvoice(invoice(u"inv1"_qs, u"c2"_qs, 1))); },  // moving one's own
      [&] { await(service->saveCompany(company(u"c1"_qs, u"u2"_qs))); },       // giving it away
      [&] { await(service->saveCompany(company(u"x1"_qs, u"u1"_qs))); },       // taking it
      [&] { await(service->deleteInvoice(u"xinv"_qs)); },
      [&] { await(service->deleteCompany(u"x1"_qs)); },
      [&] { await(db->get(u"companies"_qs, u"x1"_qs)); },
  };
  // The index is printed on failure because the lambdas have no names; it counts from 0 in the
  // list above.
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    const auto e = refusal(refused[i]);
    EXPECT_EQ(e.code(), backend::codes::kPermissionDenied) << i;
    EXPECT_TRUE(isPermissionDenied(e)) << i;
    EXPECT_TRUE(e.text().contains(u"permission-denied")) << i << " " << e.text().toStdString();
  }
  // The two are xinv and inv1, so none of the refused saves left a record and the refused delete
  // removed none.
  EXPECT_EQ(fake.count(u"invoices"_qs), 2);
  json::Document holder;
  EXPECT_EQ(fake.plain(u"invoices"_qs, u"inv1"_qs),
            compact(invoice(u"inv1"_qs, u"c1"_qs, 1).toJson(holder.GetAllocator())));

  tokens.uid.clear();  // signed out: no token, and the rules refuse
  EXPECT_TRUE(isPermissionDenied(refusal([&] { await(service->getInvoicesForCompany(u"c1"_qs)); })));
}

TEST_F(FirestoreDatabase, BatchedWritesGoInFewRequestsWithTheCompaniesFirst) {
  open([](FirestoreOptions& o) { o.maxCommitBytes = 3000; });
  backend::WriteBatch batch;
  json::Document holder;
  for (int i = 0; i < 40; ++i) {
    const QString id = u"inv%1"_qs.arg(i);
    batch.set(u"invoices"_qs, id, compact(invoice(id, u"c1"_qs, i).toJson(holder.GetAllocator())));
  }
  // The company joins the batch after the forty invoices that name it, so commitWrites cannot
  // simply send the writes in the order they were added.
  batch.set(u"companies"_qs, u"c1"_qs, compact(company(u"c1"_qs, u"u1"_qs).toJson(holder.GetAllocator())));
  await(db->commitWrites(batch));
  EXPECT_EQ(fake.count(u"invoices"_qs), 40);
  EXPECT_EQ(fake.count(u"companies"_qs), 1);
  EXPECT_LT(fake.countOf(":commit"), 40);
  // More than one commit shows that the 3000 bytes did split the batch; fewer than forty shows
  // that writes still share a request.
  EXPECT_GT(fake.countOf(":commit"), 1);
}

TEST_F(FirestoreDatabase, ACommitHoldsAtMostItsNumberOfWritesHoweverSmallTheyAre) {
  open([](FirestoreOptions& o) { o.maxWritesPerCommit = 7; });
  backend::DeleteBatch batch;
  for (int i = 0; i < 30; ++i)
    batch.remove(u"invoices"_qs, u"inv%1"_qs.arg(i));
  // None of these invoices was ever stored. A delete of a missing record is no error, and it still
  // counts towards the seven writes a commit may hold.
  await(db->commit(batch));
  EXPECT_EQ(fake.countOf(":commit"), 5);  // 7 + 7 + 7 + 7 + 2
}

// Each fault, met by a save and by a read: a passing fault ends in a retry
// that succeeds, a lasting one in a readable error, and either way the data
// on the server is whole.
TEST_F(FirestoreDatabase, FaultsEndInARetryOrAReadableError) {
  struct Case {
    const char* name;
    Fault fault;
    // How many matching requests the fault hits. With three attempts, 1 or 2 is a passing fault
    // and 100 outlasts every retry.
    int times;
    const char* error;  // nullptr: the call succeeds
  };
  // The texts are beginnings, since some messages go on with details. The 0.7 seconds is the
  // timeout set in open() and changes with it. The malformed answer and the size refusal are
  // injected just once and still expect an error, which shows that they are not retried.
  const Case cases[] = {
      {"slow once", Fault::slow, 1, nullptr},
      {"503 twice", Fault::unavailable, 2, nullptr},
      {"dropped once", Fault::dropped, 1, nullptr},
      {"401 once", Fault::unauthenticated, 1, nullptr},
      {"503 for good", Fault::unavailable, 100, "The cloud database is not available right now"},
      {"hanging for good", Fault::hang, 100, "The cloud database did not answer within 0.7 seconds."},
      {"dropped for good", Fault::dropped, 100, "Could not reach the cloud database: "},
      {"401 for good", Fault::unauthenticated, 100, "permission-denied: the cloud database did not accept the sign-in"},
      {"malformed", Fault::malformed, 1, "The cloud database sent an answer that could not be read."},
      {"429 quota twice", Fault::quotaExceeded, 2, nullptr},
      {"429 quota for good", Fault::quotaExceeded, 100, "The cloud database is over its quota; try again later"},
      // Refused once only: a retry would have succeeded.
      {"429 for the size", Fault::messageTooLarge, 1,
       "The cloud database refused the request as too large (gRPC message exceeds maximum size 4194304: "},
  };
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each case, so a record stored by an earlier case cannot pass for the one being
    // saved.
    const QString id = u"inv%1"_qs.arg(++n);
    const Invoice written = invoice(id, u"c1"_qs, n);
    // The save goes first and the read second, because the read expects to find the invoice that
    // the save left behind.
    for (const QByteArray& matching : {QByteArray("PATCH"), QByteArray(":runQuery")}) {
      fake.inject(c.fault, c.times, matching);
      const int refreshesBefore = tokens.refreshes;
      std::optional<BackendError> error;
      try {
        if (matching == "PATCH") {
          await(service->saveInvoice(written));
        } else {
          // The invoice is on the server by now even where the save ended in an error, since the
          // save turn then repeats it once the fault is cleared.
          const QList<Invoice> read = await(service->getInvoicesForCompany(u"c1"_qs));
          EXPECT_TRUE(read.contains(written));
        }
      } catch (const BackendError& e) {
        error = e;
      }
      if (c.error == nullptr) {
        // The message reads the error only when the expectation fails, which is just when there is
        // an error to read.
        EXPECT_FALSE(error) << matching.constData() << ": " << error->text().toStdString();
      } else {
        ASSERT_TRUE(error) << matching.constData();
        EXPECT_TRUE(error->text().startsWith(QString::fromUtf8(c.error))) << error->text().toStdString();
      }
      if (c.fault == Fault::unauthenticated) {
        // Exactly one refresh, whether the refusal passes or lasts. Without that bound a sign-in
        // the server keeps rejecting would be refreshed again and again.
        EXPECT_EQ(tokens.refreshes, refreshesBefore + 1);
      }
      // What a lasting fault leaves over must not reach the next case.
      fake.clearFaults();
      if (matching == "PATCH") {
        // An answer cut off comes after the server wrote.
        EXPECT_EQ(fake.plain(u"invoices"_qs, id).has_value(), c.error == nullptr || c.fault == Fault::dropped);
        // The same save once the fault has passed: nothing half-written is in the way.
        if (c.error != nullptr) await(service->saveInvoice(written));
      }
    }
  }
}

TEST_F(FirestoreDatabase, AnExpiredTokenIsRefreshedOnceAndTheRequestRepeated) {
  tokens.nextExpired = true;
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  EXPECT_EQ(tokens.refreshes, 1);
  // The first request with the expired token and its repeat with the new one.
  EXPECT_EQ(fake.countOf("/companies/c1"), 2);
}

// The workspace store over the cloud: a failed read or write leaves what it
// holds in memory as it was, and says why in words.
TEST_F(FirestoreDatabase, ACreateNeverReplacesADocumentAndARepeatedTryFindsItsOwn) {
  seedStranger();
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  await(service->create(invoice(u"inv1"_qs, u"c1"_qs, 1)));
  json::Document holder;
  // The second id belongs to a record this account may not even read. It still has to come back as
  // already existing and not as permission denied, because that code tells the caller to try
  // another id.
  const struct {
    const char* name;
    Invoice invoice;
  } taken[] = {
      {"one's own", invoice(u"inv1"_qs, u"c1"_qs, 2)},
      {"another account's", invoice(u"xinv"_qs, u"c1"_qs, 2)},
  };
  for (const auto& c : taken) {
    const BackendError e = refusal([&] { await(service->create(c.invoice)); });
    EXPECT_EQ(e.code(), backend::codes::kAlreadyExists) << c.name << " " << e.text().toStdString();
  }
  EXPECT_EQ(fake.plain(u"invoices"_qs, u"inv1"_qs),
            compact(invoice(u"inv1"_qs, u"c1"_qs, 1).toJson(holder.GetAllocator())));
  EXPECT_EQ(fake.plain(u"invoices"_qs, u"xinv"_qs),
            compact(invoice(u"xinv"_qs, u"x1"_qs, 5).toJson(holder.GetAllocator())));

  // The first answer is lost, so the create goes again and meets the
  // document it made itself: done, not taken.
  fake.inject(Fault::slow, 1, "PATCH");
  // The retry is told that the id is taken, exactly as in the cases above; what tells them apart
  // is that the stored document equals the one being created.
  EXPECT_NO_THROW(await(service->create(invoice(u"inv2"_qs, u"c1"_qs, 3))));
  EXPECT_EQ(fake.plain(u"invoices"_qs, u"inv2"_qs),
            compact(invoice(u"inv2"_qs, u"c1"_qs, 3).toJson(holder.GetAllocator())));
}

TEST_F(FirestoreDatabase, TwoProgramsMakingTheSameIdBothKeepTheirRecords) {
  seedStranger();
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  ScriptedSignInService signIn;
  MemoryPreferences preferences;
  // Two stores over one service stand in for two running programs: each has its own invoices in
  // memory, and neither sees what the other adds.
  MockDbService first{signIn, *service, preferences};
  MockDbService second{signIn, *service, preferences};
  const LogCapture quiet;
  for (MockDbService* store : {&first, &second})
    store->setCurrentUserEmail(u"ann@example.com"_qs);
  await(first.addInvoice(invoice(u"inv1766000000000"_qs, u"c1"_qs, 1)));
  // The same id as the one just added by the first store. The create is refused and the store has
  // to go on under an id of its own choosing.
  await(second.addInvoice(invoice(u"inv1766000000000"_qs, u"c1"_qs, 2)));
  // An id another account took first is no dead end either.
  json::Document holder;
  fake.put(u"invoices"_qs, u"inv1766000000001"_qs,
           invoice(u"inv1766000000001"_qs, u"x1"_qs, 5).toJson(holder.GetAllocator()));
  await(second.addInvoice(invoice(u"inv1766000000001"_qs, u"c1"_qs, 3)));

  ASSERT_EQ(second.allInvoices().size(), 2);
  // The stranger's xinv and the record put under ...001, the first store's one invoice and the
  // second store's two.
  EXPECT_EQ(fake.count(u"invoices"_qs), 5);
  for (const Invoice& made : second.allInvoices()) {
    EXPECT_TRUE(made.id().startsWith(u"inv"_qs)) << made.id().toStdString();
    // The prefix covers both taken ids, ...000 and ...001, and also the numbers right after them,
    // so merely counting up by one would fail here.
    EXPECT_FALSE(made.id().startsWith(u"inv176600000000"_qs)) << made.id().toStdString();
    // What the store holds must equal what the server holds under the new id; an id changed on one
    // side only would show here.
    EXPECT_EQ(fake.plain(u"invoices"_qs, made.id()), compact(made.toJson(holder.GetAllocator())));
  }
  ASSERT_EQ(first.allInvoices().size(), 1);
  EXPECT_EQ(first.allInvoices()[0].id(), u"inv1766000000000"_qs);
  EXPECT_EQ(fake.plain(u"invoices"_qs, u"inv1766000000000"_qs),
            compact(first.allInvoices()[0].toJson(holder.GetAllocator())));
  // Each took the next number from the one counter.
  QStringList numbers;
  for (const MockDbService* store : {&first, &second}) {
    for (const Invoice& made : store->allInvoices())
      numbers.append(made.number().value_or(QString()));
  }
  // Sorted because the numbers are gathered store by store. The zero padding makes text order the
  // number order. There is no gap, so the second store's retries under a new id did not use up
  // further numbers.
  numbers.sort();
  EXPECT_EQ(numbers, (QStringList{u"INV-0001"_qs, u"INV-0002"_qs, u"INV-0003"_qs}));
}

TEST_F(FirestoreDatabase, InvoiceNumbersTakenTogetherDifferAndAnOvertakenTakeReadsAgain) {
  seedStranger();
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  // QCoro tasks start running when they are called, so all six takes are under way before the
  // first is awaited and they compete for the same counter.
  std::vector<QCoro::Task<std::int64_t>> pending;
  for (int i = 0; i < 6; ++i)
    pending.push_back(service->takeInvoiceNumber(u"c1"_qs));
  std::set<std::int64_t> taken;
  for (auto& t : pending)
    taken.insert(await(std::move(t)));
  // Being a set, it would hold fewer than six entries if a number had been given twice.
  EXPECT_EQ(taken, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6}));

  // The first write lands but its answer is lost: the write sent again
  // finds the counter moved on, so the take reads it again and goes past.
  // A number is skipped; none is given twice.
  fake.inject(Fault::slow, 1, ":commit");
  // The counter stood at 6. The lost write moved it to 7, and the take that read it again returns
  // 8.
  EXPECT_EQ(await(service->takeInvoiceNumber(u"c1"_qs)), 8);
  EXPECT_EQ(fake.plain(u"invoiceCounters"_qs, u"c1"_qs), R"({"companyId":"c1","lastNumber":8})");

  // Raising returns the counter as it stands afterwards. A value below it changes nothing, so 3
  // leaves it at 20.
  EXPECT_EQ(await(service->raiseInvoiceCounter(u"c1"_qs, 20)), 20);
  EXPECT_EQ(await(service->raiseInvoiceCounter(u"c1"_qs, 3)), 20);
  // The second argument is a floor for the last number used: the result is one more than the
  // larger of counter and floor. From 20 with floor 5 that gives 21, and from 21 with floor 30 it
  // gives 31.
  EXPECT_EQ(await(service->takeInvoiceNumber(u"c1"_qs, 5)), 21);
  EXPECT_EQ(await(service->takeInvoiceNumber(u"c1"_qs, 30)), 31);

  EXPECT_TRUE(isPermissionDenied(refusal([&] { await(service->takeInvoiceNumber(u"x1"_qs)); })));
  // A refused take must not leave a counter behind for the other account's company.
  EXPECT_EQ(fake.plain(u"invoiceCounters"_qs, u"x1"_qs), std::nullopt);
  // The counter goes with its company.
  await(service->deleteCompany(u"c1"_qs));
  EXPECT_EQ(fake.plain(u"invoiceCounters"_qs, u"c1"_qs), std::nullopt);
}

TEST_F(FirestoreDatabase, TheStoreKeepsWhatItHoldsWhenTheCloudFails) {
  ScriptedSignInService signIn;
  MemoryPreferences preferences;
  MockDbService store{signIn, *service, preferences};
  const LogCapture quiet;
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  // Saved through the service and not through the store, so no number is taken and the counter
  // does not exist yet. That is why the first number below is INV-0001.
  for (const char* id : {"inv1", "inv2", "inv3"})
    await(service->saveInvoice(invoice(QString::fromLatin1(id), u"c1"_qs, 10)));
  store.setCurrentUserEmail(u"ann@example.com"_qs);
  store.setCurrentStaff(Staff({.id = u"s1"_qs, .companyId = u"c1"_qs, .name = u"Ann"_qs, .role = u"owner"_qs}));
  await(store.loadCompanyData(u"c1"_qs));
  ASSERT_EQ(store.allInvoices().size(), 3);

  fake.inject(Fault::unavailable, 100, ":runQuery");
  // The store has loaded once, so a reload that cleared its lists before the answer came would
  // show up as an empty list here.
  const BackendError load = refusal([&] { await(store.loadCompanyData(u"c1"_qs)); });
  EXPECT_TRUE(load.text().startsWith(u"The cloud database is not available right now"_qs)) << load.text().toStdString();
  EXPECT_EQ(store.allInvoices().size(), 3);

  // Without its number there is no invoice to keep: the editor that asked
  // still holds what was typed.
  fake.clearFaults();
  fake.inject(Fault::hang, 100, "invoiceCounters");
  const Invoice added = invoice(u"inv4"_qs, u"c1"_qs, 40);
  const BackendError numbering = refusal([&] { await(store.addInvoice(added)); });
  // A server that hangs ends in the same code as one that says it is unavailable, so callers need
  // not tell the two apart.
  EXPECT_EQ(numbering.code(), backend::codes::kUnavailable);
  EXPECT_EQ(store.allInvoices().size(), 3);

  fake.clearFaults();
  // The number is taken by a commit of its own; the invoice goes in the one
  // after it, with its activity line.
  fake.inject(Fault::hang, 100, ":commit", 1);
  const BackendError save = refusal([&] { await(store.addInvoice(added)); });
  EXPECT_EQ(save.code(), backend::codes::kUnavailable);
  // Here the invoice does stay in memory, unlike after the failed numbering, since it already has
  // its number. The server still holds three, so the two differ until the next successful write.
  ASSERT_EQ(store.allInvoices().size(), 4);
  const Invoice kept = store.allInvoices().last();
  EXPECT_EQ(kept.id(), added.id());
  // The attempt that hung on the counter used up no number, so this one is still the first.
  EXPECT_EQ(kept.number(), u"INV-0001"_qs);
  EXPECT_EQ(fake.count(u"invoices"_qs), 3);

  fake.clearFaults();
  // The invoice passed in has no number, yet the store ends up with the one it kept: the update
  // fills it in from the held record. It also has to write a document that the server has never
  // stored, as the earlier commit did not arrive.
  EXPECT_EQ(await(store.updateInvoice(added)), std::nullopt);
  EXPECT_EQ(fake.count(u"invoices"_qs), 4);
  EXPECT_EQ(store.allInvoices().last(), kept);
}

TEST_F(FirestoreDatabase, AChangeAndItsActivityLineGoInOneCommitWithTheServersTime) {
  await(service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  const ActivityLine line({.id = u"act1-0"_qs,
                           .companyId = u"c1"_qs,
                           .when = u"2026-12-18T07:00:00.000Z"_qs,
                           .action = activity_actions::kCreated,
                           .kind = u"invoices"_qs,
                           .recordId = u"inv1"_qs,
                           .summary = u"Invoice inv1 for Bo, $10.00, created"_qs});
  await(service->createWithLine(invoice(u"inv1"_qs, u"c1"_qs, 10), line));
  EXPECT_EQ(fake.count(u"invoices"_qs), 1);
  const backend::Documents stored = await(db->get(u"activity"_qs, u"act1-0"_qs));
  ASSERT_EQ(stored.size(), 1);
  // The time is the fake server's and differs from the line's own "when" of December 2026, so it
  // cannot have been copied from the client. It reads back in the padded nine-digit form.
  EXPECT_EQ(ActivityLine::fromJson(stored.data(0)).serverTime(), u"2026-01-01T00:00:00.000001000Z"_qs);

  // The record's id taken: the commit is refused whole, the new line with it.
  ActivityLine::Fields again = line.fields();
  // A new id for the line, so the only clash in this commit is the invoice's and the line would
  // have been accepted by itself.
  again.id = u"act1-1"_qs;
  const BackendError taken =
      refusal([&] { await(service->createWithLine(invoice(u"inv1"_qs, u"c1"_qs, 20), ActivityLine(again))); });
  EXPECT_TRUE(backend::isAlreadyExists(taken)) << taken.text().toStdString();
  EXPECT_EQ(fake.count(u"activity"_qs), 1);

  // A line is never replaced, nor deleted while its company stands.
  backend::WriteBatch replace;
  replace.set(u"activity"_qs, u"act1-0"_qs, R"({"companyId":"c1","summary":"other"})");
  // A plain set replaces an existing invoice or company, but for an activity line the rules refuse
  // it even to the owner.
  EXPECT_EQ(refusal([&] { await(db->commitWrites(replace)); }).code(), backend::codes::kPermissionDenied);
  backend::DeleteBatch alone;
  alone.remove(u"activity"_qs, u"act1-0"_qs);
  EXPECT_EQ(refusal([&] { await(db->commit(alone)); }).code(), backend::codes::kPermissionDenied);
  // The same line that could not be deleted alone goes when its company is deleted, so no history
  // is left without an owner.
  await(service->deleteCompany(u"c1"_qs));
  EXPECT_EQ(fake.count(u"activity"_qs), 0);
}

}  // namespace
}  // namespace venquil::test
