/*
 * Drives the embedded backend against a real data file and checks both what it answers and how it
 * refuses. A DocumentStore test starts with two accounts, their companies and Ann's records, then
 * makes blocking calls through await() or captures the raised error with refusal(). The account
 * signed in on a backend is shared state: it decides what later document calls may do, so the
 * order of signInAs() and the calls matters. Several tests also open the file with plain SQLite,
 * to damage it, take it back to older tables or check its integrity. Others run two backends on
 * one file to see that their writes neither tear nor overwrite one another.
 */
#include "support/embedded_fixture.h"
#include "support/print.h"

#include <rapidjson/document.h>
#include <sqlite3.h>
#include <QFile>
#include <functional>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>

namespace venquil::test {
namespace {

using backend::DeleteBatch;
using backend::Documents;
using backend::FieldFilter;
using backend::embedded::EmbeddedBackend;
namespace codes = backend::codes;

// Compact text makes comparisons strict: key order and the spelling of numbers count, not just the
// values.
std::string text(const json::Value& v) { return json::toCompact(v); }

// Sets a document from JSON text.
void put(EmbeddedBackend& b, const char* collection, const char* id, std::string_view data) {
  // The parsed document is held here until await() returns, so it outlives the write. An error
  // from set() passes through to the caller, which is how refused writes are tested with put()
  // inside refusal().
  const json::Document d = json::parse(data);
  await(b.documents().set(QString::fromUtf8(collection), QString::fromUtf8(id), d));
}

QStringList ids(const Documents& d) { return d.ids(); }

bool integrityOk(const QString& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
  const bool ok = sqlite3_step(stmt) == SQLITE_ROW &&
                  std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
  // The column text belongs to the statement, so `ok` has to be worked out before this. The
  // statement in turn has to go before the connection, because sqlite3_close() refuses to close
  // while a statement is open.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return ok;
}

// Ann owns company cA with a record in every collection; Bob owns cB.
class DocumentStore : public EmbeddedFixture {
 protected:
  // Creating an account also signs it in, so each company is stored by the owner it names. Bob
  // comes first and Ann last, which leaves Ann signed in when a test body starts.
  void SetUp() override {
    EmbeddedFixture::SetUp();
    backend_ = open();
    auto& s = backend_->signIn();
    bobUid_ =
        await(s.createUserWithEmailAndPassword(QStringLiteral("bob@example.com"), QStringLiteral("secret1"))).uid();
    put(*backend_, "companies", "cB", companyJson("cB", bobUid_));
    annUid_ =
        await(s.createUserWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret1"))).uid();
    // Stored ahead of the records below, since a record is judged by who owns the company in its
    // companyId.
    put(*backend_, "companies", "cA", companyJson("cA", annUid_));
    for (const char* c : {"staff", "invoices", "clients", "catalogItems", "accounts", "journalEntries", "payments"}) {
      // Ids follow the pattern "<collection>-a1", such as "invoices-a1", and the data is the same
      // in each collection. Tests compare against exactly this text to show that a record was left
      // alone.
      put(*backend_, c, (std::string(c) + "-a1").c_str(), R"({"companyId":"cA","n":1})");
    }
  }

  // The owner address is the same for each company and belongs to neither account, so ownership
  // rests on ownerUid. The id and uid are pasted in without escaping and must not contain quotes
  // or backslashes.
  std::string companyJson(const char* id, const QString& owner) {
    return std::string(R"({"id":")") + id + R"(","name":"Co","ownerEmail":"x@example.com","ownerUid":")" +
           owner.toStdString() + R"("})";
  }

  // Works for either account because SetUp gives both the same password. The switch lasts until
  // the next sign-in or sign-out on backend_.
  void signInAs(const char* email) {
    await(backend_->signIn().signInWithEmailAndPassword(QString::fromUtf8(email), QStringLiteral("secret1")));
  }

  // Tests that reopen the file or need it free call reset() here first, which closes this
  // connection, and may then assign a fresh one from open().
  std::unique_ptr<EmbeddedBackend> backend_;
  QString annUid_;
  QString bobUid_;
};

TEST_F(DocumentStore, IntegersStayIntegersRealsStayRealsAndKeyOrderIsKept) {
  // The text has to come back character for character. "z" before "a" shows that keys are not
  // sorted, 2.0 must not shrink to 2, and the null member must stay present.
  const std::string data =
      R"({"companyId":"cA","z":1,"a":2.0,"big":9007199254740993,"neg":-5,"r":0.1,"t":true,"nil":null,)"
      R"("lines":[{"debitCents":12345,"creditCents":0}],"s":"é ✅"})";
  put(*backend_, "journalEntries", "j1", data);
  const Documents got = await(backend_->documents().get(QStringLiteral("journalEntries"), QStringLiteral("j1")));
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got.id(0), QStringLiteral("j1"));
  EXPECT_EQ(text(got.data(0)), data);
  EXPECT_TRUE(got.data(0)["a"].IsDouble());
  EXPECT_TRUE(got.data(0)["lines"][0]["debitCents"].IsInt64());
  // This is 2^53 + 1, which a double cannot hold: a detour through floating point would give
  // 9007199254740992.
  EXPECT_EQ(got.data(0)["big"].GetInt64(), 9007199254740993);
}

TEST_F(DocumentStore, SetReplacesTheWholeDocumentAndDeletingAMissingOneIsNoError) {
  put(*backend_, "clients", "k1", R"({"companyId":"cA","logo":"x","name":"A"})");
  // Leaves out "name", which a merge would have kept. The null for "logo" is stored as a value and
  // does not mean that the member should go.
  put(*backend_, "clients", "k1", R"({"companyId":"cA","logo":null})");
  Documents got = await(backend_->documents().get(QStringLiteral("clients"), QStringLiteral("k1")));
  EXPECT_EQ(text(got.data(0)), R"({"companyId":"cA","logo":null})");

  // Removes the same id twice and then an id that was never stored. Reading a removed document
  // gives an empty result, not an error.
  await(backend_->documents().remove(QStringLiteral("clients"), QStringLiteral("k1")));
  EXPECT_TRUE(await(backend_->documents().get(QStringLiteral("clients"), QStringLiteral("k1"))).isEmpty());
  EXPECT_NO_THROW(await(backend_->documents().remove(QStringLiteral("clients"), QStringLiteral("k1"))));
  EXPECT_NO_THROW(await(backend_->documents().remove(QStringLiteral("clients"), QStringLiteral("never"))));
}

TEST_F(DocumentStore, ACreateOverAnyTakenIdIsRefusedAsTakenAndChangesNothing) {
  auto& db = backend_->documents();
  const json::Document first = json::parse(R"({"companyId":"cA","name":"first"})");
  const json::Document second = json::parse(R"({"companyId":"cA","name":"second"})");
  await(db.create(u"clients"_qs, u"k1"_qs, first));
  // Turns the outcome into one comparable string: the error code, or "created" when nothing was
  // thrown. Exceptions of other types are not caught and fail the test.
  const auto refusedCode = [&](const QString& collection, const QString& id, const json::Value& data) {
    try {
      await(db.create(collection, id, data));
    } catch (const backend::BackendError& e) {
      return e.code();
    }
    return QStringLiteral("created");
  };
  EXPECT_EQ(refusedCode(u"clients"_qs, u"k1"_qs, second), codes::kAlreadyExists);
  EXPECT_EQ(text(await(db.get(u"clients"_qs, u"k1"_qs)).data(0)), R"({"companyId":"cA","name":"first"})");

  // Another account's id is taken too: the id is judged before the rules,
  // so the creator can pick another rather than be refused for good.
  signInAs("bob@example.com");
  // Valid data for Bob's own company, so the rules alone would let it through. The refusal can
  // therefore come only from the id being taken.
  const json::Document bobs = json::parse(R"({"companyId":"cB","name":"bob"})");
  EXPECT_EQ(refusedCode(u"clients"_qs, u"clients-a1"_qs, bobs), codes::kAlreadyExists);
  // A free id still goes through the rules.
  EXPECT_EQ(refusedCode(u"clients"_qs, u"k2"_qs, first), codes::kPermissionDenied);
  // The same id that was just refused with Ann's data now succeeds, which also shows that the
  // refused attempt left nothing behind.
  EXPECT_EQ(refusedCode(u"clients"_qs, u"k2"_qs, bobs), u"created"_qs);
  signInAs("ann@example.com");
  EXPECT_EQ(text(await(db.get(u"clients"_qs, u"clients-a1"_qs)).data(0)), R"({"companyId":"cA","n":1})");
}

// Covers the two filter kinds, the order of results and the empty list of values. Ann owns all the
// companies made here, so the queries pass the rules.
TEST_F(DocumentStore, QueriesByEqualityAndByAnyNumberOfValuesInIdOrder) {
  QStringList owned;
  for (int i = 0; i < 45; ++i) {  // more values than one cloud query takes
    // Starting at 100 keeps the numbers three digits wide, so the order of the ids as text matches
    // the order of i: "s100" comes first and "s144" is at index 44.
    const std::string id = "c" + std::to_string(100 + i);
    put(*backend_, "companies", id.c_str(), companyJson(id.c_str(), annUid_));
    put(*backend_, "staff", ("s" + std::to_string(100 + i)).c_str(), R"({"companyId":")" + id + R"("})");
    owned << QString::fromStdString(id);
  }
  auto& db = backend_->documents();
  // The record "staff-a1" belongs to cA, which is not in the list, so the answer holds 45
  // documents and not 46.
  const Documents staff = await(db.query(QStringLiteral("staff"), FieldFilter::isOneOf(u"companyId"_qs, owned)));
  EXPECT_EQ(staff.size(), 45);
  EXPECT_EQ(staff.id(0), QStringLiteral("s100"));
  EXPECT_EQ(staff.id(44), QStringLiteral("s144"));

  EXPECT_EQ(ids(await(db.query(u"staff"_qs, FieldFilter::equals(u"companyId"_qs, u"cA"_qs)))),
            QStringList{u"staff-a1"_qs});
  // The 45 companies made above plus cA from SetUp make 46.
  EXPECT_EQ(await(db.query(u"companies"_qs, FieldFilter::equals(u"ownerUid"_qs, annUid_))).size(), 46);
  // No values match no documents. The answer is empty; it is neither an error nor the whole
  // collection.
  EXPECT_TRUE(await(db.query(u"staff"_qs, FieldFilter::isOneOf(u"companyId"_qs, QStringList{}))).isEmpty());
}

TEST_F(DocumentStore, AFieldNameAQueryCannotUseIsABadRequest) {
  auto& db = backend_->documents();
  // The empty name, a quote, a backslash, a NUL inside the name and a line break. Each must be
  // turned down as a bad argument before it can act as part of a query.
  const QString names[] = {u""_qs, u"a\"b"_qs, u"a\\b"_qs, QStringLiteral("company") + QChar(u'\0') + u"Id"_qs,
                           u"a\nb"_qs};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const auto e = refusal([&] { await(db.query(u"invoices"_qs, FieldFilter::equals(name, u"cA"_qs))); });
    EXPECT_EQ(e.code(), codes::kInvalidArgument);
    // The message must not carry the NUL along, since code that treats the text as a C string
    // would cut it off there.
    EXPECT_FALSE(e.text().contains(QChar(u'\0')));
  }
}

// Bob asks for Ann's documents and for documents nobody has, in the same
// shape: each pair must get the same answer, or the answers would tell him
// what Ann keeps.
TEST_F(DocumentStore, AnswersAndRefusalsDoNotTellWhetherAnotherAccountsDocumentExists) {
  // These two records make the guesses below hit something real: "Secret Co" and "1234" match
  // stored data, while "Nobody Ltd" and "9999" match nothing.
  put(*backend_, "invoices", "inv-secret", R"({"companyId":"cA","customerName":"Secret Co"})");
  put(*backend_, "staff", "staff-pin", R"({"companyId":"cA","pin":"1234"})");
  signInAs("bob@example.com");
  auto& db = backend_->documents();
  // Folds an answer or an error into one string. The ids, the code and the message text all take
  // part in the comparison, so even a difference in wording between the two cases would show.
  const auto outcome = [](const std::function<Documents()>& run) {
    try {
      return u"answer: "_qs + run().ids().join(u',');
    } catch (const backend::BackendError& e) {
      return e.code() + u": "_qs + e.text();
    }
  };
  const auto get = [&](const QString& collection, const QString& id) {
    return outcome([&] { return await(db.get(collection, id)); });
  };
  const auto query = [&](const QString& collection, const FieldFilter& filter) {
    return outcome([&] { return await(db.query(collection, filter)); });
  };
  const auto eq = [](const char* field, const QString& value) {
    return FieldFilter::equals(QString::fromUtf8(field), value);
  };
  // Both calls of a pair run while this table is being built, with Bob signed in. `refused` tells
  // the two kinds of case apart: a get by id gives an empty answer, while the queries are refused.
  // In the query for several companies Bob's own cB is in both lists, so the other id is what
  // causes the refusal.
  const struct {
    const char* name;
    QString existing;
    QString missing;
    bool refused;
  } cases[] = {
      {"invoice by id", get(u"invoices"_qs, u"invoices-a1"_qs), get(u"invoices"_qs, u"invoices-none"_qs), false},
      {"company by id", get(u"companies"_qs, u"cA"_qs), get(u"companies"_qs, u"c-none"_qs), false},
      {"invoices by customer", query(u"invoices"_qs, eq("customerName", u"Secret Co"_qs)),
       query(u"invoices"_qs, eq("customerName", u"Nobody Ltd"_qs)), true},
      {"companies by owner address", query(u"companies"_qs, eq("ownerEmail", u"x@example.com"_qs)),
       query(u"companies"_qs, eq("ownerEmail", u"none@example.com"_qs)), true},
      {"staff by PIN", query(u"staff"_qs, eq("pin", u"1234"_qs)), query(u"staff"_qs, eq("pin", u"9999"_qs)), true},
      {"records by company", query(u"clients"_qs, eq("companyId", u"cA"_qs)),
       query(u"clients"_qs, eq("companyId", u"c-none"_qs)), true},
      {"staff of several companies",
       query(u"staff"_qs, FieldFilter::isOneOf(u"companyId"_qs, QStringList{u"cB"_qs, u"cA"_qs})),
       query(u"staff"_qs, FieldFilter::isOneOf(u"companyId"_qs, QStringList{u"cB"_qs, u"c-none"_qs})), true},
      {"companies by owner id", query(u"companies"_qs, eq("ownerUid", annUid_)),
       query(u"companies"_qs, eq("ownerUid", u"no-such-uid"_qs)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.existing, c.missing);
    // Equal strings alone would also pass if both calls were wrongly allowed, so the kind of
    // outcome is checked too. An empty answer reads "answer: " here, a refusal starts with the
    // error code.
    EXPECT_EQ(c.existing.startsWith(u"permission-denied"), c.refused) << c.existing.toStdString();
  }
}

TEST_F(DocumentStore, CompaniesByTheAccountsOwnAddressLeaveOutThoseOfOtherOwners) {
  // Ann is still signed in and may store this, because ownerUid is hers even though the address is
  // Bob's. It is the document that must not turn up in Bob's query.
  put(*backend_, "companies", "c-ann-names-bob",
      R"({"ownerEmail":"bob@example.com","ownerUid":")" + annUid_.toStdString() + R"("})");
  signInAs("bob@example.com");
  put(*backend_, "companies", "c-bob",
      R"({"ownerEmail":"bob@example.com","ownerUid":")" + bobUid_.toStdString() + R"("})");
  auto& db = backend_->documents();
  // Three companies concern Bob in some way: cB has another address, "c-ann-names-bob" has his
  // address but Ann's uid, and "c-bob" has both of his. Only the last fits the filter and is his
  // to read.
  EXPECT_EQ(ids(await(db.query(u"companies"_qs, FieldFilter::equals(u"ownerEmail"_qs, u"bob@example.com"_qs)))),
            QStringList{u"c-bob"_qs});
  // Results come in id order by character code, and '-' sorts before 'B', so "c-bob" precedes
  // "cB".
  EXPECT_EQ(ids(await(db.query(u"companies"_qs, FieldFilter::equals(u"ownerUid"_qs, bobUid_)))),
            (QStringList{u"c-bob"_qs, u"cB"_qs}));
}

// Gathers what a query hands over row by row; refuses the document named
// `refuse`.
class GatheringSink : public backend::DocumentSink {
 public:
  // The check comes before anything is stored, so after a refusal `ids` holds just the rows that
  // came earlier.
  void take(const QString& id, const json::Value& data) override {
    if (id == refuse) throw std::runtime_error("refused by the sink");
    ids.append(id);
    // A document without "i", such as the invoice from SetUp, is recorded as -1, so `ids` and
    // `values` stay the same length.
    values.append(data.HasMember("i") ? data["i"].GetInt() : -1);
  }
  QString refuse;
  QStringList ids;
  QList<int> values;
};

// Reads the same large result in two ways, as one Documents value and row by row into a sink, then
// damages one row in the middle and expects both ways to report it.
TEST_F(DocumentStore, ALargeResultComesWholeAndInOrderAndADamagedDocumentIsReportedAsSuch) {
  // Enough text for several of the engine's parse batches.
  const std::string filler(900, 'x');
  for (int i = 0; i < 700; ++i) {
    char id[16];
    // The zero padding makes text order equal to number order. "inv0699" also sorts before
    // "invoices-a1", because digits come before letters, which puts the invoice from SetUp last.
    std::snprintf(id, sizeof id, "inv%04d", i);
    put(*backend_, "invoices", id, R"({"companyId":"cA","i":)" + std::to_string(i) + R"(,"note":")" + filler + "\"}");
  }
  auto& db = backend_->documents();
  const Documents all = await(db.query(u"invoices"_qs, FieldFilter::equals(u"companyId"_qs, u"cA"_qs)));
  // 700 invoices from the loop and the one from SetUp. This is an ASSERT because the lines below
  // index into the result.
  ASSERT_EQ(all.size(), 701);
  for (int i = 0; i < 700; ++i) {
    ASSERT_EQ(all.id(i), QStringLiteral("inv%1").arg(i, 4, 10, QLatin1Char('0')));
    ASSERT_EQ(all.data(i)["i"].GetInt(), i);
    ASSERT_EQ(all.data(i)["note"].GetStringLength(), filler.size());
  }
  EXPECT_EQ(all.id(700), QStringLiteral("invoices-a1"));
  // Row by row, the same documents in the same order.
  const FieldFilter ofA = FieldFilter::equals(u"companyId"_qs, u"cA"_qs);
  auto gathered = std::make_shared<GatheringSink>();
  await(db.queryInto(u"invoices"_qs, ofA, gathered));
  // Index 350 is checked below as a sample of the data; here the ids prove the order of the whole
  // result.
  EXPECT_EQ(gathered->ids, all.ids());
  ASSERT_EQ(gathered->values.size(), 701);
  EXPECT_EQ(gathered->values[350], 350);
  // A sink's refusal ends the read and reaches the caller.
  auto refusing = std::make_shared<GatheringSink>();
  refusing->refuse = u"inv0100"_qs;
  EXPECT_THROW(await(db.queryInto(u"invoices"_qs, ofA, refusing)), std::runtime_error);
  // The rows "inv0000" to "inv0099" were taken before "inv0100" was refused, and none after it, so
  // the read really stopped there.
  EXPECT_EQ(refusing->ids.size(), 100);

  // Nested deeper than any record may be: the file's own JSON accepts it, the
  // program's reader does not.
  const std::string deep = R"({"companyId":"cA","x":)" + std::string(300, '[') + std::string(300, ']') + "}";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
  // Changes the stored text behind the backend's back, through a second connection while backend_
  // stays open. The row lies halfway through the result, so good rows precede the damaged one.
  const std::string update =
      "UPDATE documents SET data = '" + deep + "' WHERE collection = 'invoices' AND id = 'inv0350'";
  ASSERT_EQ(sqlite3_exec(raw, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  // One unreadable row fails the query as a whole. Leaving the row out would look to the caller
  // like a shorter but complete result.
  const auto e = refusal([&] { await(db.query(u"invoices"_qs, FieldFilter::equals(u"companyId"_qs, u"cA"_qs))); });
  EXPECT_EQ(e.code(), codes::kDataLoss);
  EXPECT_TRUE(e.text().startsWith(u"A stored document is damaged")) << e.text().toStdString();
  const auto rowByRow = refusal([&] { await(db.queryInto(u"invoices"_qs, ofA, std::make_shared<GatheringSink>())); });
  EXPECT_EQ(rowByRow.code(), codes::kDataLoss);
  EXPECT_TRUE(rowByRow.text().startsWith(u"A stored document is damaged")) << rowByRow.text().toStdString();
  // The engine goes on reading.
  EXPECT_EQ(await(db.query(u"clients"_qs, FieldFilter::equals(u"companyId"_qs, u"cA"_qs))).size(), 1);
}

TEST_F(DocumentStore, ABatchDeletesEverythingOrNothing) {
  auto& db = backend_->documents();
  signInAs("bob@example.com");
  // Stored while Bob is signed in, because Ann could not put a record into cB.
  put(*backend_, "invoices", "bob-inv", R"({"companyId":"cB"})");
  signInAs("ann@example.com");

  DeleteBatch mixed;
  // The deletion Ann is allowed to make comes first. If the batch were applied piece by piece,
  // this invoice would be gone before the refusal; the get below finds it still there.
  mixed.remove(u"invoices"_qs, u"invoices-a1"_qs);
  mixed.remove(u"invoices"_qs, u"bob-inv"_qs);  // not Ann's
  const auto e = refusal([&] { await(db.commit(mixed)); });
  EXPECT_TRUE(e.text().contains(u"permission-denied"));
  EXPECT_EQ(await(db.get(u"invoices"_qs, u"invoices-a1"_qs)).size(), 1);

  // The company goes first in the batch; its records still count as Ann's.
  DeleteBatch all;
  all.remove(u"companies"_qs, u"cA"_qs);
  for (const char* c : {"staff", "invoices", "clients", "catalogItems", "accounts", "journalEntries", "payments"}) {
    all.remove(QString::fromUtf8(c), QString::fromUtf8(c) + u"-a1"_qs);
  }
  // As with a single remove, an id that does not exist does not make the batch fail.
  all.remove(u"clients"_qs, u"no-such-client"_qs);
  await(db.commit(all));
  EXPECT_TRUE(await(db.get(u"companies"_qs, u"cA"_qs)).isEmpty());
  EXPECT_TRUE(await(db.query(u"companies"_qs, FieldFilter::equals(u"ownerUid"_qs, annUid_))).isEmpty());
}

TEST_F(DocumentStore, ABatchOfWritesIsJudgedLikeSetsAndLandsWholeOrNotAtAll) {
  auto& db = backend_->documents();
  signInAs("ann@example.com");
  // Builds a batch of writes to "invoices" from pairs of id and JSON text. Ids already in use are
  // replaced and free ones are created, as a set does.
  const auto batchOf = [](std::initializer_list<std::pair<const char*, std::string>> writes) {
    backend::WriteBatch batch;
    for (const auto& [id, data] : writes)
      batch.set(u"invoices"_qs, QString::fromUtf8(id), data);
    return batch;
  };
  // Gives "none" for a missing document, so that presence and content can be checked with one
  // comparison.
  const auto dataOf = [&](const char* id) {
    const Documents got = await(db.get(u"invoices"_qs, QString::fromUtf8(id)));
    return got.isEmpty() ? std::string("none") : text(got.data(0));
  };

  // A write Ann may not make (into Bob's company) takes the whole batch down.
  const auto e = refusal([&] {
    // The two writes before the forbidden one are a new document and a change to an existing one.
    // Afterwards "new1" must be missing and "invoices-a1" must still have n = 1.
    await(db.commitWrites(batchOf({{"new1", R"({"companyId":"cA","n":2})"},
                                   {"invoices-a1", R"({"companyId":"cA","n":3})"},
                                   {"bob-new", R"({"companyId":"cB"})"}})));
  });
  EXPECT_TRUE(e.text().startsWith(u"permission-denied"));
  EXPECT_EQ(dataOf("new1"), "none");
  EXPECT_EQ(dataOf("invoices-a1"), R"({"companyId":"cA","n":1})");

  // Moving one of Ann's records out of her company is refused as a set is.
  EXPECT_TRUE(refusal([&] {
                await(db.commitWrites(batchOf({{"invoices-a1", R"({"companyId":"cB"})"}})));
              })
                  .text()
                  .startsWith(u"permission-denied"));

  // The same two writes without the one for Bob's company go through, so that third write was what
  // brought the first batch down.
  await(db.commitWrites(
      batchOf({{"new1", R"({"companyId":"cA","n":2})"}, {"invoices-a1", R"({"companyId":"cA","n":3})"}})));
  EXPECT_EQ(dataOf("new1"), R"({"companyId":"cA","n":2})");
  EXPECT_EQ(dataOf("invoices-a1"), R"({"companyId":"cA","n":3})");

  // With nobody signed in, even a write that names Ann's company is refused.
  await(backend_->signIn().signOut());
  EXPECT_TRUE(refusal([&] {
                await(db.commitWrites(batchOf({{"x", R"({"companyId":"cA"})"}})));
              })
                  .text()
                  .startsWith(u"permission-denied"));
}

TEST_F(DocumentStore, AnotherAccountCanNeitherReadNorWriteAnnsRecords) {
  signInAs("bob@example.com");
  auto& db = backend_->documents();
  const auto cA = FieldFilter::equals(u"companyId"_qs, u"cA"_qs);
  // Bob's own cB comes first in the list; having a right to one of the companies must not open the
  // other.
  const auto mixed = FieldFilter::isOneOf(u"companyId"_qs, QStringList{u"cB"_qs, u"cA"_qs});
  // Holds functions, so nothing runs until the loop below calls it through refusal(). Since each
  // attempt is refused and changes nothing, one case does not affect the next.
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"companies by Ann's uid",
       [&] { await(db.query(u"companies"_qs, FieldFilter::equals(u"ownerUid"_qs, annUid_))); }},
      {"companies by Ann's address",
       [&] { await(db.query(u"companies"_qs, FieldFilter::equals(u"ownerEmail"_qs, u"x@example.com"_qs))); }},
      {"staff by query", [&] { await(db.query(u"staff"_qs, cA)); }},
      {"invoices by query", [&] { await(db.query(u"invoices"_qs, cA)); }},
      {"journal by query", [&] { await(db.query(u"journalEntries"_qs, cA)); }},
      {"staff by is-one-of", [&] { await(db.query(u"staff"_qs, mixed)); }},
      {"empty collection of Ann's company",
       [&] { await(db.query(u"clients"_qs, FieldFilter::equals(u"companyId"_qs, u"cA"_qs))); }},
      {"invoices by another field",
       [&] { await(db.query(u"invoices"_qs, FieldFilter::equals(u"n"_qs, std::int64_t{1}))); }},
      {"write staff into Ann's company", [&] { put(*backend_, "staff", "s-new", R"({"companyId":"cA"})"); }},
      {"move Ann's invoice to Bob's company",
       [&] { put(*backend_, "invoices", "invoices-a1", R"({"companyId":"cB"})"); }},
      {"create a company owned by Ann", [&] { put(*backend_, "companies", "c-new", companyJson("c-new", annUid_)); }},
      {"take over Ann's company", [&] { put(*backend_, "companies", "cA", companyJson("cA", bobUid_)); }},
      {"document without a company", [&] { put(*backend_, "invoices", "loose", R"({"amount":1})"); }},
      {"delete Ann's invoice", [&] { await(db.remove(u"invoices"_qs, u"invoices-a1"_qs)); }},
      {"delete Ann's company", [&] { await(db.remove(u"companies"_qs, u"cA"_qs)); }},
      {"unknown collection", [&] { await(db.query(u"secrets"_qs, cA)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = refusal(c.run);
    EXPECT_EQ(e.code(), codes::kPermissionDenied);
    // The code alone is not enough here: the message has to contain the phrase as well, because
    // callers of this API can match on the text.
    EXPECT_TRUE(e.text().contains(u"permission-denied")) << e.text().toStdString();
  }
  // Ann's documents read as missing ones.
  for (const auto& [collection, id] :
       {std::pair{"companies", "cA"}, std::pair{"staff", "staff-a1"}, std::pair{"invoices", "invoices-a1"},
        std::pair{"journalEntries", "journalEntries-a1"}}) {
    EXPECT_TRUE(await(db.get(QString::fromUtf8(collection), QString::fromUtf8(id))).isEmpty()) << collection;
  }
  // Bob's own company works, and Ann's records are untouched.
  EXPECT_EQ(await(db.query(u"staff"_qs, FieldFilter::equals(u"companyId"_qs, u"cB"_qs))).size(), 0);
  signInAs("ann@example.com");
  // Read as Ann, since Bob would get an empty result whatever the state. The invoice still has its
  // text from SetUp and the company still has her uid, so neither the move nor the takeover left a
  // trace.
  EXPECT_EQ(text(await(db.get(u"invoices"_qs, u"invoices-a1"_qs)).data(0)), R"({"companyId":"cA","n":1})");
  EXPECT_EQ(await(db.get(u"companies"_qs, u"cA"_qs)).data(0)["ownerUid"].GetString(), annUid_.toStdString());
}

TEST_F(DocumentStore, NobodySignedInGetsPermissionDenied) {
  await(backend_->signIn().signOut());
  auto& db = backend_->documents();
  DeleteBatch batch;
  batch.remove(u"invoices"_qs, u"invoices-a1"_qs);
  // One call for each way into the documents: get, query, set, remove and a batch of deletions.
  // Unlike for a signed-in stranger, the get is refused here too and does not come back empty.
  const std::function<void()> calls[] = {
      [&] { await(db.get(u"companies"_qs, u"cA"_qs)); },
      [&] { await(db.query(u"companies"_qs, FieldFilter::equals(u"ownerEmail"_qs, u"x@example.com"_qs))); },
      [&] { put(*backend_, "companies", "c9", R"({"ownerUid":""})"); },
      [&] { await(db.remove(u"invoices"_qs, u"invoices-a1"_qs)); },
      [&] { await(db.commit(batch)); },
  };
  // The words after the code tell this refusal from the one given to a signed-in account without
  // rights.
  for (const auto& call : calls)
    EXPECT_TRUE(refusal(call).text().startsWith(u"permission-denied: nobody"));
}

TEST_F(DocumentStore, AccountsDocumentsPreferencesAndTheSessionSurviveReopening) {
  await(backend_->preferences().setValue(u"companyId"_qs, u"cA"_qs));
  await(backend_->preferences().setValue(u"local_guest_backup"_qs, u"{\"companies\":[]}"_qs));
  // Closes the file, so that what is read below has to come from disk and not from memory.
  backend_.reset();

  auto again = open();
  // No sign-in happens on the new backend: the session is restored from the file. The staff query
  // at the end shows that the rules accept the restored account as well.
  ASSERT_TRUE(again->signIn().currentUser());
  EXPECT_EQ(again->signIn().currentUser()->uid(), annUid_);
  EXPECT_EQ(await(again->preferences().value(u"companyId"_qs)), u"cA"_qs);
  EXPECT_EQ(await(again->preferences().value(u"local_guest_backup"_qs)), u"{\"companies\":[]}"_qs);
  EXPECT_EQ(await(again->documents().query(u"staff"_qs, FieldFilter::equals(u"companyId"_qs, u"cA"_qs))).size(), 1);
}

TEST_F(DocumentStore, PreferencesKeepTextByKey) {
  auto& p = backend_->preferences();
  // A key that was never set reads as nullopt. The same answer must come back after the removals
  // below, the second of which finds nothing to remove and is still no error.
  EXPECT_EQ(await(p.value(u"staffId"_qs)), std::nullopt);
  await(p.setValue(u"staffId"_qs, u"s1"_qs));
  await(p.setValue(u"staffId"_qs, u""_qs));
  EXPECT_EQ(await(p.value(u"staffId"_qs)), u""_qs);  // empty is a value, not a missing key
  await(p.remove(u"staffId"_qs));
  await(p.remove(u"staffId"_qs));
  EXPECT_EQ(await(p.value(u"staffId"_qs)), std::nullopt);
}

// Puts one key through sizes from a few characters to about 900,000, so that a write must replace
// the pieces of the value before it without leaving old ones behind.
TEST_F(DocumentStore, LargeValuesComeBackWholeThroughEveryChangeAndAReopening) {
  auto& p = backend_->preferences();
  // Text of every UTF-8 length, so pieces end inside characters.
  QString big;
  // size() counts UTF-16 units, not bytes. The three characters in the text take 2, 3 and 4 bytes
  // in UTF-8, so the stored form is longer than 700,000 bytes.
  for (int i = 0; big.size() < 700'000; ++i)
    big += QStringLiteral("{\"n\":%1,\"s\":\"é✅𝄞\"},").arg(i);
  struct Step {
    const char* what;
    std::function<void(QString&)> change;
  };
  // The steps build on one another: `value` carries over from step to step. Prepending two
  // characters moves all the later bytes, so the text no longer lines up with the pieces already
  // stored. Truncating to 300,000 must drop the surplus pieces, and "small" must read back without
  // any leftover.
  const Step steps[] = {
      {"first write", [](QString&) {}},
      {"a change in the middle", [](QString& v) { v[350'000] = u'#'; }},
      {"growing at the end", [](QString& v) { v += QString(200'000, u'x'); }},
      {"growing at the start", [](QString& v) { v.prepend(u"[["_qs); }},
      {"shrinking", [](QString& v) { v.truncate(300'000); }},
      {"small again", [](QString& v) { v = u"small"_qs; }},
      {"large again", [&](QString& v) { v = big; }},
  };
  QString value = big;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(value);
    await(p.setValue(u"local_guest_backup"_qs, value));
    ASSERT_EQ(await(p.value(u"local_guest_backup"_qs)), value);
  }
  backend_.reset();
  // The last step made the value large again, so the reopened backend has to join it from its
  // pieces.
  backend_ = open();
  EXPECT_EQ(await(backend_->preferences().value(u"local_guest_backup"_qs)), value);
  await(backend_->preferences().remove(u"local_guest_backup"_qs));
  EXPECT_EQ(await(backend_->preferences().value(u"local_guest_backup"_qs)), std::nullopt);
  EXPECT_TRUE(integrityOk(path()));
}

// Another window switches the guest's workspace between a value in pieces and
// a small one while this one reads it: every read gives one of the two whole.
TEST_F(DocumentStore, AValueInPiecesReadsWholeWhileAnotherConnectionSwitchesIt) {
  // The large value is written first, so a read that comes before any switch already finds one of
  // the two allowed values.
  const QByteArray large(300'000, 'L');
  const QByteArray small("small");
  const QString key = u"local_guest_backup"_qs;
  await(backend_->preferences().setBytes(key, large));
  auto other = open();
  constexpr int kSwitches = 1200;
  std::vector<QCoro::Task<>> writes;
  // Even steps write the small value and odd ones the large, so neighbouring writes differ. The
  // first (0) is small and the last (1199) is large.
  for (int i = 0; i < kSwitches; ++i)
    writes.push_back(other->preferences().setBytes(key, i % 2 == 0 ? small : large));
  int reads = 0;
  int torn = 0;
  // Reads as long as the writes last, which the other connection's worker
  // runs meanwhile.
  while (!writes.back().isReady()) {
    const std::optional<QByteArray> v = await(backend_->preferences().bytes(key));
    ++reads;
    // A missing value counts as torn too: a switch replaces the value, and no moment without one
    // may be visible to the other connection.
    if (!v || (*v != large && *v != small)) ++torn;
  }
  // Awaiting the tasks brings out an error from any of the writes, which the loop above would not
  // notice.
  for (auto& t : writes)
    await(std::move(t));
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

TEST_F(DocumentStore, AValueWithAPieceMissingIsReportedDamagedNotShortened) {
  const QString key = u"local_guest_backup"_qs;
  // Large enough to be stored in several pieces, so that there is one with seq 2 to take away.
  await(backend_->preferences().setBytes(key, QByteArray(400'000, 'v')));
  backend_.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
  // The pieces before and after it stay. A reader that simply joined what it found would return a
  // shorter value without an error.
  ASSERT_EQ(sqlite3_exec(raw, "DELETE FROM preference_chunks WHERE seq = 2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  backend_ = open();
  const auto e = refusal([&] { await(backend_->preferences().bytes(key)); });
  EXPECT_EQ(e.code(), codes::kDataLoss);
  // The message names the key, so that a user or maintainer can tell which value is lost.
  EXPECT_TRUE(e.text().contains(u"local_guest_backup")) << e.text().toStdString();
}

TEST_F(DocumentStore, AFileOfTheFirstVersionIsReadAndUpgraded) {
  // A short value, which does not depend on the table of pieces that is dropped below.
  await(backend_->preferences().setValue(u"staffId"_qs, u"s1"_qs));
  backend_.reset();
  // Back to the first version's tables, as an older release left the file.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
  // The version table keeps a row for each upgrade step, so deleting the rows above 1 makes the
  // file count as version 1 again.
  ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE preference_chunks; DELETE FROM schema_version WHERE version > 1", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  // A file opened for reading cannot be upgraded, so the value has to be found in the old tables,
  // without the one for pieces.
  auto readOnly = open(true);
  EXPECT_EQ(await(readOnly->preferences().value(u"staffId"_qs)), u"s1"_qs);
  readOnly.reset();
  backend_ = open();
  EXPECT_EQ(await(backend_->preferences().value(u"staffId"_qs)), u"s1"_qs);
  // Too large to store without pieces, so writing it succeeds only if the writable open has put
  // the missing table back.
  const QString big(600'000, u'b');
  await(backend_->preferences().setValue(u"local_guest_backup"_qs, big));
  EXPECT_EQ(await(backend_->preferences().value(u"local_guest_backup"_qs)), big);
}

TEST_F(DocumentStore, TwoConnectionsOnOneFileWriteAtTheSameTime) {
  auto second = open();  // another window: same file, same signed-in account
  // The second backend takes its session from the file, so it may write Ann's records without
  // signing in.
  ASSERT_EQ(second->signIn().currentUser()->uid(), annUid_);
  constexpr int kEach = 150;
  std::vector<QCoro::Task<>> pending;
  const json::Document doc = json::parse(R"({"companyId":"cA","amount":1.5})");
  // Starts 450 writes before waiting for any of them, taking turns between the connections so that
  // both compete for the file's write lock. `doc` is declared outside the loop and outlives the
  // tasks.
  for (int i = 0; i < kEach; ++i) {
    pending.push_back(backend_->documents().set(u"invoices"_qs, u"one-%1"_qs.arg(i), doc));
    pending.push_back(second->documents().set(u"invoices"_qs, u"two-%1"_qs.arg(i), doc));
    pending.push_back(second->preferences().setValue(u"k%1"_qs.arg(i), u"v"_qs));
  }
  for (auto& t : pending)
    await(std::move(t));
  const Documents all =
      await(backend_->documents().query(u"invoices"_qs, FieldFilter::equals(u"companyId"_qs, u"cA"_qs)));
  // 150 documents from each connection plus the invoice from SetUp make 301. A write lost to a
  // busy database would lower the count or throw when awaited.
  EXPECT_EQ(all.size(), 2 * kEach + 1);
  // Written through the second connection and read through the first.
  EXPECT_EQ(await(backend_->preferences().value(u"k149"_qs)), u"v"_qs);
  // Both connections are closed before the check, so it sees the file in its resting state.
  second.reset();
  backend_.reset();
  EXPECT_TRUE(integrityOk(path()));
}

TEST_F(DocumentStore, TwoConnectionsTakingNumbersAtTheSameTimeNeverGetTheSameOne) {
  auto second = open();  // another program on the same file
  constexpr int kEach = 100;
  std::vector<QCoro::Task<std::int64_t>> pending;
  for (int i = 0; i < kEach; ++i) {
    // The last two arguments are the floor and the step: start from the stored number, or 0 if
    // there is none, and add 1. Reading and raising must be one step in the database, or both
    // connections could see the same number.
    pending.push_back(backend_->documents().raiseCounter(u"invoiceCounters"_qs, u"cA"_qs, u"cA"_qs, 0, 1));
    pending.push_back(second->documents().raiseCounter(u"invoiceCounters"_qs, u"cA"_qs, u"cA"_qs, 0, 1));
  }
  // A set drops duplicates, so its size reaches 200 only if no number was given out twice.
  std::set<std::int64_t> taken;
  for (auto& t : pending)
    taken.insert(await(std::move(t)));
  ASSERT_EQ(taken.size(), 2U * kEach);
  EXPECT_EQ(*taken.begin(), 1);
  // 200 different whole numbers with 1 as the lowest and 200 as the highest leave no gaps.
  EXPECT_EQ(*taken.rbegin(), 2 * kEach);
  const Documents counter = await(backend_->documents().get(u"invoiceCounters"_qs, u"cA"_qs));
  ASSERT_EQ(counter.size(), 1);
  // The counter is an ordinary document, created by the first raise with its company and the last
  // number given out.
  EXPECT_EQ(text(counter.data(0)), R"({"companyId":"cA","lastNumber":200})");
}

TEST_F(DocumentStore, ACounterOnlyRisesAndOnlyItsCompanysOwnerTouchesIt) {
  auto& db = backend_->documents();
  // The result is the larger of the stored number and `floor`, plus `step`. With 1 stored, (41, 0)
  // gives 41; then (0, 1) gives 42, (7, 0) stays at 42 because the floor is lower, and (7, 1)
  // gives 43.
  const auto raise = [&](std::int64_t floor, std::int64_t step) {
    return await(db.raiseCounter(u"invoiceCounters"_qs, u"cA"_qs, u"cA"_qs, floor, step));
  };
  EXPECT_EQ(raise(0, 0), 0);  // a missing counter counts from 0
  EXPECT_EQ(raise(0, 1), 1);
  EXPECT_EQ(raise(41, 0), 41);  // raised past a restored number
  EXPECT_EQ(raise(0, 1), 42);
  EXPECT_EQ(raise(7, 0), 42);  // never lowered
  EXPECT_EQ(raise(7, 1), 43);

  signInAs("bob@example.com");
  // Hides the fixture's helper of the same name inside this test. It returns just the code, or an
  // empty string when the raise went through.
  const auto refusal = [&](const char* id, const char* companyId) {
    try {
      await(db.raiseCounter(u"invoiceCounters"_qs, QString::fromUtf8(id), QString::fromUtf8(companyId), 0, 1));
    } catch (const backend::BackendError& e) {
      return e.code();
    }
    return QString();
  };
  EXPECT_EQ(refusal("cA", "cA"), codes::kPermissionDenied);
  // Nor may Bob hold cA's counter under his own company: it would stop Ann.
  EXPECT_EQ(refusal("cA", "cB"), codes::kPermissionDenied);
  // Bob owns cB, yet a counter named cX is refused under it. The one accepted below has the id of
  // the company itself.
  EXPECT_EQ(refusal("cX", "cB"), codes::kPermissionDenied);
  EXPECT_EQ(await(db.get(u"invoiceCounters"_qs, u"cA"_qs)).size(), 0);  // as if not there
  // Starts at 1 although cA's counter stands at 43: the companies count separately.
  EXPECT_EQ(await(db.raiseCounter(u"invoiceCounters"_qs, u"cB"_qs, u"cB"_qs, 0, 1)), 1);
  signInAs("ann@example.com");
  // 44 follows directly on 43, so none of Bob's refused attempts moved Ann's counter.
  EXPECT_EQ(raise(0, 1), 44);
}

TEST_F(DocumentStore, AReadOnlyFileRefusesChangesWithAReadableTextAndStaysGood) {
  // Closes the writable connection, so that the file is used through the read-only one alone.
  backend_.reset();
  {
    auto readOnly = open(/*readOnly=*/true);
    // Reading works without a new sign-in, since the stored session is restored in this mode too.
    EXPECT_EQ(await(readOnly->documents().get(u"invoices"_qs, u"invoices-a1"_qs)).size(), 1);
    const auto e = refusal([&] { put(*readOnly, "invoices", "inv-new", R"({"companyId":"cA"})"); });
    EXPECT_EQ(e.code(), codes::kReadOnly);
    EXPECT_TRUE(e.text().startsWith(u"The data file can only be read, so the change could not be saved."))
        << e.text().toStdString();
    // Preferences go through a different interface and must give the same code as documents.
    EXPECT_EQ(refusal([&] { await(readOnly->preferences().setValue(u"a"_qs, u"b"_qs)); }).code(), codes::kReadOnly);
  }
  EXPECT_TRUE(integrityOk(path()));
  auto writable = open();
  // The very write that was refused above succeeds on a writable connection, so the mode was the
  // cause and not the rules.
  put(*writable, "invoices", "inv-new", R"({"companyId":"cA"})");
  EXPECT_EQ(await(writable->documents().get(u"invoices"_qs, u"inv-new"_qs)).size(), 1);
}

// Adds no accounts and opens no backend, so a test can prepare the file itself before the first
// open().
class DataFile : public EmbeddedFixture {};

TEST_F(DataFile, AFileThatIsNotOursOrTooNewIsRefusedWithAReadableText) {
  {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain bytes without an SQLite header. The block around this closes the file, which also
    // flushes it, before the backend tries to open it.
    f.write(QByteArray(4096, 'x'));
  }
  auto e = refusal([&] { open(); });
  EXPECT_EQ(e.code(), codes::kDataLoss);
  EXPECT_TRUE(e.text().startsWith(u"The data file is damaged or is not a data file of this program."))
      << e.text().toStdString();

  QFile::remove(path());
  // Creates a fresh, valid data file and closes it again, so that the version is the only thing
  // wrong in the next case.
  open().reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
  // Stands for a file written by a later release; opening it must be refused, since its tables may
  // have changed in ways this program does not know.
  sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  e = refusal([&] { open(); });
  EXPECT_TRUE(e.text().contains(u"newer release")) << e.text().toStdString();

  // Built directly because open() uses the fixture's own path. SQLite creates a missing file but
  // not a missing folder, so this fails as unavailable and not as damaged.
  e = refusal([&] { backend::embedded::EmbeddedBackend b({.path = dir_.filePath(u"missing-folder/data.sqlite"_qs)}); });
  EXPECT_EQ(e.code(), codes::kUnavailable);
  EXPECT_TRUE(e.text().startsWith(u"The data file could not be opened.")) << e.text().toStdString();
}

// Gives the permission bits without the file type, or 0 if the file cannot be examined, so a
// missing file fails the comparison with 0600.
mode_t modeOf(const QString& file) {
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST_F(DataFile, TheFileAndItsWalAreReadableByTheOwnerOnly) {
  // With this mask a newly created file would normally get 0644, so 0600 has to come from the
  // backend. The mask applies to the whole process and is put back at the end.
  const mode_t mask = ::umask(022);
  auto b = open();
  await(b->preferences().setValue(u"staffId"_qs, u"s1"_qs));  // the WAL holds it until a checkpoint
  // The empty suffix is the data file itself. `b` has to stay open here, because SQLite normally
  // removes the other two files when the last connection closes.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    EXPECT_EQ(modeOf(path() + QString::fromUtf8(suffix)), 0600);
  }
  b.reset();
  // A file an earlier release left readable by others is closed up.
  ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
  // Opening the file is enough to tighten it; no write is needed.
  open().reset();
  EXPECT_EQ(modeOf(path()), 0600);
  ::umask(mask);
}

// Under a file-size limit a write must fail like a full disk, not end the
// program with SIGXFSZ. In a child process of its own, which the limit binds.
TEST_F(DataFile, AWriteBeyondTheFileSizeLimitFailsAsADiskFull) {
  // In this style the child runs the test program afresh up to the statement under test. A bare
  // fork would copy only the calling thread, which does not suit a backend that works on a thread
  // of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto writeUnderTheLimit = [this] {
    // Opened before the limit is set, so creating the file and its tables is not affected by it.
    auto b = open();
    const rlimit limit{512 * 1024, RLIM_INFINITY};
    // The exit status tells what went wrong: 3 means the limit could not be set, 2 an error with
    // another code, 1 that the large value was saved after all, and 0 the expected refusal.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    int status = 1;
    try {
      // 4,000,000 bytes against a limit of 524,288, so the write cannot fit into any one file.
      await(b->preferences().setBytes(u"local_guest_backup"_qs, QByteArray(4'000'000, 'x')));
      std::fputs("saved beyond the limit\n", stderr);
    } catch (const backend::BackendError& e) {
      // EXPECT_EXIT matches its pattern against the child's stderr, so the message has to be
      // printed there.
      std::fprintf(stderr, "%s\n", e.what());
      // Still usable for what fits.
      await(b->preferences().setValue(u"staffId"_qs, u"s1"_qs));
      status = e.code() == codes::kResourceExhausted ? 0 : 2;
    }
    // Ends the child at once with this status, without running destructors or exit handlers, which
    // might write to the file again under the limit.
    std::_Exit(status);
  };
  EXPECT_EXIT(writeUnderTheLimit(), testing::ExitedWithCode(0), "The disk is full");
}

}  // namespace
}  // namespace venquil::test

namespace venquil::test {
namespace {

// The activity trail: Ann's account creates lines with her changes, in the
// same transaction and with the engine's own time; nobody replaces or
// deletes one, save the batch that deletes its company.
TEST_F(DocumentStore, ActivityLinesAreCreatedWithTheirChangeAndNeverAlteredOrDeletedAlone) {
  signInAs("ann@example.com");
  auto& db = backend_->documents();
  const QString activity = QStringLiteral("activity");
  // Has a "when" of its own but no "serverTime", so finding that member later shows that the
  // engine added it.
  const std::string line = R"({"id":"act1","companyId":"cA","when":"2026-01-01T00:00:00.000Z","summary":"x"})";
  const auto lineCount = [&] {
    return await(db.query(activity, FieldFilter::equals(QStringLiteral("companyId"), QStringLiteral("cA")))).size();
  };
  // True only for a BackendError whose text starts with the refusal. A call that goes through, or
  // fails for another reason, gives false.
  const auto isDenied = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const backend::BackendError& e) {
      return e.text().startsWith(u"permission-denied");
    }
    return false;
  };

  backend::WriteBatch change;
  change.remove(QStringLiteral("clients"), QStringLiteral("clients-a1"));
  // The last argument names the member that receives the engine's time. The deletion and this line
  // are in one batch, so neither can be stored without the other.
  change.create(activity, QStringLiteral("act1"), line, QStringLiteral("serverTime"));
  await(db.commitWrites(change));
  const Documents stored = await(db.get(activity, QStringLiteral("act1")));
  ASSERT_EQ(stored.size(), 1);
  ASSERT_TRUE(stored.data(0).HasMember("serverTime"));
  EXPECT_TRUE(QString::fromUtf8(stored.data(0)["serverTime"].GetString()).endsWith(u'Z'));
  EXPECT_TRUE(await(db.get(QStringLiteral("clients"), QStringLiteral("clients-a1"))).isEmpty());

  struct Attempt {
    const char* name;
    std::function<void()> run;
  };
  backend::WriteBatch replace;
  replace.set(activity, QStringLiteral("act1"), R"({"companyId":"cA","summary":"rewritten"})");
  backend::WriteBatch removeInBatch;
  removeInBatch.remove(activity, QStringLiteral("act1"));
  // The invoice comes before the activity line, so a batch applied bit by bit would have deleted
  // it by the time the line is refused.
  DeleteBatch withOtherRecords;
  withOtherRecords.remove(QStringLiteral("invoices"), QStringLiteral("invoices-a1"));
  withOtherRecords.remove(activity, QStringLiteral("act1"));
  const Attempt attempts[] = {
      {"set over it",
       [&] { await(db.set(activity, QStringLiteral("act1"), json::parse(R"({"companyId":"cA","summary":"y"})"))); }},
      {"replace in a batch", [&] { await(db.commitWrites(replace)); }},
      {"delete alone", [&] { await(db.remove(activity, QStringLiteral("act1"))); }},
      {"delete in a batch of writes", [&] { await(db.commitWrites(removeInBatch)); }},
      {"delete beside other records", [&] { await(db.commit(withOtherRecords)); }},
  };
  for (const Attempt& a : attempts) {
    EXPECT_TRUE(isDenied(a.run)) << a.name;
    // Checked after each attempt and not once at the end, so a failure points to the attempt that
    // removed or added a line.
    EXPECT_EQ(lineCount(), 1) << a.name;
  }
  EXPECT_EQ(await(db.get(QStringLiteral("invoices"), QStringLiteral("invoices-a1"))).size(), 1)
      << "a refused batch leaves its other deletions undone";

  // A line in Bob's company is refused; and Bob cannot take Ann's away.
  backend::WriteBatch intoBob;
  // Creating a line is judged by its company like any other record: Ann may add to cA's trail but
  // not to cB's.
  intoBob.create(activity, QStringLiteral("act2"), R"({"companyId":"cB","summary":"x"})");
  EXPECT_TRUE(isDenied([&] { await(db.commitWrites(intoBob)); }));

  // The company's own deletion takes its lines with it.
  DeleteBatch company;
  // The same deletion of "act1" that was refused beside an invoice is accepted here, because the
  // batch also deletes the company the line belongs to.
  company.remove(QStringLiteral("companies"), QStringLiteral("cA"));
  company.remove(activity, QStringLiteral("act1"));
  await(db.commit(company));
  signInAs("bob@example.com");
  EXPECT_TRUE(await(db.get(activity, QStringLiteral("act1"))).isEmpty());
}

}  // namespace
}  // namespace venquil::test

namespace venquil::test {
namespace {

// The trail read a page at a time, newest first by the server's time with
// ties broken by id, through each filter; another account asks in vain.
TEST_F(DocumentStore, ActivityPagesComeNewestFirstThroughEachFilter) {
  signInAs("ann@example.com");
  auto& db = backend_->documents();
  struct Line {
    const char* id;
    const char* time;
    const char* staff;
    const char* kind;
  };
  // "a2" and "a3" share a time on purpose, so their order depends on the id alone. The times are
  // in one fixed-width form, so comparing them as text gives their order in time.
  const Line lines[] = {{"a1", "2026-01-01T10:00:00.000Z", "s1", "invoices"},
                        {"a2", "2026-01-02T10:00:00.000Z", "s2", "clients"},
                        {"a3", "2026-01-02T10:00:00.000Z", "s1", "invoices"},
                        {"a4", "2026-01-03T10:00:00.000Z", "s1", "clients"},
                        {"a5", "2026-01-04T10:00:00.000Z", "s2", "invoices"}};
  for (const Line& l : lines) {
    put(*backend_, "activity", l.id,
        std::string(R"({"companyId":"cA","serverTime":")") + l.time + R"(","staffId":")" + l.staff + R"(","kind":")" +
            l.kind + R"("})");
  }
  // Takes the page by value and fills in what the cases have in common. The company filter is put
  // ahead of the others, so no case can ask without naming cA.
  const auto page = [&](backend::TimePage p) {
    p.collection = QStringLiteral("activity");
    p.timeField = QStringLiteral("serverTime");
    p.equals.prepend({QStringLiteral("companyId"), QStringLiteral("cA")});
    return ids(await(db.queryTimePage(p)));
  };
  // Ties are broken by descending id, so "a3" comes before "a2". Continuing after
  // ("2026-01-02T10:00", "a3") must still give "a2", which a position made of the time alone would
  // skip or repeat. The period ends at midnight on the 4th and so leaves out "a5", from 10:00 that
  // day.
  const struct {
    const char* name;
    backend::TimePage query;
    const char* expected;
  } cases[] = {
      {"all", {}, "a5 a4 a3 a2 a1"},
      {"a page", {.limit = 2}, "a5 a4"},
      {"after a tie", {.after = std::pair(u"2026-01-02T10:00:00.000Z"_qs, u"a3"_qs)}, "a2 a1"},
      {"one member", {.equals = {{u"staffId"_qs, u"s1"_qs}}}, "a4 a3 a1"},
      {"member and kind", {.equals = {{u"staffId"_qs, u"s1"_qs}, {u"kind"_qs, u"invoices"_qs}}}, "a3 a1"},
      {"a period", {.from = u"2026-01-02T00:00:00.000Z"_qs, .until = u"2026-01-04T00:00:00.000Z"_qs}, "a4 a3 a2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page(c.query).join(u' ').toStdString(), c.expected) << c.name;

  signInAs("bob@example.com");
  // Even the page without further filters names Ann's company, so Bob gets a refusal and not an
  // empty page.
  EXPECT_TRUE(refusal([&] { page({}); }).text().startsWith(u"permission-denied"));
}

}  // namespace
}  // namespace venquil::test
