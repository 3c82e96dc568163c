// Lists bound to the workspace: what a page shows after each kind of change
// the store makes, row by row under Qt's model checker; a page opened before
// its company's records arrive; an editor whose account list changes under it.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include "core/log.h"
#include "screens/invoices/dashboard_page_state.h"
#include "screens/kit/record_list_model.h"
#include "screens/ledger/chart_of_accounts_screen_state.h"
#include "screens/ledger/journal_entries_screen_state.h"
#include "screens/ledger/journal_entry_editor_state.h"
#include "screens/records/clients_screen_state.h"
#include "services/guest_backup.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_context.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"
#include "support/store_fixture.h"
#include "support/warnings_caught.h"

namespace venquil {
namespace {

using test::await;
using namespace Qt::Literals::StringLiterals;

// Leaves out the company for a row of c1, the one World opens; c2 is passed for a row that must
// stay hidden there. The other fields are fixed, so rows differ by id, name and company alone.
Client client(const QString& id, const QString& name, const QString& company = u"c1"_s) {
  return Client({.id = id,
                 .companyId = company,
                 .businessName = name,
                 .primaryContactName = u"Bo"_s,
                 .email = u"bo@example.com"_s,
                 .phone = u"555"_s,
                 .address = u"1 Road"_s,
                 .paymentTerms = u"Net 15"_s});
}

// Reads the model's records in their order, not the data behind its indexes, so a comparison with
// a list of names checks both which rows are there and where they stand.
QStringList names(const RecordListModel<Client>& model) {
  QStringList out;
  for (const Client& c : model.records())
    out << c.businessName();
  return out;
}

// A signed-in owner at work in c1, with two clients there and one in c2.
struct World : test::StoreOverFakes<> {
  // Opens c1 and signs the owner in before the clients are added. The adds are awaited one by one,
  // which gives the order Alder, Birch that the tests start from. Xylem belongs to c2: it is in
  // the store as well, but a list bound to c1 must not show it.
  World() {
    store.setCurrentUserEmail(u"ann@example.com"_s);
    store.setCurrentCompany(acme);
    store.setCurrentStaff(owner);
    for (const Client& c :
         {client(u"k1"_s, u"Alder"_s), client(u"k2"_s, u"Birch"_s), client(u"k9"_s, u"Xylem"_s, u"c2"_s)})
      await(store.addClient(c));
  }

  // These are filled in before the constructor's body runs, so the body can already open acme and
  // sign in owner.
  Company acme{{.id = u"c1"_s, .name = u"Acme"_s, .ownerEmail = u"ann@example.com"_s}};
  Company other{{.id = u"c2"_s, .name = u"Other"_s, .ownerEmail = u"ann@example.com"_s}};
  Staff owner{{.id = u"s1"_s, .companyId = u"c1"_s, .name = u"Ann"_s, .role = u"owner"_s, .pin = u"1234"_s}};
};

// Takes World as a second base, so a test uses store, cloud and acme directly, with c1 already
// open when its body starts.
class BoundListsTest : public ::testing::Test, public World {
 protected:
  // The model testers below run in Warning mode, where a broken model rule is only logged and
  // fails nothing by itself. This check turns such a warning into a failed test.
  void TearDown() override { EXPECT_TRUE(test::WarningsCaught::warnings().isEmpty()) << test::WarningsCaught::text(); }

  // As a member it is made before the test body and still alive in TearDown, which reads what was
  // caught.
  test::WarningsCaught warnings;
};

// Every case runs on a World of its own, made in the loop, so a client added or deleted by one
// case is not there for the next.
TEST_F(BoundListsTest, EachChangeOfTheStoreReachesTheBoundRowsRowByRow) {
  struct Case {
    const char* what;
    // Gets the case's own World as an argument. The fixture is a World too, but the model under
    // test is not bound to that one.
    std::function<void(World&)> change;
    QStringList shown;
    bool reset;  // whether the model may read the list again as a whole
  };
  const Case cases[] = {
      {"a client added goes last",
       [](World& t) { await(t.store.addClient(client(u"k3"_s, u"Cedar"_s))); },
       {u"Alder"_s, u"Birch"_s, u"Cedar"_s},
       false},
      {"a client changed stays where it stands",
       [](World& t) {
         // All the fields change at once, yet the row must stay second: Alder, Birch becomes
         // Alder, Beech. The empty optional that comes back is what the test takes for success.
         const MockDbService::ClientChanges changes{.address = u"2 Road"_s,
                                                    .businessName = u"Beech"_s,
                                                    .email = u"b@example.com"_s,
                                                    .paymentTerms = u"Net 30"_s,
                                                    .phone = u"556"_s,
                                                    .primaryContactName = u"Cy"_s};
         EXPECT_FALSE(await(t.store.updateClient(u"k2"_s, changes)).has_value());
       },
       {u"Alder"_s, u"Beech"_s},
       false},
      {"a client deleted leaves the others",
       [](World& t) { EXPECT_FALSE(await(t.store.deleteClient(u"k1"_s)).has_value()); },
       {u"Birch"_s},
       false},
      {"another company's client is not shown",
       [](World& t) { await(t.store.addClient(client(u"k8"_s, u"Walnut"_s, u"c2"_s))); },
       {u"Alder"_s, u"Birch"_s},
       false},
      {"another company opened shows its clients",
       [](World& t) { t.store.setCurrentCompany(t.other); },
       {u"Xylem"_s},
       true},
      {"a sign-out shows none", [](World& t) { await(t.store.clearSession()); }, {}, true},
      {"a restore shows the backup's records once the company is open again",
       [](World& t) {
         // The backup holds neither k1 nor k2, and the case expects Elm and Fir alone, so a
         // restore must replace the records in memory and not add to them.
         WorkspaceLists lists;
         lists.of<Company>() = {t.acme};
         lists.of<Staff>() = {t.owner};
         lists.of<Client>() = {client(u"k5"_s, u"Elm"_s), client(u"k6"_s, u"Fir"_s)};
         const std::string backup = GuestBackup::encode(lists);
         EXPECT_FALSE(await(t.store.restoreFromBackup(QByteArray::fromStdString(backup))).has_value());
         // The rows are expected once acme is set again, so this has to come after the restore has
         // been awaited.
         t.store.setCurrentCompany(t.acme);
       },
       {u"Elm"_s, u"Fir"_s},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the model, the tester and the spy, so it is destroyed after them; the model
    // is bound to this world's workspace.
    World world;
    BoundRecordList<Client> model(world.store.workspace());
    // Attached before the change, so it checks the signals the model sends while the rows move,
    // not just the list at the end.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(names(model), (QStringList{u"Alder"_s, u"Birch"_s}));
    // Made after the first read of the list, so filling the model at the start is not counted as a
    // reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    c.change(world);
    // Queued calls run first, so a notice the store has posted reaches the model before its rows
    // are compared.
    test::deliverQueued();
    EXPECT_EQ(names(model), c.shown);
    // Where reset is true the count is not looked at: such a case passes with a reset or without
    // one.
    if (!c.reset) {
      EXPECT_EQ(resets.count(), 0) << "a change of one row reset the whole list";
    }
  }
}

TEST_F(BoundListsTest, ADeletedRowLeavesTheOthersWhereTheyWere) {
  // Alder and Birch hold rows 0 and 1, so client m%1 for i stands at row i + 2: m8 at row 10, m20
  // at 22, m38 at 40.
  for (int i = 0; i < 50; ++i)
    await(store.addClient(client(u"m%1"_s.arg(i), u"Maple %1"_s.arg(i))));
  BoundRecordList<Client> model(store.workspace());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  // Qt moves a persistent index when the model announces rows removed above it, and makes it
  // invalid, with row -1, on a reset. The row numbers below therefore also tell a removal from a
  // list read again as a whole.
  const QPersistentModelIndex before(model.index(10));
  const QPersistentModelIndex after(model.index(40));
  ASSERT_EQ(model.at(10).id(), u"m8"_s);
  // m20 stands at row 22, between the two indexes: row 10 must stay, row 40 must move.
  EXPECT_FALSE(await(store.deleteClient(u"m20"_s)).has_value());
  EXPECT_EQ(before.row(), 10);
  EXPECT_EQ(model.at(before.row()).id(), u"m8"_s);
  EXPECT_EQ(after.row(), 39) << "the rows below moved up by one";
  EXPECT_EQ(model.at(after.row()).id(), u"m38"_s);
  // Two clients from World and fifty added here, less the deleted one: 2 + 50 - 1. Xylem of c2 is
  // not counted.
  EXPECT_EQ(model.size(), 51);
}

// The page is built after the company is set but before loadCompanyData, so it has to fill itself
// from a later notice.
TEST_F(BoundListsTest, APageOpenedBeforeItsCompanysRecordsArriveShowsThemWhenTheyDo) {
  // The company's clients are in the cloud, not yet in memory.
  for (const Client& c : {client(u"k4"_s, u"Dogwood"_s), client(u"k5"_s, u"Elm"_s)})
    await(cloud.save(c));
  // After this the clients World added are no longer in memory either, which is why the page
  // starts empty below. They come back with loadCompanyData, together with the two saved straight
  // to the cloud.
  await(store.loadCloudData(u"ann@example.com"_s));
  store.setCurrentCompany(acme);
  test::RecordingContext context;
  ClientsScreenState page(context, store);
  QSignalSpy changed(&page, &ClientsScreenState::recordsChanged);
  EXPECT_TRUE(page.clients().isEmpty());

  await(store.loadCompanyData(u"c1"_s));
  QStringList shown;
  for (const Client& c : page.clients())
    shown << c.businessName();
  // The fakes keep documents by id.
  EXPECT_EQ(shown, (QStringList{u"Alder"_s, u"Birch"_s, u"Dogwood"_s, u"Elm"_s}));
  // The load may tell the page in one step or in several, so the test asks for at least one notice
  // and not an exact number.
  EXPECT_GE(changed.count(), 1);
}

// Holds back every query of a company's records until the gate opens.
class LateDatabase : public test::RecordingDocumentDatabase {
 public:
  // The promise is started here so that futures taken from it wait until finish is called.
  LateDatabase() { gate.start(); }
  // One promise stands behind all the held queries, so a single release lets them go together.
  // Once finished it stays finished, and a query made later passes without waiting.
  QPromise<void> gate;

  void release() { gate.finish(); }

  // The arguments are taken by value because the coroutine may be suspended at the gate long after
  // the caller's own strings are gone; they live in its frame until they are moved on.
  QCoro::Task<backend::Documents> query(QString collection, backend::FieldFilter filter) override {
    // Companies and staff are answered at once, so restoring a session can find the company and
    // the member while the other collections wait.
    if (collection != u"companies"_s && collection != u"staff"_s) {
      QFuture<void> opened = gate.future();
      co_await opened;
    }
    // The base is asked only after the gate has opened, so the answer is what the database holds
    // at that time.
    auto answer = RecordingDocumentDatabase::query(std::move(collection), std::move(filter));
    backend::Documents documents = co_await std::move(answer);
    co_return documents;
  }
};

// Builds its own services instead of using the fixture, because the store here has to stand on a
// LateDatabase.
TEST(RestoredSession, ThePagesShowTheyAreLoadingUntilTheCompanysRecordsArrive) {
  test::ScriptedSignInService signIn;
  LateDatabase database;
  // The cloud refers to the database and the store to all three services, so they are declared in
  // this order and destroyed in the reverse one.
  FirestoreService cloud{database};
  test::MemoryPreferences preferences;
  MockDbService store{signIn, cloud, preferences};
  const LogCapture quiet;
  // Used for its acme and owner values; its store is separate from the one under test.
  const World seed;
  await(cloud.save(seed.acme));
  await(cloud.save(seed.owner));
  await(cloud.save(client(u"k4"_s, u"Dogwood"_s)));
  // The session is saved while company and member are set, and both are cleared afterwards, so
  // what the store holds after restoreSession has come from the restore and is not left over.
  store.setCurrentCompany(seed.acme);
  store.setCurrentStaff(seed.owner);
  store.setCurrentUserEmail(u"ann@example.com"_s);
  await(store.saveSession());
  store.setCurrentCompany(std::nullopt);
  store.setCurrentStaff(std::nullopt);

  // The gate is still closed here. A restore that waited for the clients would never come back
  // from this await, so getting past it shows the records load in the background.
  EXPECT_TRUE(await(store.restoreSession(u"ann@example.com"_s, MockDbService::SessionRecords::inBackground)));
  // The company and member are known at once; the records are still held back.
  ASSERT_TRUE(store.currentCompany().has_value());
  EXPECT_EQ(store.currentStaff()->id(), u"s1"_s);
  test::RecordingContext context;
  ClientsScreenState clients(context, store);
  DashboardPageState invoices(context, store);
  JournalEntriesState journal(context, store);
  ChartOfAccountsState chart(context, store);
  EXPECT_TRUE(clients.isLoading());
  EXPECT_TRUE(invoices.isLoading());
  EXPECT_TRUE(journal.isLoading());
  EXPECT_TRUE(chart.isLoading());
  EXPECT_TRUE(clients.clients().isEmpty());

  QSignalSpy changed(&clients, &ClientsScreenState::recordsChanged);
  // The journal and the chart have no records either way: only the notice
  // tells their pages to trade the loading line for the empty text.
  QSignalSpy journalTold(&journal, &JournalEntriesState::entriesChanged);
  QSignalSpy chartTold(&chart, &ChartOfAccountsState::changed);
  // From here the held queries can finish, but nothing can be awaited for the background load, so
  // the test runs the event loop until the clients page stops loading, for ten seconds at most.
  database.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clients.isLoading(); }, 10000));
  test::deliverQueued();
  ASSERT_EQ(clients.clients().size(), 1);
  EXPECT_EQ(clients.clients().first().businessName(), u"Dogwood"_s);
  EXPECT_FALSE(invoices.isLoading());
  EXPECT_FALSE(journal.isLoading());
  EXPECT_FALSE(chart.isLoading());
  EXPECT_GE(changed.count(), 1);
  EXPECT_GE(journalTold.count(), 1);
  EXPECT_GE(chartTold.count(), 1);
}

// A line must follow its account by id, not by place in the choices, since the places shift as
// accounts come and go.
TEST_F(BoundListsTest, TheJournalEditorKeepsTheChosenAccountWhenTheListChangesUnderIt) {
  const auto account = [](const QString& id, const QString& code, const QString& name) {
    return Account({.id = id, .code = code, .name = name, .type = AccountType::asset, .companyId = u"c1"_s});
  };
  // Stored out of code order: the choices read by code all the same.
  await(store.addAccount(account(u"a2"_s, u"2000"_s, u"Loans"_s)));
  await(store.addAccount(account(u"a1"_s, u"1000"_s, u"Cash"_s)));
  test::RecordingContext context;
  JournalEntryEditorState editor(context, store, std::nullopt, false);
  ASSERT_EQ(editor.accountChoices(), (QStringList{u"1000 - Cash"_s, u"2000 - Loans"_s}));
  editor.chooseAccount(0, 1);
  ASSERT_EQ(editor.lines().at(0).accountId(), u"a2"_s);

  QSignalSpy changed(&editor, &JournalEntryEditorState::accountsChanged);
  // One comes before the chosen one, and the first goes.
  await(store.addAccount(account(u"a3"_s, u"1500"_s, u"Stock"_s)));
  // Stock, code 1500, comes in before Loans and pushes it from place 1 to 2; deleting Cash brings
  // it back to 1. The checks on id and name show that place 1 is still the same account.
  EXPECT_FALSE(await(store.deleteAccount(u"a1"_s)).has_value());
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(editor.accountChoices(), (QStringList{u"1500 - Stock"_s, u"2000 - Loans"_s}));
  EXPECT_EQ(editor.accountIndex(0), 1);
  EXPECT_EQ(editor.lines().at(0).accountId(), u"a2"_s);
  EXPECT_EQ(editor.lines().at(0).accountName(), u"Loans"_s);

  // Its account gone, the line keeps it and shows no choice.
  EXPECT_FALSE(await(store.deleteAccount(u"a2"_s)).has_value());
  // -1 means no choice is selected. The line's own accountId is not cleared along with it.
  EXPECT_EQ(editor.accountIndex(0), -1);
  EXPECT_EQ(editor.lines().at(0).accountId(), u"a2"_s);
}

}  // namespace
}  // namespace venquil
