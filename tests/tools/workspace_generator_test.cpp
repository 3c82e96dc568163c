/*
 * Generates workspaces and checks them from three sides: the backup text repeats for a seed, a
 * full-size backup reads back as equal records with sums that agree, and a small workspace written
 * to a data file is found again by queries. Each test generates what it needs, so none depends on
 * another. The data file test has to sign up its account first, since the new uid goes into the
 * workspace before any document is written.
 */
#include "workspace_generator.h"

#include "core/pin_hash.h"
#include "support/embedded_fixture.h"
#include "support/print.h"

#include <rapidjson/document.h>
#include <QSet>
#include <cmath>

namespace venquil::test {
namespace {

using workspace::Sizes;

const workspace::Owner kGuest{.email = QStringLiteral("guest@venquil.local"), .uid = std::nullopt};
const Sizes kSmall{.invoices = 50, .clients = 10, .items = 10, .accounts = 8, .journalEntries = 200, .staff = 3};

// Each side is generated afresh, so a value drawn from outside the seed, such as the clock, would
// break the equality.
TEST(WorkspaceGenerator, TheSameSeedGivesTheSameCompanyAndAnotherSeedAnother) {
  const std::string a = workspace::guestBackupJson(workspace::generate(11, kSmall, kGuest));
  EXPECT_EQ(a, workspace::guestBackupJson(workspace::generate(11, kSmall, kGuest)));
  EXPECT_NE(a, workspace::guestBackupJson(workspace::generate(12, kSmall, kGuest)));
}

// Compares by position, so the backup has to keep the order of the lists. The sizes are checked
// first because the loop uses the array's index on `records`. A failed ASSERT leaves only this
// helper: the caller goes on, and its id total then falls short as well.
template <typename T>
void expectReadsBack(const json::Value& array, const QList<T>& records, QSet<QString>& ids) {
  ASSERT_TRUE(array.IsArray());
  ASSERT_EQ(array.Size(), static_cast<rapidjson::SizeType>(records.size()));
  for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
    ASSERT_EQ(T::fromJson(array[i]), records[static_cast<qsizetype>(i)]) << json::toCompact(array[i]);
    ids.insert(records[static_cast<qsizetype>(i)].id());
  }
}

// The full size: a guest backup the store can load, with sound books.
TEST(WorkspaceGenerator, TheLargeCompanyIsAGuestBackupOfSoundRecordsThatReadBack) {
  const workspace::Workspace w = workspace::generate(1, Sizes{}, kGuest);
  const json::Document backup = json::parse(workspace::guestBackupJson(w));
  const char* keys[] = {"companies", "staff", "invoices", "clients", "catalogItems", "accounts", "journalEntries"};
  // Checked before the loop, which indexes seven members without a bound of its own. The loop
  // compares by position, so the order of the keys counts too.
  ASSERT_EQ(backup.MemberCount(), 7U);
  for (rapidjson::SizeType i = 0; i < 7; ++i)
    EXPECT_STREQ(backup.MemberBegin()[i].name.GetString(), keys[i]);

  // One set takes the ids of all seven collections, so an id used twice, even in two different
  // collections, leaves it below the expected 112,206.
  QSet<QString> ids;
  const QList<Company> companies{w.company};
  expectReadsBack(backup["companies"], companies, ids);
  expectReadsBack(backup["staff"], w.staff, ids);
  expectReadsBack(backup["invoices"], w.invoices, ids);
  expectReadsBack(backup["clients"], w.clients, ids);
  expectReadsBack(backup["catalogItems"], w.items, ids);
  expectReadsBack(backup["accounts"], w.accounts, ids);
  expectReadsBack(backup["journalEntries"], w.journalEntries, ids);
  EXPECT_EQ(ids.size(), 1 + 5 + 10'000 + 1'000 + 1'000 + 200 + 100'000) << "ids repeat";

  EXPECT_EQ(w.staff[0].role(), QStringLiteral("owner"));
  EXPECT_TRUE(pinMatches(w.staff[0].pin(), QStringLiteral("1000")));
  for (const Invoice& invoice : w.invoices) {
    ASSERT_EQ(invoice.companyId(), w.company.id());
    ASSERT_GE(invoice.items().size(), 1);
    ASSERT_LE(invoice.items().size(), 8);
    // An amount rounded to the cent lies at most 0.005 from this unrounded sum; 0.006 leaves room
    // for floating-point error. Three at 19.99 with 5% tax give 62.9685, so 62.97 passes, being
    // 0.0015 away.
    double total = 0;
    for (const InvoiceItem& line : invoice.items())
      total += line.qty() * line.rate() * (1 + line.taxRate() / 100);
    ASSERT_NEAR(invoice.amount(), total, 0.006) << invoice.id().toStdString();
  }
  for (const JournalEntry& entry : w.journalEntries) {
    ASSERT_GE(entry.lines().size(), 2);
    ASSERT_LE(entry.lines().size(), 4);
    ASSERT_TRUE(entry.isBalanced()) << entry.id().toStdString();
  }
}

// Into a data file as its owner: the access rules take every record.
class WorkspaceIntoDataFile : public EmbeddedFixture {};

TEST_F(WorkspaceIntoDataFile, EveryRecordIsWrittenAsTheOwnersCompany) {
  const auto backend = open();
  const QString uid = await(backend->signIn().createUserWithEmailAndPassword(QStringLiteral("ow@example.com"),
                                                                             QStringLiteral("secret1")))
                          .uid();
  const workspace::Workspace w =
      workspace::generate(5, kSmall, {.email = QStringLiteral("ow@example.com"), .uid = uid});
  await(workspace::writeDocuments(backend->documents(), w));
  // Counts through the companyId field, so a record written without this company's id is missed
  // and the total comes out short.
  const auto count = [&](const char* collection) {
    return await(backend->documents().query(QString::fromLatin1(collection),
                                            backend::FieldFilter::equals(QStringLiteral("companyId"), w.company.id())))
        .size();
  };
  EXPECT_EQ(count("staff"), kSmall.staff);
  EXPECT_EQ(count("invoices"), kSmall.invoices);
  EXPECT_EQ(count("clients"), kSmall.clients);
  EXPECT_EQ(count("catalogItems"), kSmall.items);
  EXPECT_EQ(count("accounts"), kSmall.accounts);
  EXPECT_EQ(count("journalEntries"), kSmall.journalEntries);
  const backend::Documents company = await(backend->documents().get(QStringLiteral("companies"), w.company.id()));
  ASSERT_EQ(company.size(), 1);
  EXPECT_EQ(Company::fromJson(company.data(0)), w.company);
}

}  // namespace
}  // namespace venquil::test
