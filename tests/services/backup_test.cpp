// The backup file: its text, the restore of either form into the store, the
// file written and read.
#include "core/log.h"
#include "services/backup_service.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>

#include "backend/backend_error.h"
#include "core/pin_hash.h"
#include "models/fixtures.h"
#include "models/invoice_number.h"
#include "services/backup_document.h"
#include "services/guest_backup.h"
#include "services/mock_db_service.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"
#include "support/test_clock.h"

namespace venquil::test {
namespace {

const QString kAnn = QStringLiteral("ann@example.com");

// Answers the save dialog with a path chosen by the test, or cancels.
class AnsweringDialogs : public FileDialogs {
 public:
  // Left empty, the dialog behaves as if the user had cancelled. A test that wants a file must
  // therefore set a path before it saves or exports.
  std::optional<QString> answer;
  QStringList asked;  // title | proposed name | filter

  // Tests that import a file hand its path to backup::readFile themselves, so this dialog has no
  // path to offer.
  QCoro::Task<std::optional<QString>> openFile(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QString filter) override {
    // The request is noted before the answer is looked at, so a cancelled dialog still shows up in
    // asked.
    asked << title + u'|' + proposedName + u'|' + filter;
    const std::optional<QString> chosen = answer;
    co_return chosen;
  }
};

// Gives the permission bits alone: the mask drops the file type and the setuid, setgid and sticky
// bits. A path that cannot be examined gives -1, which matches no real mode, so a comparison with
// 0600 also fails for a missing file.
int modeOf(const QString& path) {
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// A workspace with every kind, from the records' fixtures, and more of
// some kinds so that lists of several records are covered.
WorkspaceLists sampleLists(int invoices = 2) {
  WorkspaceLists lists;
  lists.of<Company>() = {sampleCompany()};
  lists.of<Staff>() = {sampleStaff()};
  for (int i = 0; i < invoices; ++i) {
    Invoice::Fields f = sampleInvoice().fields();
    // The number is padded to four digits, so sampleLists(1200) runs from inv0000 to inv1199 and
    // the ids sort as text in the order they were made. Batches are recognised by the first id in
    // them, such as inv0500. The other fields are the same in each invoice.
    f.id = QStringLiteral("inv%1").arg(i, 4, 10, QLatin1Char('0'));
    lists.of<Invoice>().append(Invoice(f));
  }
  lists.of<Client>() = {sampleClient()};
  lists.of<CatalogItem>() = {sampleCatalogItem()};
  lists.of<Account>() = {sampleAccount()};
  lists.of<JournalEntry>() = {sampleJournalEntry()};
  Payment::Fields paid = samplePayment().fields();
  // The payment is tied to the first generated invoice, so it has its invoice in the same lists as
  // long as at least one is asked for.
  paid.invoiceId = QStringLiteral("inv0000");
  lists.of<Payment>() = {Payment(paid)};
  return lists;
}

// Wraps a decision that is already made in the task a RestoreQuestion must return, so a plain
// lambda can serve as the question.
QCoro::Task<bool> answered(bool yes) { co_return yes; }

// The timestamp is fixed, so two texts made from equal lists are equal, and a summary's madeAt can
// be compared with a literal.
QString driveText(const WorkspaceLists& lists) {
  return QString::fromStdString(backup::encodeDriveForm(lists, QStringLiteral("2025-03-05T10:00:00.000")));
}

// Wires a real store and backup service to an in-memory database, preferences and dialogs. Tests
// fill the workspace through restore(), then look at three places: the store's lists, the calls
// and data recorded by the database, and the preferences.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    // Both folders lie inside the temporary directory, so the copies a restore leaves behind go
    // away with the fixture and no test sees those of another.
    store.setDamagedBackupFolder(folder.filePath(QStringLiteral("damaged")));
    store.setSafetyCopyFolder(folder.filePath(QStringLiteral("safety")));
  }

  // Both halves are needed: the sign-in service supplies the uid that ends up as ownerUid, and the
  // store must be told whose workspace it holds.
  void signInAnn() {
    signIn.setUser(backend::User(QStringLiteral("uid-ann"), QStringLiteral("Ann@Example.com")));
    store.setCurrentUserEmail(kAnn);
  }

  // Takes a snapshot of the eight kinds, so that one comparison covers the whole workspace. A new
  // record kind has to be added here as well, or the comparisons will pass over it.
  [[nodiscard]] WorkspaceLists lists() const {
    WorkspaceLists l;
    l.of<Company>() = store.allCompanies();
    l.of<Staff>() = store.allStaff();
    l.of<Invoice>() = store.allInvoices();
    l.of<Client>() = store.allClients();
    l.of<CatalogItem>() = store.allCatalogItems();
    l.of<Account>() = store.allAccounts();
    l.of<JournalEntry>() = store.allJournalEntries();
    l.of<Payment>() = store.allPayments();
    return l;
  }

  // What a restore on Ann's account turns the sample into: her companies.
  static WorkspaceLists adoptedByAnn(WorkspaceLists l) {
    for (Company& c : l.of<Company>()) {
      Company::Fields f = c.fields();
      f.ownerEmail = kAnn;
      f.ownerUid = QStringLiteral("uid-ann");
      // Company is rebuilt from its changed fields and assigned back through the reference, which
      // replaces the element in the list. The argument is a copy, so the caller's lists stay as
      // they were.
      c = Company(f);
    }
    return l;
  }

  // This overload asks no question: std::nullopt means the restore went through, and otherwise the
  // text is the message for the user. The overload that takes a RestoreQuestion returns a
  // RestoreOutcome instead.
  std::optional<QString> restore(const QString& text) { return await(store.restoreFromBackup(text.toUtf8())); }
  // As the settings page imports a file the user picked.
  std::optional<QString> importFile(const QString& path) {
    return await(store.restoreFromBackup(await(backup::readFile(path))));
  }

  // The order of these members matters. C++ builds them from top to bottom and destroys them in
  // reverse, and the later ones are built from the earlier: cloud from database, store from
  // signIn, cloud and preferences, backups from store and saver.
  QTemporaryDir folder;
  ScriptedSignInService signIn;
  RecordingDocumentDatabase database;
  FirestoreService cloud{database};
  MemoryPreferences preferences;
  MockDbService store{signIn, cloud, preferences};
  AnsweringDialogs dialogs;
  FileSaver saver{dialogs};
  BackupService backups{store, saver};
  LogCapture log;
};

// ---- the file form ----

TEST_F(BackupTest, TheExportedTextOfASmallWorkspace) {
  // This one instant shows up three times below: in the company's id "c1741186800000", in the
  // proposed file name, and as the local time in "exportedAt". The clock must be in place before
  // the company is created.
  const TestClock clock(1741186800000);  // 2025-03-05 10:00 in New York
  store.setCurrentUserEmail(kGuestEmail.toString());
  const Company made = await(store.createCompany(QStringLiteral("Acme"), kGuestEmail.toString()));
  EXPECT_EQ(await(store.addClient(
                Client({.id = QStringLiteral("k1"), .companyId = made.id(), .businessName = QStringLiteral("Bo")}))),
            std::nullopt);
  dialogs.answer = folder.filePath(QStringLiteral("out.json"));

  await(backups.downloadBackup());

  ASSERT_EQ(dialogs.asked,
            QStringList{QStringLiteral(
                "Select where to save the backup:|venquil_backup_1741186800000.json|JSON files (*.json)")});
  QFile file(*dialogs.answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The comparison is byte for byte, so it also fixes the layout: two-space indents, absent
  // optional fields written as null rather than left out, empty lists as [] on one line, and no
  // newline after the last brace.
  const QByteArray expected = R"({
  "version": "1.0",
  "exportedAt": "2025-03-05T10:00:00.000",
  "companies": [
    {
      "id": "c1741186800000",
      "name": "Acme",
      "ownerEmail": "guest@venquil.local",
      "logoPath": null,
      "address": null,
      "phone": null,
      "currency": "USD",
      "currencySymbol": "$",
      "customTerms": null,
      "taxId": null,
      "ownerUid": null
    }
  ],
  "staff": [],
  "invoices": [],
  "clients": [
    {
      "id": "k1",
      "companyId": "c1741186800000",
      "businessName": "Bo",
      "primaryContactName": "",
      "email": "",
      "phone": "",
      "address": "",
      "paymentTerms": "Due on Receipt",
      "gstTaxId": null
    }
  ],
  "catalogItems": [],
  "accounts": [],
  "journalEntries": [],
  "payments": []
})";
  EXPECT_EQ(file.readAll(), expected);
}

TEST_F(BackupTest, TheFileFormIsWhatAJsonWriterMakesOfTheWholeDocument) {
  // The export writes a record at a time; a whole document written at once
  // must give the same text, records with nested lists included.
  const WorkspaceLists lists = sampleLists(3);
  // Built by hand in the order the export must follow: the two header members first, then one
  // array per kind. The same document is reshaped further down for the Drive form.
  json::Document whole(rapidjson::kObjectType);
  auto& alloc = whole.GetAllocator();
  whole.AddMember("version", "1.0", alloc);
  whole.AddMember("exportedAt", "2025-03-05T10:00:00.000", alloc);
  // The lambda is called once per record type, and the order of those calls becomes the order of
  // the keys. An export that went through the kinds in another order would fail the comparison.
  forEachRecordKind([&]<typename T>() {
    json::Value array(rapidjson::kArrayType);
    for (const T& record : lists.of<T>())
      array.PushBack(record.toJson(alloc), alloc);
    json::Value key = json::textValue(RecordKind<T>::collection.toString(), alloc);
    whole.AddMember(key, array, alloc);
  });
  EXPECT_EQ(backup::encodeFileForm(lists, QStringLiteral("2025-03-05T10:00:00.000")), json::toPretty(whole));

  // The Drive form differs from the file form in three ways: it is compact, it has no "version" or
  // "exportedAt", and its "timestamp" stands just before "payments".
  const std::string drive = backup::encodeDriveForm(lists, QStringLiteral("2025-03-05T10:00:00.000"));
  // Drops "version" and "exportedAt", the first two members. EraseMember keeps the remaining
  // members in order, whereas RemoveMember fills the gap with the last one, which would spoil a
  // comparison of texts.
  whole.EraseMember(whole.MemberBegin(), whole.MemberBegin() + 2);
  // The payments came after the Drive form's timestamp, and follow it.
  json::Value payments(whole["payments"], alloc);
  // "payments" was copied just above because removing the member destroys its value. Being the
  // last member, it can go through RemoveMember without any other member changing place.
  whole.RemoveMember("payments");
  whole.AddMember("timestamp", "2025-03-05T10:00:00.000", alloc);
  whole.AddMember("payments", payments, alloc);
  EXPECT_EQ(drive, json::toCompact(whole));
}

// ---- restore ----

TEST_F(BackupTest, ExportAndImportOnTheSameAccountGiveTheSameListsAndNothingCurrent) {
  signInAnn();
  // The first restore only fills the workspace. What is exported and brought back below is this
  // adopted state, not the raw sample.
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  const WorkspaceLists restored = lists();
  EXPECT_EQ(restored, adoptedByAnn(sampleLists()));
  dialogs.answer = folder.filePath(QStringLiteral("backup.json"));
  EXPECT_TRUE(await(backups.downloadBackup()));
  QFile file(*dialogs.answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();

  // Work goes on, then the file comes back.
  store.setCurrentCompany(sampleCompany());
  store.setCurrentStaff(sampleStaff());
  // The extra client is in neither the exported file nor the snapshot, so the equality below holds
  // only if the import replaces the lists instead of merging into them.
  await(store.addClient(Client({.id = QStringLiteral("k-new"), .companyId = sampleCompany().id()})));
  // The empty second argument is a RestoreQuestion with nothing in it, so the import goes ahead
  // without asking.
  EXPECT_EQ(await(backups.importBackup(text, {})).kind, RestoreOutcome::Kind::restored);

  EXPECT_EQ(lists(), restored);
  EXPECT_EQ(store.currentCompany(), std::nullopt);
  EXPECT_EQ(store.currentStaff(), std::nullopt);
  // QMap's value() gives an empty string both for a removed key and for one stored empty, so
  // either way of forgetting the saved choice passes.
  EXPECT_EQ(preferences.values.value(prefs_keys::kCompanyId), QString());
  EXPECT_EQ(preferences.values.value(prefs_keys::kStaffId), QString());
  // Every record is in the cloud under its id.
  EXPECT_EQ(database.data.value(QStringLiteral("invoices")).size(), 2);
  EXPECT_TRUE(database.data.value(QStringLiteral("journalEntries")).contains(sampleJournalEntry().id()));
}

TEST_F(BackupTest, ABackupWithoutPaymentsReadsAsNoneAndUnattachedOnesAreKept) {
  signInAnn();
  // Payments made in the workspace before do not outlive a restore of a
  // backup written before payments existed.
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  ASSERT_EQ(store.allPayments().size(), 1);
  WorkspaceLists older = sampleLists();
  older.of<Payment>().clear();
  // The older text is made by cutting the empty list out of the compact form. The comma before it
  // goes too, since ",\"payments\":[]" stands at the end and a comma left behind would make the
  // JSON invalid.
  QString text = driveText(older);
  const qsizetype at = text.indexOf(QStringLiteral(",\"payments\":[]"));
  // indexOf gives -1 when the piece is not found. Stopping here keeps a change in the Drive form
  // from turning up later as a puzzling restore result.
  ASSERT_GT(at, 0);
  text.remove(at, QStringLiteral(",\"payments\":[]").size());
  ASSERT_FALSE(text.contains(QStringLiteral("payments")));
  ASSERT_EQ(restore(text), std::nullopt);
  // The payment from the first restore must be gone as well: a list the document lacks is treated
  // as empty, not as "leave what is there".
  EXPECT_EQ(lists(), adoptedByAnn(older));
  EXPECT_TRUE(store.allPayments().isEmpty());

  // A payment whose invoice the backup does not hold is still money
  // received: it is restored and sent to the cloud like any other.
  WorkspaceLists orphan = sampleLists();
  Payment::Fields f = samplePayment().fields();
  f.invoiceId = QStringLiteral("inv-gone");
  orphan.of<Payment>() = {Payment(f)};
  ASSERT_EQ(restore(driveText(orphan)), std::nullopt);
  // Adoption rewrites the owner of companies only, so payments can be compared with the lists that
  // were written, without going through adoptedByAnn.
  EXPECT_EQ(store.allPayments(), orphan.of<Payment>());
  EXPECT_TRUE(database.data.value(QStringLiteral("payments")).contains(f.id));
}

// A backup's invoices numbered "INV-0041" and "INV-0007" (and one from
// before numbering), with the counter it finds on this side at `before`.
struct NumberingCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // Decides where the counter lives: in the guest's backup text in the preferences, or in the
  // cloud for a signed-in account.
  bool guest;
  std::int64_t before;  // 0: no counter yet
  // One more than the larger of 41, the highest number in the backup, and `before`. With no
  // counter or 12 that is INV-0042, and with 100 it is INV-0101.
  const char* next;
};

class RestoreNumberingTest : public BackupTest, public ::testing::WithParamInterface<NumberingCase> {};

// The highest number comes first in the backup and a lower one follows it, so taking the last
// number seen would give INV-0008 instead of INV-0042.
TEST_P(RestoreNumberingTest, TheNextInvoiceNumberComesAfterTheHighestRestoredOrTheCounterIfHigher) {
  const NumberingCase& c = GetParam();
  if (c.guest) {
    // The capital G differs from the spelling the guest's companies end up with. The store has to
    // take this address for the guest all the same.
    store.setCurrentUserEmail(QStringLiteral("Guest@venquil.local"));
  } else {
    signInAnn();
  }
  WorkspaceLists numbered = sampleLists(3);
  const char* numbers[] = {"INV-0041", "INV-0007", nullptr};
  for (int i = 0; i < 3; ++i) {
    Invoice::Fields f = numbered.of<Invoice>()[i].fields();
    // The null entry leaves the third invoice as the fixture made it. It stands for an invoice
    // from before numbering, and the last check of this test relies on it.
    if (numbers[i] != nullptr) f.number = QString::fromUtf8(numbers[i]);
    numbered.of<Invoice>()[i] = Invoice(f);
  }
  const QString companyId = sampleCompany().id();
  if (c.before > 0) {
    if (c.guest) {
      // The guest's counter as a backup of the workspace before left it.
      preferences.values.insert(prefs_keys::kGuestBackup,
                                QStringLiteral("{\"invoiceCounters\":{\"%1\":%2}}").arg(companyId).arg(c.before));
      // Inserting the preference only changes stored text. This load makes the store take the
      // counter up before the restore compares it with the backup's numbers.
      await(store.loadCloudData(QStringLiteral("Guest@venquil.local")));
    } else {
      await(cloud.raiseInvoiceCounter(companyId, c.before));
    }
  }
  ASSERT_EQ(restore(driveText(numbered)), std::nullopt);
  // Taken with nothing current, as a restore leaves it.
  await(store.addInvoice(sampleInvoice()));
  EXPECT_EQ(store.allInvoices().last().number(), QString::fromUtf8(c.next));
  // The restore hands out no numbers of its own: the third invoice still has none, so what is
  // shown for it is its id.
  EXPECT_EQ(invoiceDisplayNumber(store.allInvoices()[2]), store.allInvoices()[2].id());
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreNumberingTest,
                         ::testing::Values(NumberingCase{"account", false, 0, "INV-0042"},
                                           NumberingCase{"accountWithAHigherCounter", false, 100, "INV-0101"},
                                           NumberingCase{"accountWithALowerCounter", false, 12, "INV-0042"},
                                           NumberingCase{"guest", true, 0, "INV-0042"},
                                           NumberingCase{"guestWithAHigherCounter", true, 100, "INV-0101"}),
                         [](const ::testing::TestParamInfo<NumberingCase>& info) {
                           return std::string(info.param.name);
                         });

// The file's bytes go to the parser as they are: texts beyond ASCII (an
// accent, a CJK name, an emoji outside the basic plane) come back exactly,
// and a leading byte-order mark is skipped, read from a file or handed over
// as a download's bytes.
TEST_F(BackupTest, BytesBeyondAsciiAndALeadingMarkRestoreAsWritten) {
  signInAnn();
  WorkspaceLists written = sampleLists();
  Company::Fields company = sampleCompany().fields();
  // The three kinds of character take two, three and four bytes in UTF-8, and the emoji is a
  // surrogate pair in a QString. A conversion that went by single bytes or single UTF-16 units
  // would damage at least one of them.
  company.name = QStringLiteral("Crème brûlée 東京 \U0001F370");
  written.of<Company>() = {Company(company)};
  const std::string drive = backup::encodeDriveForm(written, QStringLiteral("2025-03-05T10:00:00.000"));
  const QByteArray marked = QByteArray("\xEF\xBB\xBF") + QByteArray::fromStdString(drive);
  const QString path = folder.filePath(QStringLiteral("marked.json"));
  {
    // The block closes the file, which flushes what was written, before readFile opens the same
    // path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(marked), marked.size());
  }

  QByteArray read = await(backup::readFile(path));
  // The mark is already gone after reading. The later restore of `marked` passes the three extra
  // bytes straight to the store, so the store has to skip them too.
  EXPECT_EQ(read, QByteArray::fromStdString(drive));
  EXPECT_EQ(await(backups.importBackup(std::move(read), {})).kind, RestoreOutcome::Kind::restored);
  EXPECT_EQ(lists(), adoptedByAnn(written));

  // Puts the plain sample back first. Without this the lists would already hold the accented name,
  // and the second check would pass even if the marked bytes had been ignored.
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  EXPECT_EQ(await(store.restoreFromBackup(marked)), std::nullopt);
  EXPECT_EQ(lists(), adoptedByAnn(written));
}

TEST_F(BackupTest, DocumentsThatAreRefusedChangeNothing) {
  signInAnn();
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  // The workspace is filled beforehand, so a refused document that still cleared or replaced a
  // list would show.
  const WorkspaceLists before = lists();
  struct Case {
    const char* name;
    QString text;
    QString message;  // exact, or the start of it when it ends in "…"
  };
  // "companies" and "staff" must both be there, and null counts as absent. The other lists may be
  // missing, but one that is present must be an array, and that complaint comes before the one
  // about a missing "staff". The nested text is ten million opening and ten million closing
  // brackets, far past the 200 levels allowed, and must end in a message rather than a stack
  // overflow.
  const Case cases[] = {
      {"no staff", QStringLiteral(R"({"companies":[],"invoices":[]})"), QStringLiteral("Invalid backup format.")},
      {"null companies", QStringLiteral(R"({"companies":null,"staff":[]})"), QStringLiteral("Invalid backup format.")},
      {"not JSON", QStringLiteral("version: 1.0"), QStringLiteral("Restore error: the text is not valid JSON…")},
      {"empty text", QString(), QStringLiteral("Restore error: the text is not valid JSON…")},
      {"an array", QStringLiteral("[]"), QStringLiteral("Restore error: a backup must be a JSON object")},
      {"invoices an object", QStringLiteral(R"({"companies":[],"staff":[],"invoices":{}})"),
       QStringLiteral("Restore error: \"invoices\" must be an array")},
      {"staff a text", QStringLiteral(R"({"companies":[],"staff":"s1"})"),
       QStringLiteral("Restore error: \"staff\" must be an array")},
      {"wrong type before a missing staff", QStringLiteral(R"({"companies":[],"journalEntries":1})"),
       QStringLiteral("Restore error: \"journalEntries\" must be an array")},
      {"20 MB of nesting", QString(10'000'000, u'[') + QString(10'000'000, u']'),
       QStringLiteral("Restore error: the JSON text is nested more than 200 levels deep")},
      {"a lone surrogate escape", QStringLiteral(R"({"companies":[{"id":"\ud800"}],"staff":[]})"),
       QStringLiteral("Restore error: the text is not valid JSON…")},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the check at the end of the loop body speaks of this document
    // alone and not of the restore that filled the workspace.
    database.calls.clear();
    const std::optional<QString> message = restore(c.text);
    ASSERT_TRUE(message) << c.name;
    if (c.message.endsWith(u'…')) {
      // The ellipsis is a single UTF-16 unit, so chopped(1) removes just that and leaves the fixed
      // start. The rest of the parser's message is not pinned down.
      EXPECT_TRUE(message->startsWith(c.message.chopped(1))) << c.name << ": " << message->toStdString();
    } else {
      EXPECT_EQ(*message, c.message) << c.name;
    }
    EXPECT_EQ(lists(), before) << c.name;
    EXPECT_TRUE(database.calls.isEmpty()) << c.name;
  }
}

TEST_F(BackupTest, EmptyListsEmptyEverythingAndWriteNothingToTheCloud) {
  signInAnn();
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  database.calls.clear();
  // These two lists are the least a document may hold. The kinds it does not mention are emptied
  // along with them.
  EXPECT_EQ(restore(QStringLiteral(R"({"companies": [], "staff": []})")), std::nullopt);
  EXPECT_EQ(lists().recordCount(), 0);
  // An empty list costs no round trip. The records sent by the first restore are not deleted from
  // the cloud either, since that would have been recorded as a call.
  EXPECT_TRUE(database.calls.isEmpty()) << database.calls.join(u'\n').toStdString();
}

TEST_F(BackupTest, AnotherAccountsBackupBecomesThisAccountsAndItsPinsAreHashed) {
  signInAnn();
  WorkspaceLists theirs = sampleLists();
  Staff::Fields legacy = sampleStaff().fields();
  legacy.id = QStringLiteral("s-legacy");
  // A PIN in clear, next to the fixture's member whose PIN is a hash already. The two must be
  // treated differently.
  legacy.pin = QStringLiteral("4321");
  theirs.of<Staff>().append(Staff(legacy));
  // Written under another account, in the file form this time.
  const QString text =
      QString::fromStdString(backup::encodeFileForm(theirs, QStringLiteral("2024-01-01T00:00:00.000")));

  ASSERT_EQ(restore(text), std::nullopt);

  const QList<Company> companies = store.allCompanies();
  ASSERT_EQ(companies.size(), 1);
  EXPECT_EQ(companies[0].ownerEmail(), kAnn);
  EXPECT_EQ(companies[0].ownerUid(), QStringLiteral("uid-ann"));
  EXPECT_EQ(companies[0].name(), sampleCompany().name());
  const QList<Staff> staff = store.allStaff();
  ASSERT_EQ(staff.size(), 2);
  // Equality covers the PIN too, so a PIN that is already a hash must come through unchanged.
  // Hashing it again would lock the member out.
  EXPECT_EQ(staff[0], sampleStaff());  // other records keep their own fields
  EXPECT_TRUE(isPinHash(staff[1].pin()));
  // The hash must be of the PIN that was in the backup, so the member can go on using 4321.
  EXPECT_TRUE(MockDbService::pinMatches(staff[1], QStringLiteral("4321")));
  // The record sent to the cloud is searched as text, because hashing has to happen before the
  // write and not only in the store's own lists.
  EXPECT_FALSE(database.data.value(QStringLiteral("staff")).value(QStringLiteral("s-legacy")).find("4321") !=
               std::string::npos);
}

TEST_F(BackupTest, TheCloudGetsBatchesAndAFailureMidwayLeavesWhatWasDone) {
  signInAnn();
  // The owner is adopted already, so these lists equal what the store holds after restoring them
  // and can be compared with it directly.
  const WorkspaceLists first = adoptedByAnn(sampleLists(1));
  ASSERT_EQ(restore(driveText(first)), std::nullopt);
  const WorkspaceLists large = sampleLists(1200);

  // One round trip per list, and per 500 records of a longer one.
  database.calls.clear();
  ASSERT_EQ(restore(driveText(large)), std::nullopt);
  // Each entry gives the number of records in a batch and the path of its first one. The 1200
  // invoices make batches of 500, 500 and 200, starting at inv0000, inv0500 and inv1000, and the
  // kinds follow in the order of the file form.
  EXPECT_EQ(database.calls, (QStringList{
                                QStringLiteral("batch 1 companies/c1700000000000"),
                                QStringLiteral("batch 1 staff/s1700000000000"),
                                QStringLiteral("batch 500 invoices/inv0000"),
                                QStringLiteral("batch 500 invoices/inv0500"),
                                QStringLiteral("batch 200 invoices/inv1000"),
                                QStringLiteral("batch 1 clients/client1700000000001"),
                                QStringLiteral("batch 1 catalogItems/item1700000000002"),
                                QStringLiteral("batch 1 accounts/1700000000004"),
                                QStringLiteral("batch 1 journalEntries/1700000000005"),
                                QStringLiteral("batch 1 payments/pay1700000000007"),
                            }));

  // The second invoice batch fails: the invoices read stay in memory, the
  // first batch stays in the cloud, the lists after are untouched.
  database.data.clear();
  ASSERT_EQ(restore(driveText(first)), std::nullopt);
  // Cleared once more after the small restore, so what the database holds at the end was written
  // by the failing restore alone.
  database.data.clear();
  // Names the call to fail in the same form as the entries of calls. The first invoice batch has
  // another first id and goes through.
  database.failOn = QStringLiteral("batch 500 invoices/inv0500");
  WorkspaceLists changed = large;
  // The new backup has no clients while the store has one. That client still being there
  // afterwards shows that the restore stopped before it reached this list.
  changed.of<Client>().clear();
  EXPECT_EQ(restore(driveText(changed)), QStringLiteral("Restore error: The database is unreachable."));
  // After a failed write memory and cloud differ: the store holds all 1200 invoices it read, the
  // cloud the 500 of the first batch. A cancel, in the next test, cuts the list in memory back to
  // what was written.
  EXPECT_EQ(store.allInvoices(), large.of<Invoice>());
  EXPECT_EQ(store.allClients(), first.of<Client>());
  EXPECT_EQ(database.data.value(QStringLiteral("invoices")).size(), 500);
  EXPECT_FALSE(database.data.contains(QStringLiteral("clients")));
}

// A cancel while the PINs in clear are hashed changes nothing; one after the
// first batch keeps the whole batches written, in memory as in the cloud,
// and leaves the lists after them as they were.
TEST_F(BackupTest, ARestoreReportsItsProgressAndACancelStopsItAtTheNextStep) {
  signInAnn();
  const WorkspaceLists first = adoptedByAnn(sampleLists(1));
  WorkspaceLists large = sampleLists(1200);
  // Six PINs in clear give the hashing step something to count and a moment at which it can be
  // cancelled. The fixture's own member has a hash and is not counted.
  for (int i = 0; i < 6; ++i) {
    Staff::Fields inClear = sampleStaff().fields();
    inClear.id = QStringLiteral("s-clear%1").arg(i);
    inClear.pin = QStringLiteral("4321");
    large.of<Staff>().append(Staff(inClear));
  }
  // A company, its staff (one, and six with PINs in clear), the invoices, a
  // client, an item, an account, an entry and a payment.
  const qsizetype total = 1 + 7 + 1200 + 4 + 1;
  struct Case {
    const char* name;
    RestoreProgress::Step cancelAt;
  };
  for (const Case& c : {Case{"while PINs are hashed", RestoreProgress::Step::hashingPins},
                        Case{"after the first invoice batch", RestoreProgress::Step::writing}}) {
    SCOPED_TRACE(c.name);
    database.data.clear();
    ASSERT_EQ(restore(driveText(first)), std::nullopt);
    // Made current so that both outcomes show: a cancel before the first write must keep the
    // choice, and one after it must clear it.
    store.setCurrentCompany(store.allCompanies().value(0));
    database.calls.clear();
    const WorkspaceLists before = lists();
    QList<RestoreProgress> seen;
    const QMetaObject::Connection following =
        QObject::connect(&store, &MockDbService::restoreProgressed, [&](RestoreProgress progress) {
          seen.append(progress);
          // The company and the seven staff are the first 8 records written, so more than 8 means
          // an invoice batch is through. The first such report says 508.
          const bool atInvoices = progress.step == RestoreProgress::Step::writing && progress.done > 8;
          if (progress.step == c.cancelAt && (c.cancelAt == RestoreProgress::Step::hashingPins || atInvoices)) {
            // Called from inside the store's own signal, in the middle of the restore. It stops
            // the work at the next step, so the batch just reported stays counted.
            store.cancelRestore();
          }
        });
    // The empty question picks the overload that returns a RestoreOutcome, without anyone being
    // asked.
    const RestoreOutcome outcome = await(store.restoreFromBackup(driveText(large).toUtf8(), RestoreQuestion()));
    // The lambda holds references to `seen` and to this round's case. Left connected, it would be
    // called by the next round's first restore, after `seen` is gone.
    QObject::disconnect(following);

    EXPECT_EQ(outcome.kind, RestoreOutcome::Kind::cancelled);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().step, RestoreProgress::Step::hashingPins);
    EXPECT_EQ(seen.first().done, 0);
    EXPECT_EQ(seen.first().total, 6);
    if (c.cancelAt == RestoreProgress::Step::hashingPins) {
      EXPECT_EQ(outcome.message, QStringLiteral("Restore cancelled. Nothing was changed."));
      EXPECT_FALSE(outcome.workspaceChanged);
      EXPECT_EQ(lists(), before);
      EXPECT_TRUE(database.calls.isEmpty()) << database.calls.join(u", ").toStdString();
      EXPECT_TRUE(store.currentCompany().has_value());
      continue;
    }
    // 508 is 1 company, 7 staff and the first 500 invoices, out of 1213.
    EXPECT_EQ(outcome.message,
              QStringLiteral("Restore cancelled after 508 of %1 records were written; they stay restored.").arg(total));
    EXPECT_TRUE(outcome.workspaceChanged);
    EXPECT_EQ(database.calls, (QStringList{
                                  QStringLiteral("batch 1 companies/c1700000000000"),
                                  QStringLiteral("batch 7 staff/s1700000000000"),
                                  QStringLiteral("batch 500 invoices/inv0000"),
                              }));
    // Memory is cut back to the batch that was written, so the store and the cloud hold the same
    // 500 invoices.
    EXPECT_EQ(store.allInvoices(), large.of<Invoice>().mid(0, 500));
    EXPECT_EQ(database.data.value(QStringLiteral("invoices")).size(), 500);
    EXPECT_EQ(store.allClients(), before.of<Client>());
    // The staff were written whole before the invoices, so the list is complete and its PINs are
    // hashed, although the restore stopped later.
    ASSERT_EQ(store.allStaff().size(), 7);
    EXPECT_TRUE(isPinHash(store.allStaff().last().pin()));
    // The workspace has changed, so the company chosen before no longer stands, just as after a
    // complete restore.
    EXPECT_FALSE(store.currentCompany().has_value());
    // Every step was told, in order, and the writes count up to the stop.
    const RestoreProgress last = seen.last();
    EXPECT_EQ(last.step, RestoreProgress::Step::writing);
    EXPECT_EQ(last.done, 508);
    EXPECT_EQ(last.total, total);
  }
}

TEST_F(BackupTest, AnElementThatDoesNotReadStopsItsListBeforeItWritesAnything) {
  signInAnn();
  const WorkspaceLists first = adoptedByAnn(sampleLists(1));
  ASSERT_EQ(restore(driveText(first)), std::nullopt);
  database.data.clear();
  database.calls.clear();
  // The second client's "companyId" is a number. Empty lists come before it and an account after
  // it, so the checks can tell what was already replaced from what was not reached.
  const QString text = QStringLiteral(R"({"companies":[],"staff":[],"invoices":[],)"
                                      R"("clients":[{"id":"k1","companyId":"c9"},{"id":"k2","companyId":7}],)"
                                      R"("accounts":[{"id":"a1","companyId":"c9"}]})");

  // Records are counted from 1 in the message, so the second element is "record 2".
  EXPECT_EQ(restore(text), QStringLiteral("Restore error: key \"companyId\" must be text in record 2 of \"clients\""));
  // Invoices come before clients and had been replaced by the empty list. Without a question the
  // lists are taken one after another, and what was done before the bad element is not undone.
  EXPECT_EQ(store.allInvoices(), QList<Invoice>());
  ASSERT_EQ(store.allClients().size(), 1);  // the element read before it
  EXPECT_EQ(store.allClients()[0].id(), QStringLiteral("k1"));
  EXPECT_EQ(store.allAccounts(), first.of<Account>());
  // k1 is in memory but was not sent: a list has to be read to its end before its first batch goes
  // out.
  EXPECT_FALSE(database.data.contains(QStringLiteral("clients")));
  EXPECT_FALSE(database.calls.join(u' ').contains(QStringLiteral("clients")));
}

TEST_F(BackupTest, AskedFirstTheRestoreOffersWhatTheBackupHoldsAndANoChangesNothing) {
  signInAnn();
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  store.setCurrentCompany(sampleCompany());
  const WorkspaceLists before = lists();
  database.calls.clear();
  const WorkspaceLists offered = sampleLists(3);
  const QString madeAt = QStringLiteral("2024-02-03T04:05:06.000");
  const QString text = QString::fromStdString(backup::encodeFileForm(offered, madeAt));
  QList<BackupSummary> asked;
  bool yes = false;
  // The answer is captured by reference, so the same question says no at first and yes once the
  // variable is changed below.
  const RestoreQuestion ask = [&asked, &yes](BackupSummary summary) {
    asked << summary;
    return answered(yes);
  };

  const RestoreOutcome no = await(store.restoreFromBackup(text.toUtf8(), ask));
  EXPECT_EQ(no.kind, RestoreOutcome::Kind::declined);
  ASSERT_EQ(asked.size(), 1);
  // The offer describes the backup, not the workspace: three invoices here, while the store holds
  // two.
  EXPECT_EQ(asked[0], BackupSummary::of(offered, madeAt));
  EXPECT_EQ(asked[0].count<Invoice>(), 3);
  EXPECT_EQ(asked[0].companyNames, QStringList{sampleCompany().name()});
  EXPECT_EQ(lists(), before);
  EXPECT_EQ(store.currentCompany(), sampleCompany());
  // The question comes before the first write, so declining leaves the cloud alone, and the
  // current company stays chosen.
  EXPECT_TRUE(database.calls.isEmpty()) << database.calls.join(u'\n').toStdString();

  yes = true;
  const RestoreOutcome done = await(backups.importBackup(text.toUtf8(), ask));
  EXPECT_EQ(done.kind, RestoreOutcome::Kind::restored);
  ASSERT_EQ(asked.size(), 2);
  // The outcome carries the same summary the user agreed to, so the counts told afterwards cannot
  // differ from those offered.
  EXPECT_EQ(done.summary, asked[1]);
  EXPECT_EQ(lists(), adoptedByAnn(offered));
  EXPECT_EQ(store.currentCompany(), std::nullopt);

  // The Drive form says when in "timestamp"; a document may say nothing.
  const QStringList texts{driveText(offered), QStringLiteral(R"({"companies":[],"staff":[]})")};
  // Back to no, so the two texts are only offered and neither replaces the workspace.
  yes = false;
  for (const QString& t : texts)
    EXPECT_EQ(await(store.restoreFromBackup(t.toUtf8(), ask)).kind, RestoreOutcome::Kind::declined);
  ASSERT_EQ(asked.size(), 4);
  EXPECT_EQ(asked[2].madeAt, QStringLiteral("2025-03-05T10:00:00.000"));
  // A document that gives no time is still offered, with an empty madeAt, rather than refused.
  EXPECT_EQ(asked[3].madeAt, QString());
}

TEST_F(BackupTest, AskedFirstABackupThatWouldStopPartWayIsRefusedBeforeTheQuestion) {
  signInAnn();
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  const WorkspaceLists before = lists();
  database.calls.clear();
  int asked = 0;
  // It would say yes if it were asked. The count of 0 below therefore means the refusal came
  // before the question, not from the answer.
  const RestoreQuestion ask = [&asked](BackupSummary) {
    ++asked;
    return answered(true);
  };
  // The same bad client as in the test without a question, where k1 stayed in memory. With a
  // question the whole document is read first, so here nothing changes at all.
  const QString text = QStringLiteral(R"({"companies":[],"staff":[],)"
                                      R"("clients":[{"id":"k1","companyId":"c9"},{"id":"k2","companyId":7}]})");

  const RestoreOutcome outcome = await(store.restoreFromBackup(text.toUtf8(), ask));

  EXPECT_EQ(outcome.kind, RestoreOutcome::Kind::refused);
  EXPECT_EQ(outcome.message,
            QStringLiteral("Restore error: key \"companyId\" must be text in record 2 of \"clients\""));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(lists(), before);
  EXPECT_TRUE(database.calls.isEmpty());
}

TEST_F(BackupTest, TheDriveFormRestoresLikeTheFileForm) {
  signInAnn();
  const WorkspaceLists lists = sampleLists();
  // The time is no date at all. It is carried as plain text and does not keep the records from
  // being restored.
  ASSERT_EQ(restore(QString::fromStdString(backup::encodeFileForm(lists, QStringLiteral("x")))), std::nullopt);
  // The local variable hides the fixture's method of the same name, hence this->.
  const WorkspaceLists fromFile = this->lists();
  const QMap<QString, QMap<QString, std::string>> cloudFromFile = database.data;
  // Emptied after the copy was taken, so the second restore has to write each record again for the
  // two clouds to be equal.
  database.data.clear();
  ASSERT_EQ(restore(driveText(lists)), std::nullopt);
  EXPECT_EQ(this->lists(), fromFile);
  EXPECT_EQ(database.data, cloudFromFile);
}

// ---- the guest ----

// A backup that holds one id twice (made by hand, or by an older build that
// let two records share an id) restores one record per id, the last, on the
// cloud and on the guest's path alike, and tells how many it left out.
TEST_F(BackupTest, RepeatedIdsKeepTheLastRecordAndAreCounted) {
  for (const bool guest : {false, true}) {
    SCOPED_TRACE(guest ? "guest" : "signed in");
    if (guest) {
      // The loop's first round signed Ann in, so the guest's round has to take the user away again
      // as well as change the address.
      signIn.setUser(std::nullopt);
      store.setCurrentUserEmail(QStringLiteral("Guest@venquil.local"));
    } else {
      signInAnn();
    }
    database.data.clear();
    WorkspaceLists lists = sampleLists(3);
    Invoice::Fields again = lists.of<Invoice>()[0].fields();
    // The repeated record differs in its amount, which is how the checks tell that the last one
    // won.
    again.amount = 999;
    lists.of<Invoice>().append(Invoice(again));  // inv0000 once more, last
    // There are now four invoices with three ids and two clients with one id, so one of each is
    // dropped: 2 in all.
    lists.of<Client>().append(lists.of<Client>()[0]);
    std::optional<BackupSummary> offered;
    const RestoreQuestion yes = [&offered](BackupSummary summary) {
      offered = summary;
      return answered(true);
    };

    const RestoreOutcome outcome = await(store.restoreFromBackup(driveText(lists).toUtf8(), yes));

    ASSERT_EQ(outcome.kind, RestoreOutcome::Kind::restored) << outcome.message.toStdString();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->duplicatesDropped, 2);
    // The counts offered are those after the repeats are dropped, so the user is told of 3
    // invoices and not 4.
    EXPECT_EQ(offered->count<Invoice>(), 3);
    EXPECT_EQ(outcome.summary.duplicatesDropped, 2);
    const QList<Invoice> invoices = store.allInvoices();
    ASSERT_EQ(invoices.size(), 3);
    // Looked up by id, so the place where the surviving record lands in the list is left open.
    const auto first = std::find_if(invoices.cbegin(), invoices.cend(),
                                    [](const Invoice& i) { return i.id() == QStringLiteral("inv0000"); });
    ASSERT_NE(first, invoices.cend());
    EXPECT_EQ(first->amount(), 999);
    EXPECT_EQ(store.allClients().size(), 1);
    if (!guest) {
      EXPECT_EQ(database.data.value(QStringLiteral("invoices")).size(), 3);
      EXPECT_NE(database.data.value(QStringLiteral("invoices")).value(QStringLiteral("inv0000")).find("999"),
                std::string::npos);
    }
  }
}

// The copy is made by a process that may be killed at any moment (the user
// ends it, the machine goes down): every copy there afterwards is whole and
// restores; one cut off part-way is not there at all.
TEST(SafetyCopy, AWriterKilledAtAnyMomentLeavesEachCopyWholeOrAbsent) {
  QTemporaryDir folder;
  const WorkspaceLists lists = sampleLists(300);
  const QString prefix = QStringLiteral("guest-before-restore-");
  int killed = 0;
  qsizetype checked = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The child gets its own copy of the lists and the folder's path. It never leaves its loop, so
    // it neither runs the rest of the test nor removes the temporary folder that the parent still
    // needs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;)
        (void)writeSafetyCopy(folder.path(), prefix, lists, QStringLiteral("2025-03-05T10:00:00.000"), 3);
    }
    // The waits spread over 5 to 154 ms and no two of the 30 rounds have the same: round 0 waits 5
    // ms, round 1 waits 42, round 4 waits 153 and round 5 waits 40. The kill thus falls at
    // different points of a write.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + (round * 37) % 150));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so no write is still running while the folder is read,
    // and no zombie is left behind.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) ++killed;
    // The folder is kept between rounds, so copies from earlier rounds are read again. A name that
    // does not fit the pattern is not taken for a copy.
    const QStringList copies = QDir(folder.path()).entryList({prefix + QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : copies) {
      SCOPED_TRACE(name.toStdString());
      QFile file(QDir(folder.path()).filePath(name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QByteArray text = file.readAll();
      const backup::ReadBackup read =
          backup::read(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
      EXPECT_FALSE(read.failedKind);
      // Comparing the records says more than a successful parse: a copy that lost some of them but
      // was still valid JSON would fail here.
      ASSERT_EQ(read.lists, lists);
      ++checked;
    }
  }
  EXPECT_EQ(killed, 30);
  // Without this the test would also pass if no copy ever appeared, since the inner loop would
  // have had nothing to check.
  EXPECT_GT(checked, 0) << "no copy was ever finished: the rounds are too short to show anything";
  std::printf("[ figures ] %lld copies read whole after %d kills\n", static_cast<long long>(checked), killed);
}

// Runs the same store as the guest, who has no signed-in user. A restore then works on the
// preferences and the safety folder instead of the cloud.
class GuestRestoreTest : public BackupTest {
 protected:
  void SetUp() override {
    // The base sets the folders, which the tests of the safety copies rely on, so it must run too.
    BackupTest::SetUp();
    store.setCurrentUserEmail(QStringLiteral("Guest@venquil.local"));
  }
  // A folder that does not exist yet gives an empty list, so this can be asked before the first
  // copy is made.
  [[nodiscard]] QStringList safetyCopies() const {
    return QDir(folder.filePath(QStringLiteral("safety")))
        .entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  }
};

TEST_F(GuestRestoreTest, NoCloudCallAndTheLocalBackupHoldsTheRestoredRecords) {
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  EXPECT_TRUE(database.calls.isEmpty());
  // The stored text is decoded again rather than compared as a string, so the check holds whatever
  // the layout, and says that the guest's next start would find these records.
  const DecodedGuestBackup stored =
      GuestBackup::decode(preferences.values.value(prefs_keys::kGuestBackup).toStdString());
  EXPECT_FALSE(stored.damaged);
  EXPECT_EQ(stored.lists, lists());
  // Adopted by the guest: the address that stands for the local workspace.
  EXPECT_EQ(store.allCompanies().value(0).ownerEmail(), kGuestEmail.toString());
  // The guest has no uid to put in, so the one in the backup stays. For Ann both owner fields are
  // replaced.
  EXPECT_EQ(store.allCompanies().value(0).ownerUid(), sampleCompany().ownerUid());
}

TEST_F(GuestRestoreTest, TheWorkspaceBeforeIsCopiedAsideAndCanBeImportedBack) {
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  EXPECT_TRUE(safetyCopies().isEmpty());  // there was nothing to keep
  const WorkspaceLists before = lists();

  // Restoring two empty lists wipes the workspace, the case in which the copy matters most.
  ASSERT_EQ(restore(QStringLiteral(R"({"companies":[],"staff":[]})")), std::nullopt);

  ASSERT_EQ(safetyCopies().size(), 1);
  const QString path = QDir(folder.filePath(QStringLiteral("safety"))).filePath(safetyCopies()[0]);
  // Eight digits, a dash and six digits follow the prefix. The pattern has no end anchor, so a
  // name may carry more after them.
  EXPECT_TRUE(safetyCopies()[0].contains(QRegularExpression(QStringLiteral("^guest-before-restore-\\d{8}-\\d{6}"))));
  EXPECT_EQ(modeOf(path), 0600);
  // Compact: a large workspace's copy stays within what the import takes.
  {
    QFile compact(path);
    ASSERT_TRUE(compact.open(QIODevice::ReadOnly));
    // A single line shows that the compact form was written, since the file form puts a line break
    // after its first brace.
    EXPECT_FALSE(compact.readAll().contains('\n'));
  }
  EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("[MockDbService] ")));
  // The log line names the full path, so the copy can be found even though the restore itself
  // returns no word of it.
  EXPECT_TRUE(log.lines().last().contains(QDir::toNativeSeparators(path)));
  // Imported as the user would import it: through the file chooser.
  ASSERT_EQ(importFile(path), std::nullopt);
  EXPECT_EQ(lists(), before);

  // Each of these restores runs over a workspace with records in it or, the first time, over the
  // one just imported, so each has something to copy. The number of files must still stop at the
  // limit.
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  EXPECT_EQ(safetyCopies().size(), MockDbService::kSafetyCopiesKept);
}

TEST_F(GuestRestoreTest, ADeclinedRestoreKeepsNoCopyAndChangesNothing) {
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  const WorkspaceLists before = lists();
  // The raw text is kept, so the later check also notices a rewrite of the preference that leaves
  // the records equal.
  const QString stored = preferences.values.value(prefs_keys::kGuestBackup);
  const RestoreQuestion no = [](BackupSummary) { return answered(false); };

  const RestoreOutcome outcome = await(store.restoreFromBackup(QByteArray(R"({"companies":[],"staff":[]})"), no));

  EXPECT_EQ(outcome.kind, RestoreOutcome::Kind::declined);
  EXPECT_TRUE(safetyCopies().isEmpty());
  EXPECT_EQ(lists(), before);
  EXPECT_EQ(preferences.values.value(prefs_keys::kGuestBackup), stored);
}

TEST_F(GuestRestoreTest, ACopyThatCannotBeWrittenStopsTheRestoreWithNothingChanged) {
  ASSERT_EQ(restore(driveText(sampleLists())), std::nullopt);
  const WorkspaceLists before = lists();
  const QString stored = preferences.values.value(prefs_keys::kGuestBackup);
  QFile blocker(folder.filePath(QStringLiteral("safety")));
  // Opening it for writing creates an ordinary file under the folder's name, so neither the folder
  // nor a copy in it can be made.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be

  const std::optional<QString> message = restore(QStringLiteral(R"({"companies":[],"staff":[]})"));

  ASSERT_TRUE(message);
  // Only the start is compared, because the rest carries the reason for the failure.
  EXPECT_TRUE(message->startsWith(QStringLiteral("Restore error: the workspace could not be copied aside")))
      << message->toStdString();
  // The copy has to come before the first change: a restore that replaced the lists and then
  // failed to copy would have lost the only version of the guest's records.
  EXPECT_EQ(lists(), before);
  EXPECT_EQ(preferences.values.value(prefs_keys::kGuestBackup), stored);
}

// ---- files ----

TEST_F(BackupTest, TheSaverWritesWhereTheUserChoseAndNothingWhenCancelled) {
  const QString target = folder.filePath(QStringLiteral("chosen.json"));
  // No answer has been set yet, so this is a cancel. It is reported as false, not as an error.
  EXPECT_FALSE(await(saver.save(QStringLiteral("venquil_backup_1.json"), QByteArrayLiteral("new"))));
  EXPECT_FALSE(await(backups.downloadBackup())) << "a cancelled choice is told apart";
  EXPECT_FALSE(QFile::exists(target));
  // The whole folder is looked at, so a temporary file left over from a cancelled save would show
  // as well.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());

  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new content, so writing over it without truncating would leave a tail that
    // the comparison below catches.
    old.write("an older and longer backup");
  }
  // Gives the old file mode 0644, readable by others. A save that kept the permissions of the file
  // it replaces would fail the 0600 check.
  ASSERT_TRUE(QFile::setPermissions(
      target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  dialogs.answer = target;
  EXPECT_TRUE(await(saver.save(QStringLiteral("venquil_backup_1.json"), QByteArrayLiteral("new"))));
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArrayLiteral("new"));
  // It holds every PIN hash: the owner's alone, also where a readable file was.
  EXPECT_EQ(modeOf(target), 0600);
  const QString fresh = folder.filePath(QStringLiteral("fresh.json"));
  dialogs.answer = fresh;
  EXPECT_TRUE(await(saver.save(QStringLiteral("venquil_backup_1.json"), QByteArrayLiteral("new"))));
  EXPECT_EQ(modeOf(fresh), 0600);

  // Unlike a cancel, a target that cannot be written throws. A caller therefore has to deal with
  // false and with a BackendError separately.
  dialogs.answer = folder.path();  // a folder
  try {
    await(saver.save(QStringLiteral("venquil_backup_1.json"), QByteArrayLiteral("new")));
    ADD_FAILURE() << "a folder was written";
  } catch (const backend::BackendError& e) {
    EXPECT_EQ(e.text(), QDir::toNativeSeparators(folder.path()) + QStringLiteral(" is not a regular file."));
  }
}

TEST_F(BackupTest, AFileThatIsNotABackupTextIsReportedNotRead) {
  const QString bad = folder.filePath(QStringLiteral("bad.json"));
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes FF and FE do not occur in UTF-8, so the text is bad whatever stands around them,
    // although the braces and quotes look like JSON.
    f.write("{\"companies\":[\"\xff\xfe\"]}");
  }
  const QString withMark = folder.filePath(QStringLiteral("mark.json"));
  {
    QFile f(withMark);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xef\xbb\xbf{}");
  }
  const QString pipe = folder.filePath(QStringLiteral("pipe.json"));
  // Opening a pipe for reading normally blocks until someone writes to it. This one has no writer,
  // so a reader that did not check the kind of file first could hang here.
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

  EXPECT_EQ(await(backup::readFile(withMark)), QByteArray("{}"));
  struct Case {
    QString path;
    QString ending;
  };
  // The kind of file matters before its content: /dev/zero can be read but has no end, so reading
  // until the end would not finish. A missing path gets a message of its own.
  const Case cases[] = {
      {bad, QStringLiteral(" is not UTF-8 text.")},
      {pipe, QStringLiteral(" is not a regular file.")},
      {folder.path(), QStringLiteral(" is not a regular file.")},
      {QStringLiteral("/dev/zero"), QStringLiteral(" is not a regular file.")},
      {folder.filePath(QStringLiteral("gone.json")), QStringLiteral(" does not exist.")},
  };
  for (const Case& c : cases) {
    try {
      (void)await(backup::readFile(c.path));
      // Reached only when readFile returned, which would mean that one of these paths was
      // accepted.
      ADD_FAILURE() << c.path.toStdString() << " was read";
    } catch (const backend::BackendError& e) {
      EXPECT_EQ(e.text(), QDir::toNativeSeparators(c.path) + c.ending);
    }
  }
}

}  // namespace
}  // namespace venquil::test
