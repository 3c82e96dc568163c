#include "cloud_move.h"
#include "backend/firebase/firestore_database.h"
#include "services/firestore_service.h"
#include "support/async.h"
#include "support/embedded_fixture.h"
#include "support/fake_firestore.h"
#include "support/print.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <QNetworkAccessManager>

namespace venquil::test {
namespace {

using backend::firebase::FirestoreDocumentDatabase;
using backend::firebase::FirestoreOptions;

// An account with two companies in a data file, and an empty cloud account.
class MoveToCloud : public EmbeddedFixture {
 protected:
  void SetUp() override {
    EmbeddedFixture::SetUp();
    local = open();
    from = await(local->signIn().createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs)).uid();
    FirestoreService records(local->documents());
    for (const QString& c : {u"c1"_qs, u"c2"_qs}) {
      await(records.saveCompany(
          Company({.id = c, .name = u"Acme "_qs + c, .ownerEmail = u"ann@example.com"_qs, .ownerUid = from})));
      await(records.saveStaff(Staff({.id = u"s-"_qs + c, .companyId = c, .name = u"Ann"_qs, .role = u"owner"_qs})));
      for (int i = 0; i < 25; ++i) {
        await(records.saveJournalEntry(
            JournalEntry({.id = u"j%1-"_qs.arg(i) + c,
                          .companyId = c,
                          .date = DateTime::local(2025, 3, 5, 10),
                          .lines = {JournalLine({.accountId = u"a1"_qs, .debitCents = 100 + i}),
                                    JournalLine({.accountId = u"a2"_qs, .creditCents = 100 + i})}})));
      }
    }
    // c1 has numbered invoices up to 17 (some since deleted); c2 none.
    await(local->documents().raiseCounter(u"invoiceCounters"_qs, u"c1"_qs, u"c1"_qs, 17, 0));
    tokens.uid = u"cloud-uid"_qs;
    tokens.email = u"Ann@Example.com"_qs;
    FirestoreOptions options{.projectId = u"demo-test"_qs, .origin = fake.origin()};
    cloud = std::make_unique<FirestoreDocumentDatabase>(network, tokens, options);
  }

  QList<cloud_move::CompanyCopied> move() {
    return await(cloud_move::moveAccount(
        local->documents(), {from, u"ann@example.com"_qs}, *cloud, {tokens.uid, tokens.email},
        [this](const QString& l) { lines << l; }, 10));
  }

  std::unique_ptr<backend::embedded::EmbeddedBackend> local;
  QString from;
  FakeFirestore fake;
  FakeIdTokens tokens;
  QNetworkAccessManager network;
  std::unique_ptr<FirestoreDocumentDatabase> cloud;
  QStringList lines;
};

TEST_F(MoveToCloud, EveryCompanyAndRecordIsCopiedInBatchesUnderTheCloudAccount) {
  const QList<cloud_move::CompanyCopied> copied = move();
  ASSERT_EQ(copied.size(), 2);
  EXPECT_EQ(fake.count(u"companies"_qs), 2);
  EXPECT_EQ(fake.count(u"staff"_qs), 2);
  EXPECT_EQ(fake.count(u"journalEntries"_qs), 50);
  // 26 records a company in batches of 10: three commits each; and one
  // for c1's counter.
  EXPECT_EQ(fake.countOf(":commit"), 7);
  // Read back as the cloud account sees them: its own, cents still whole.
  FirestoreService records(*cloud);
  const QList<Company> companies = await(records.getCompaniesForUser({}, u"cloud-uid"_qs));
  ASSERT_EQ(companies.size(), 2);
  EXPECT_EQ(companies[0].ownerEmail(), u"ann@example.com"_qs);
  const QList<JournalEntry> entries = await(records.getJournalEntriesForCompany(u"c1"_qs));
  ASSERT_EQ(entries.size(), 25);
  EXPECT_EQ(entries[0].lines()[0].debitCents(), 100);
  EXPECT_EQ(lines.first(), u"2 companies to copy."_qs);
  EXPECT_EQ(lines.last(),
            u"Copied \"Acme c2\" (c2): 1 staff, 0 invoices, 0 clients, 0 catalogItems, 0 accounts, "
            "25 journalEntries, 0 payments."_qs);
  // The counter came along, so the cloud's next number is 18.
  EXPECT_EQ(fake.plain(u"invoiceCounters"_qs, u"c1"_qs), R"({"companyId":"c1","lastNumber":17})");
  EXPECT_EQ(fake.count(u"invoiceCounters"_qs), 1);
  // Run again (say after a stop): the same documents, replaced; the counter,
  // moved on in the cloud meanwhile, is not set back.
  EXPECT_EQ(await(records.takeInvoiceNumber(u"c1"_qs)), 18);
  move();
  EXPECT_EQ(fake.count(u"journalEntries"_qs), 50);
  EXPECT_EQ(fake.plain(u"invoiceCounters"_qs, u"c1"_qs), R"({"companyId":"c1","lastNumber":18})");
}

TEST_F(MoveToCloud, AnIdAnotherCloudAccountHoldsStopsTheMoveWithPermissionDenied) {
  json::Document holder;
  fake.put(
      u"companies"_qs, u"c2"_qs,
      Company({.id = u"c2"_qs, .name = u"Theirs"_qs, .ownerUid = u"someone-else"_qs}).toJson(holder.GetAllocator()));
  const backend::BackendError e = refusal([&] { move(); });
  EXPECT_TRUE(isPermissionDenied(e)) << e.text().toStdString();
  // The first company went in whole; the refused one took nothing of theirs.
  EXPECT_EQ(fake.count(u"journalEntries"_qs), 25);
  EXPECT_NE(fake.plain(u"companies"_qs, u"c2"_qs).value_or("").find("someone-else"), std::string::npos);
}

}  // namespace
}  // namespace venquil::test
