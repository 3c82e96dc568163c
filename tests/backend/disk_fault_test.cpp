// The engine on a disk that fills up or fails: every write is made to fail at
// each of its file-system writes in turn. Each failure must come back as the
// engine's readable error, leave the file intact with everything written
// before it, change nothing, and leave the engine usable once the disk is.
#include "faulty_vfs.h"
#include "support/embedded_fixture.h"
#include "support/integrity_check.h"
#include "support/print.h"

#include <rapidjson/document.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <map>

namespace venquil::test {
namespace {

using backend::BackendError;
using backend::DeleteBatch;
using backend::embedded::EmbeddedBackend;
namespace codes = backend::codes;

const QString kGuestKey = QStringLiteral("local_guest_backup");
const QString kSmallKey = QStringLiteral("companyId");
const QStringList kIds{QStringLiteral("inv1"), QStringLiteral("inv2"), QStringLiteral("inv3"), QStringLiteral("inv4"),
                       QStringLiteral("invNew")};

// A guest workspace of a few hundred KB (several pieces) whose every piece depends on
// `generation`, so a value put together from two writes never matches one.
QByteArray guestValue(int generation, int kilobytes = 300) {
  QByteArray v;
  v.reserve(kilobytes * 1024);
  const QByteArray stamp = "{\"generation\":" + QByteArray::number(generation) + ",\"pad\":\"";
  while (v.size() < kilobytes * 1024 - 2)
    v += stamp;
  v.truncate(kilobytes * 1024 - 2);
  return v + "\"}";
}

QString invoiceJson(const QString& id, int n) {
  return QStringLiteral(R"({"id":"%1","companyId":"cF","customerName":"Northwind","amount":%2})").arg(id).arg(n);
}

// What the tests look at, read through a backend.
struct State {
  std::map<QString, std::optional<std::string>> documents;
  std::map<QString, std::optional<QByteArray>> preferences;
  bool operator==(const State&) const = default;
};

State read(EmbeddedBackend& b) {
  State s;
  for (const QString& id : kIds) {
    const backend::Documents d = await(b.documents().get(QStringLiteral("invoices"), id));
    s.documents[id] = d.isEmpty() ? std::nullopt : std::optional(json::toCompact(d.data(0)));
  }
  for (const QString& key : {kGuestKey, kSmallKey})
    s.preferences[key] = await(b.preferences().bytes(key));
  return s;
}

void put(EmbeddedBackend& b, const QString& id, int n) {
  const json::Document d = json::parse(invoiceJson(id, n).toStdString());
  await(b.documents().set(QStringLiteral("invoices"), id, d));
}

// The owner of company cF with four invoices, the guest's workspace and a
// small preference, all written before the disk starts failing.
class DiskFaults : public EmbeddedFixture {
 protected:
  void SetUp() override {
    FaultyVfs::install();
    FaultyVfs::heal();
    EmbeddedFixture::SetUp();
    backend_ = open();
    const QString uid = await(backend_->signIn().createUserWithEmailAndPassword(QStringLiteral("fay@example.com"),
                                                                                QStringLiteral("secret1")))
                            .uid();
    const json::Document company =
        json::parse(QStringLiteral(R"({"id":"cF","name":"F","ownerUid":"%1"})").arg(uid).toStdString());
    await(backend_->documents().set(QStringLiteral("companies"), QStringLiteral("cF"), company));
    for (int i = 0; i < 4; ++i)
      put(*backend_, kIds[i], i);
    await(backend_->preferences().setBytes(kGuestKey, guestValue(1)));
    await(backend_->preferences().setValue(kSmallKey, QStringLiteral("cF")));
  }
  void TearDown() override { FaultyVfs::heal(); }

  std::unique_ptr<EmbeddedBackend> backend_;
};

struct Operation {
  const char* name;
  std::function<void(EmbeddedBackend&)> run;
};

const Operation kOperations[] = {
    {"new document", [](EmbeddedBackend& b) { put(b, QStringLiteral("invNew"), 9); }},
    {"replaced document", [](EmbeddedBackend& b) { put(b, QStringLiteral("inv2"), 42); }},
    {"batch delete",
     [](EmbeddedBackend& b) {
       DeleteBatch batch;
       for (const QString& id : {QStringLiteral("inv1"), QStringLiteral("inv3"), QStringLiteral("inv4")})
         batch.remove(QStringLiteral("invoices"), id);
       await(b.documents().commit(batch));
     }},
    // Every piece changes, and the value grows by pieces.
    {"guest workspace in pieces",
     [](EmbeddedBackend& b) { await(b.preferences().setBytes(kGuestKey, guestValue(2, 420))); }},
    // From pieces back into its row: the pieces must all go.
    {"guest workspace shrunk to a row", [](EmbeddedBackend& b) { await(b.preferences().setBytes(kGuestKey, "{}")); }},
    {"small preference", [](EmbeddedBackend& b) { await(b.preferences().setValue(kSmallKey, QStringLiteral("cG"))); }},
    {"removed preference", [](EmbeddedBackend& b) { await(b.preferences().remove(kGuestKey)); }},
};

TEST_F(DiskFaults, AFailingWriteIsReportedAndChangesNothingAndTheEngineCarriesOnAfterwards) {
  const State before = read(*backend_);
  struct Fault {
    DiskFault kind;
    QStringView code;
    const char* text;
  };
  const Fault faults[] = {
      {DiskFault::full, codes::kResourceExhausted, "The disk is full, so the change could not be saved."},
      {DiskFault::ioError, codes::kUnavailable, "The data file could not be read or written."},
  };
  for (const Operation& op : kOperations) {
    for (const auto& [fault, once] : {std::pair(faults[0], false), std::pair(faults[1], false),
                                      std::pair(faults[0], true), std::pair(faults[1], true)}) {
      SCOPED_TRACE(std::string(op.name) + (fault.kind == DiskFault::full ? ", disk full" : ", I/O error") +
                   (once ? " once" : " for good"));
      // Fails the first file-system write of the operation, then the
      // second, and so on until it gets through.
      int failures = 0;
      for (int at = 0;; ++at) {
        ASSERT_LT(at, 2000) << "the operation never got through";
        FaultyVfs::fail(fault.kind, at, once);
        std::optional<BackendError> error;
        try {
          op.run(*backend_);
        } catch (const BackendError& e) {
          error = e;
        }
        FaultyVfs::heal();
        if (!error) break;
        ++failures;
        SCOPED_TRACE("failed at write " + std::to_string(at));
        EXPECT_EQ(error->code().toStdString(), fault.code.toString().toStdString());
        EXPECT_TRUE(error->text().startsWith(QString::fromUtf8(fault.text))) << error->text().toStdString();
        ASSERT_EQ(integrityCheck(path()), "ok");
        ASSERT_TRUE(read(*backend_) == before) << "a failed write changed what is stored";
      }
      EXPECT_GT(failures, 0) << "the operation wrote nothing";
      // What got through is kept, in this connection and in the file.
      const State after = read(*backend_);
      EXPECT_FALSE(after == before);
      backend_.reset();
      ASSERT_EQ(integrityCheck(path()), "ok");
      backend_ = open();
      EXPECT_TRUE(read(*backend_) == after);
      // Back to the starting point for the next case.
      for (int i = 0; i < 4; ++i)
        put(*backend_, kIds[i], i);
      await(backend_->documents().remove(QStringLiteral("invoices"), QStringLiteral("invNew")));
      await(backend_->preferences().setBytes(kGuestKey, guestValue(1)));
      await(backend_->preferences().setValue(kSmallKey, QStringLiteral("cF")));
      ASSERT_TRUE(read(*backend_) == before);
    }
  }
}

// A file-size limit (ulimit -f) met at any point of a write: the file being
// appended to, the log, the checkpoint into the file. SQLite calls most of
// these an I/O error; to the user each is a full disk.
TEST_F(DiskFaults, AFileSizeLimitIsReportedAsAFullDiskWhereverTheWriteMeetsIt) {
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  if (original.rlim_max != RLIM_INFINITY && original.rlim_max < (64u << 20)) GTEST_SKIP() << "a hard limit is set";
  const auto sizeOf = [](const QString& file) { return QFileInfo(file).size(); };
  int reported = 0;
  for (const qint64 margin : {0, 1024, 4096, 16384, 65536, 131072, 262144, 393216, 524288}) {
    SCOPED_TRACE("margin " + std::to_string(margin));
    const qint64 largest = std::max(sizeOf(path()), sizeOf(path() + QStringLiteral("-wal")));
    rlimit limit = original;
    limit.rlim_cur = static_cast<rlim_t>(largest + margin);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::optional<BackendError> error;
    try {
      for (int generation = 10; generation < 16; ++generation)
        await(backend_->preferences().setBytes(kGuestKey, guestValue(generation, 300 + generation * 20)));
    } catch (const BackendError& e) {
      error = e;
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
    if (error) {
      ++reported;
      EXPECT_EQ(error->code().toStdString(), codes::kResourceExhausted.toString().toStdString());
      EXPECT_TRUE(error->text().startsWith(u"The disk is full, so the change could not be saved."))
          << error->text().toStdString();
    }
    // Space again: the engine carries on.
    await(backend_->preferences().setValue(kSmallKey, QStringLiteral("cG")));
    ASSERT_EQ(integrityCheck(path()), "ok");
  }
  EXPECT_GT(reported, 5) << "the limit was seldom met: the test shows little";
}

// Fails `run` at each of its file-system writes in turn until it gets
// through; after each failure checks the error and the file, then `same`.
void failEachWrite(DiskFault fault, const QString& path, const std::function<void()>& run,
                   const std::function<void()>& same) {
  const QStringView code = fault == DiskFault::full ? codes::kResourceExhausted : codes::kUnavailable;
  for (int at = 0;; ++at) {
    ASSERT_LT(at, 2000) << "the operation never got through";
    SCOPED_TRACE("failed at write " + std::to_string(at));
    FaultyVfs::fail(fault, at);
    std::optional<BackendError> error;
    try {
      run();
    } catch (const BackendError& e) {
      error = e;
    }
    FaultyVfs::heal();
    if (!error) {
      ASSERT_GT(at, 0) << "the operation wrote nothing";
      return;
    }
    EXPECT_EQ(error->code().toStdString(), code.toString().toStdString()) << error->text().toStdString();
    if (QFile::exists(path)) {
      ASSERT_EQ(integrityCheck(path), "ok");
    }
    same();
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// On a disk that stays full or broken the books can still be opened and read,
// and each change says why it failed.
TEST_F(DiskFaults, AFileOnAFailingDiskOpensAndReadsAndRefusesChanges) {
  const State before = read(*backend_);
  backend_.reset();
  for (const DiskFault fault : {DiskFault::full, DiskFault::ioError}) {
    SCOPED_TRACE(fault == DiskFault::full ? "disk full" : "I/O error");
    FaultyVfs::fail(fault);
    const auto b = open();
    EXPECT_TRUE(b->signIn().currentUser());
    EXPECT_TRUE(read(*b) == before);
    for (const Operation& op : kOperations) {
      try {
        op.run(*b);
        ADD_FAILURE() << op.name << " got through a failing disk";
      } catch (const BackendError& e) {
        EXPECT_EQ(e.code(),
                  fault == DiskFault::full ? codes::kResourceExhausted.toString() : codes::kUnavailable.toString())
            << op.name << ": " << e.text().toStdString();
      }
    }
    EXPECT_TRUE(read(*b) == before);
    FaultyVfs::heal();
  }
  ASSERT_EQ(integrityCheck(path()), "ok");
}

// Whether `email` has an account, as the file says.
bool registered(const QString& path, const char* email) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT 1 FROM accounts WHERE email = ?1", -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, email, -1, SQLITE_STATIC);
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return found;
}

TEST_F(DiskFaults, SigningUpSigningInAndOutFailCleanly) {
  for (const DiskFault fault : {DiskFault::full, DiskFault::ioError}) {
    SCOPED_TRACE(fault == DiskFault::full ? "disk full" : "I/O error");
    backend::SignInService& s = backend_->signIn();
    const auto fay = s.currentUser();
    ASSERT_TRUE(fay);
    const char* email = fault == DiskFault::full ? "new1@example.com" : "new2@example.com";

    // A failed sign-up leaves no account behind and Fay signed in.
    failEachWrite(
        fault, path(),
        [&] { await(s.createUserWithEmailAndPassword(QString::fromLatin1(email), QStringLiteral("secret1"))); },
        [&] {
          EXPECT_FALSE(registered(path(), email));
          EXPECT_EQ(s.currentUser(), fay);
        });
    EXPECT_TRUE(registered(path(), email));

    // Signing out is done in memory even when the file cannot say so; the
    // failure is still reported.
    failEachWrite(
        fault, path(), [&] { await(s.signOut()); }, [&] { EXPECT_FALSE(s.currentUser()); });
    EXPECT_FALSE(open()->signIn().currentUser());

    if (fault == DiskFault::full) {
      // On a full disk the person is let in all the same, told that it will
      // not be remembered; the next start asks again.
      FaultyVfs::fail(fault, 0);
      const backend::User in =
          await(s.signInWithEmailAndPassword(QStringLiteral("fay@example.com"), QStringLiteral("secret1")));
      FaultyVfs::heal();
      EXPECT_EQ(in, *fay);
      EXPECT_EQ(s.currentUser(), fay);
      ASSERT_TRUE(s.sessionNotice());
      EXPECT_TRUE(s.sessionNotice()->startsWith(u"The disk is full, so this sign-in will not be remembered"));
      EXPECT_FALSE(open()->signIn().currentUser());
    }
    // A sign-in that fails otherwise leaves nobody signed in; once it is
    // remembered, the notice is gone.
    failEachWrite(
        DiskFault::ioError, path(),
        [&] { await(s.signInWithEmailAndPassword(QStringLiteral("fay@example.com"), QStringLiteral("secret1"))); },
        [&] {
          if (fault == DiskFault::ioError) {
            EXPECT_FALSE(s.currentUser());
          }
        });
    EXPECT_EQ(s.currentUser(), fay);
    EXPECT_FALSE(s.sessionNotice());
    EXPECT_EQ(open()->signIn().currentUser(), fay);
  }
}

// Google's sign-in on a full disk: an account that is already there is let
// in with the session in memory and the same notice; a new one, which must
// be written, fails as the full disk it is.
TEST_F(DiskFaults, AGoogleSignInOnAFullDiskProceedsUnrememberedForAnExistingAccount) {
  const auto token = [](const char* subject, const char* email) {
    const auto part = [](const QByteArray& b) {
      return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    const QByteArray claims =
        QStringLiteral(R"({"iss":"https://accounts.google.com","aud":"client-1","sub":"%1","email":"%2",)"
                       R"("email_verified":true,"exp":%3})")
            .arg(QString::fromLatin1(subject), QString::fromLatin1(email))
            .arg(QDateTime::currentSecsSinceEpoch() + 3600)
            .toUtf8();
    return part(R"({"alg":"RS256","typ":"JWT"})") + u'.' + part(claims) + u'.' + part("signature");
  };
  backend_.reset();
  EmbeddedBackend b(backend::embedded::Options{
      .path = path(), .passwordHashIterations = 1000, .googleClientIds = {QStringLiteral("client-1")}});
  backend::SignInService& s = b.signIn();
  const backend::User gil = await(s.signInWithGoogle({}, token("g-gil", "gil@example.com")));
  await(s.signOut());

  FaultyVfs::fail(DiskFault::full, 0);
  const backend::User again = await(s.signInWithGoogle({}, token("g-gil", "gil@example.com")));
  std::optional<QString> failure;
  try {
    await(s.signInWithGoogle({}, token("g-new", "new@example.com")));
  } catch (const BackendError& e) {
    failure = e.code();
  }
  FaultyVfs::heal();
  EXPECT_EQ(again, gil);
  ASSERT_TRUE(s.sessionNotice());
  EXPECT_TRUE(s.sessionNotice()->startsWith(u"The disk is full, so this sign-in will not be remembered"));
  EXPECT_EQ(failure, codes::kResourceExhausted.toString());
  EXPECT_EQ(s.currentUser(), gil);
  EXPECT_FALSE(open()->signIn().currentUser());

  await(s.signInWithGoogle({}, token("g-gil", "gil@example.com")));
  EXPECT_FALSE(s.sessionNotice());
  EXPECT_EQ(open()->signIn().currentUser(), gil);
}

// A new data file made on a failing disk: the program says why it cannot
// start, and the half-made file opens once the disk is fine.
TEST_F(DiskFaults, ANewDataFileThatCouldNotBeMadeIsMadeOnTheNextStart) {
  for (const DiskFault fault : {DiskFault::full, DiskFault::ioError}) {
    SCOPED_TRACE(fault == DiskFault::full ? "disk full" : "I/O error");
    const QString file =
        dir_.filePath(fault == DiskFault::full ? QStringLiteral("new1.sqlite") : QStringLiteral("new2.sqlite"));
    const backend::embedded::Options options{.path = file, .passwordHashIterations = 1000};
    failEachWrite(
        fault, file, [&] { EmbeddedBackend b(options); },
        [&] {
          try {
            EmbeddedBackend b(options);
          } catch (const BackendError& e) {
            FAIL() << "the file left by the failure does not open: " << e.text().toStdString();
          }
          QFile::remove(file);
          QFile::remove(file + QStringLiteral("-wal"));
          QFile::remove(file + QStringLiteral("-shm"));
        });
    EmbeddedBackend b(options);
    await(b.preferences().setValue(kSmallKey, QStringLiteral("x")));
  }
}

}  // namespace
}  // namespace venquil::test
