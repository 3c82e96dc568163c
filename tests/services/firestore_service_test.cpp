/*
 * Tests a FirestoreService from two sides. With a recording database, the tests compare the exact
 * text and order of the calls that the service sends, and they can plant a failure or a damaged
 * document. With an embedded backend, they save records, read them back and compare whole objects.
 * Small builder functions give both sides the same sample company, invoice and journal entry.
 * Where only later calls matter, a recording test saves its records first and then clears the call
 * list, which leaves the stored data in place.
 */
#include "services/firestore_service.h"
#include "support/embedded_fixture.h"
#include "support/print.h"
#include "support/recording_document_database.h"

#include <rapidjson/document.h>

namespace venquil::test {
namespace {

using backend::BackendError;

// Name and address are the same for every company built here, so two companies differ only by id,
// owner uid and logo. The fixed address is what the lookup by email finds. Without a logo argument
// the field is nullopt, not an empty string.
Company company(const QString& id, const QString& uid, std::optional<QString> logo = std::nullopt) {
  return Company(
      {.id = id, .name = u"Acme"_qs, .ownerEmail = u"ann@example.com"_qs, .logoPath = logo, .ownerUid = uid});
}

// The amount is the caller's and is not worked out from the item. The item comes to 2 × 10.5 = 21,
// yet tests also pass 1 or a loop index, so nothing here may rely on the two agreeing.
Invoice invoice(const QString& id, const QString& companyId, double amount) {
  return Invoice({.id = id,
                  .companyId = companyId,
                  .customerName = u"Bo"_qs,
                  .amount = amount,
                  .date = u"2025-03-05T10:00:00.000"_qs,
                  .description = u"Work"_qs,
                  .items = {InvoiceItem({.name = u"Hour"_qs, .qty = 2.0, .rate = 10.5})}});
}

// The two lines balance: 12345 cents debit on a1 and 12345 cents credit on a2. The side a line
// does not use is left at its default. Unlike the invoice, whose date is text, the entry takes a
// DateTime.
JournalEntry entry(const QString& id, const QString& companyId) {
  return JournalEntry({.id = id,
                       .companyId = companyId,
                       .date = DateTime::local(2025, 3, 5, 10),
                       .description = u"Sale"_qs,
                       .lines = {JournalLine({.accountId = u"a1"_qs, .debitCents = 12345}),
                                 JournalLine({.accountId = u"a2"_qs, .creditCents = 12345})}});
}

class FirestoreCalls : public ::testing::Test {
 protected:
  void SetUp() override { ensureApplication(); }
  // Declared before the service because members are built in declaration order and the service is
  // constructed from it. Each test gets a new pair, so calls and data start empty.
  RecordingDocumentDatabase db;
  FirestoreService service{db};
};

TEST_F(FirestoreCalls, StaffForNoCompaniesSendsNothingAndAllIdsGoInOneQuery) {
  // An empty id list has to be answered without a query, so both the result and the call list stay
  // empty.
  EXPECT_TRUE(await(service.getStaffForCompanies({})).isEmpty());
  EXPECT_TRUE(db.calls.isEmpty());
  await(service.getStaffForCompanies({u"c1"_qs, u"c2"_qs, u"c3"_qs}));
  EXPECT_EQ(db.calls, QStringList{u"query staff companyId in [c1,c2,c3]"_qs});
}

TEST_F(FirestoreCalls, CompaniesByAccountIdNeverFallBackToTheAddress) {
  // The stored company has Ann's address but the owner uid "other". A lookup with uid-1 must
  // therefore find nothing, although the address alone would match.
  await(service.saveCompany(company(u"c1"_qs, u"other"_qs)));
  db.calls.clear();
  EXPECT_TRUE(await(service.getCompaniesForUser(u"ann@example.com"_qs, u"uid-1"_qs)).isEmpty());
  EXPECT_EQ(await(service.getCompaniesForUser(u"ann@example.com"_qs, std::nullopt)).size(), 1);
  // Exactly two queries are expected, one for each lookup. If the first lookup tried the address
  // after its empty result, a third query would show up here.
  EXPECT_EQ(db.calls, (QStringList{u"query companies ownerUid == uid-1"_qs,
                                   u"query companies ownerEmail == ann@example.com"_qs}));
}

TEST_F(FirestoreCalls, DeleteCompanyQueriesEveryRecordCollectionInOrderThenCommitsOneBatch) {
  await(service.saveStaff(Staff({.id = u"s1"_qs, .companyId = u"c1"_qs, .name = u"Ann"_qs})));
  await(service.saveInvoice(invoice(u"inv1"_qs, u"c1"_qs, 21)));
  await(service.saveInvoice(invoice(u"inv2"_qs, u"c2"_qs, 21)));
  db.calls.clear();
  await(service.deleteCompany(u"c1"_qs));
  // The list is compared as a whole, so order counts. The six collections without a match still
  // cost a query each but add nothing to the commit. The commit names the company first, then the
  // records found, then invoiceCounters/c1, which is deleted by id without a query of its own.
  EXPECT_EQ(db.calls, (QStringList{
                          u"query staff companyId == c1"_qs,
                          u"query invoices companyId == c1"_qs,
                          u"query clients companyId == c1"_qs,
                          u"query catalogItems companyId == c1"_qs,
                          u"query accounts companyId == c1"_qs,
                          u"query journalEntries companyId == c1"_qs,
                          u"query payments companyId == c1"_qs,
                          u"query activity companyId == c1"_qs,
                          u"commit companies/c1 staff/s1 invoices/inv1 invoiceCounters/c1"_qs,
                      }));
  // An invoice of another company must survive, which shows that the records to delete are picked
  // by company id.
  EXPECT_TRUE(db.data.value(u"invoices"_qs).contains(u"inv2"_qs));
}

TEST_F(FirestoreCalls, AFailedQueryDeletesNothing) {
  await(service.saveInvoice(invoice(u"inv1"_qs, u"c1"_qs, 21)));
  // Clients are the third collection queried, so inv1 has already been found when the failure
  // comes. That makes the test show that nothing is removed until every query has succeeded.
  db.failOn = u"query clients"_qs;
  const auto e = refusal([&] { await(service.deleteCompany(u"c1"_qs)); });
  EXPECT_EQ(e.text(), u"The database is unreachable."_qs);  // passed on unchanged
  EXPECT_FALSE(db.calls.last().startsWith(u"commit"));
  EXPECT_TRUE(db.data.value(u"invoices"_qs).contains(u"inv1"_qs));
}

TEST_F(FirestoreCalls, ADocumentThatDoesNotReadFailsTheWholeCall) {
  // A few documents are read where the answer arrives, many on a worker.
  for (const int count : {2, 600}) {
    SCOPED_TRACE(count);
    db.data.clear();
    QList<Invoice> saved;
    for (int i = 0; i < count; ++i) {
      // The number is padded to four digits, as in inv0007, so that the text order of the ids is
      // also the order of saving. The list comparison below depends on order.
      saved.append(invoice(QStringLiteral("inv%1").arg(i, 4, 10, QLatin1Char('0')), u"c1"_qs, i));
      await(service.saveInvoice(saved.last()));
    }
    EXPECT_EQ(await(service.getInvoicesForCompany(u"c1"_qs)), saved);
    const QString damaged = saved[count / 2].id();
    // The text is written straight into the stored data, past the service, which would only write
    // complete invoices. With 2 documents the damaged one is inv0001, with 600 it is inv0300. The
    // body says "x" as its id, so the error text below can only have the right name from the
    // document's key.
    db.data[u"invoices"_qs][damaged] = R"({"id":"x","companyId":"c1"})";  // no amount, date, ...
    const auto e = refusal([&] { await(service.getInvoicesForCompany(u"c1"_qs)); });
    // One unreadable document fails the whole call with a data loss code; the readable ones are
    // not returned as a shorter list. Only the start of the message is compared, since the rest
    // gives the reader's own reason.
    EXPECT_EQ(e.code(), backend::codes::kDataLoss);
    EXPECT_TRUE(
        e.text().startsWith(QStringLiteral("The stored invoices document \"%1\" could not be read: ").arg(damaged)))
        << e.text().toStdString();
  }
}

TEST_F(FirestoreCalls, EachKindGoesToItsOwnCollection) {
  await(service.saveCompany(company(u"c1"_qs, u"u"_qs)));
  await(service.saveStaff(Staff({.id = u"s1"_qs, .companyId = u"c1"_qs})));
  await(service.saveInvoice(invoice(u"inv1"_qs, u"c1"_qs, 1)));
  await(service.saveClient(Client({.id = u"k1"_qs, .companyId = u"c1"_qs})));
  await(service.saveCatalogItem(CatalogItem({.id = u"i1"_qs, .companyId = u"c1"_qs})));
  await(service.saveAccount(Account({.id = u"a1"_qs, .companyId = u"c1"_qs})));
  await(service.saveJournalEntry(entry(u"j1"_qs, u"c1"_qs)));
  await(service.deleteStaff(u"s1"_qs));
  await(service.deleteInvoice(u"inv1"_qs));
  await(service.deleteClient(u"k1"_qs));
  await(service.deleteCatalogItem(u"i1"_qs));
  await(service.deleteAccount(u"a1"_qs));
  await(service.deleteJournalEntry(u"j1"_qs));
  // Comparing the full list also shows that every save is a single set and every delete a single
  // remove, with no read before either. A save takes the document id from the record itself.
  EXPECT_EQ(db.calls,
            (QStringList{u"set companies/c1"_qs, u"set staff/s1"_qs, u"set invoices/inv1"_qs, u"set clients/k1"_qs,
                         u"set catalogItems/i1"_qs, u"set accounts/a1"_qs, u"set journalEntries/j1"_qs,
                         u"remove staff/s1"_qs, u"remove invoices/inv1"_qs, u"remove clients/k1"_qs,
                         u"remove catalogItems/i1"_qs, u"remove accounts/a1"_qs, u"remove journalEntries/j1"_qs}));
}

// The same service over the embedded engine, as the default build runs it.
class FirestoreOnEmbedded : public EmbeddedFixture {
 protected:
  // The order matters: the base fixture is set up first, then the backend is opened, then the
  // account is created whose uid owns the companies, and last the service is built on the
  // backend's documents.
  void SetUp() override {
    EmbeddedFixture::SetUp();
    backend_ = open();
    uid_ = await(backend_->signIn().createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs)).uid();
    service_ = std::make_unique<FirestoreService>(backend_->documents());
  }
  std::unique_ptr<backend::embedded::EmbeddedBackend> backend_;
  // Declared after the backend, so it is destroyed before the backend whose documents it was built
  // on.
  std::unique_ptr<FirestoreService> service_;
  QString uid_;
};

TEST_F(FirestoreOnEmbedded, RecordsComeBackEqualAndALogoRemovedIsGone) {
  await(service_->saveCompany(company(u"c1"_qs, uid_, u"base64:AAAA"_qs)));
  // The same id is saved again without a logo, so this save has to replace the first one.
  await(service_->saveCompany(company(u"c1"_qs, uid_)));
  const QList<Company> companies = await(service_->getCompaniesForUser(u"ann@example.com"_qs, uid_));
  ASSERT_EQ(companies.size(), 1);
  EXPECT_EQ(companies[0], company(u"c1"_qs, uid_));
  const backend::Documents raw = await(backend_->documents().get(u"companies"_qs, u"c1"_qs));
  // The raw document is checked as well as the object. A save that merely left out a missing logo
  // and merged the rest would keep the old "base64:AAAA".
  EXPECT_TRUE(raw.data(0)["logoPath"].IsNull());

  await(service_->saveInvoice(invoice(u"inv1"_qs, u"c1"_qs, 21.0)));
  await(service_->saveJournalEntry(entry(u"j1"_qs, u"c1"_qs)));
  EXPECT_EQ(await(service_->getInvoicesForCompany(u"c1"_qs)), QList<Invoice>{invoice(u"inv1"_qs, u"c1"_qs, 21.0)});
  EXPECT_EQ(await(service_->getJournalEntriesForCompany(u"c1"_qs)), QList<JournalEntry>{entry(u"j1"_qs, u"c1"_qs)});
}

TEST_F(FirestoreOnEmbedded, DeletingACompanyTakesAllItsRecordsAndNothingElse) {
  await(service_->saveCompany(company(u"c1"_qs, uid_)));
  await(service_->saveCompany(company(u"c2"_qs, uid_)));
  await(service_->saveStaff(Staff({.id = u"s1"_qs, .companyId = u"c1"_qs})));
  await(service_->saveStaff(Staff({.id = u"s2"_qs, .companyId = u"c2"_qs})));
  await(service_->saveInvoice(invoice(u"inv1"_qs, u"c1"_qs, 1)));
  await(service_->saveClient(Client({.id = u"k1"_qs, .companyId = u"c1"_qs})));
  await(service_->saveCatalogItem(CatalogItem({.id = u"i1"_qs, .companyId = u"c1"_qs})));
  await(service_->saveAccount(Account({.id = u"a1"_qs, .companyId = u"c1"_qs})));
  await(service_->saveJournalEntry(entry(u"j1"_qs, u"c1"_qs)));

  await(service_->deleteCompany(u"c1"_qs));
  // The address is empty here; the uid alone decides which companies are found.
  const QList<Company> left = await(service_->getCompaniesForUser({}, uid_));
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].id(), u"c2"_qs);
  EXPECT_EQ(await(service_->getStaffForCompany(u"c2"_qs)).size(), 1);
  // A company made again under the same id finds none of the old records.
  await(service_->saveCompany(company(u"c1"_qs, uid_)));
  // Records are found by company id alone, so a leftover of the first c1 would turn up under the
  // new one. Each kind saved above is checked.
  EXPECT_TRUE(await(service_->getStaffForCompany(u"c1"_qs)).isEmpty());
  EXPECT_TRUE(await(service_->getInvoicesForCompany(u"c1"_qs)).isEmpty());
  EXPECT_TRUE(await(service_->getClientsForCompany(u"c1"_qs)).isEmpty());
  EXPECT_TRUE(await(service_->getCatalogItemsForCompany(u"c1"_qs)).isEmpty());
  EXPECT_TRUE(await(service_->getAccountsForCompany(u"c1"_qs)).isEmpty());
  EXPECT_TRUE(await(service_->getJournalEntriesForCompany(u"c1"_qs)).isEmpty());
  await(service_->deleteCompany(u"c1"_qs));
  await(service_->deleteCompany(u"c2"_qs));
  EXPECT_TRUE(await(service_->getCompaniesForUser({}, uid_)).isEmpty());
}

}  // namespace
}  // namespace venquil::test
