/*
 * Checks the text report made from a data file. The first test fills a file through the engine,
 * closes it, then compares the report with what was stored and the file's hash with the one taken
 * before. Stored texts carry terminal control characters, which must not reach the report. The
 * second test expects a refusal for a FIFO and for a directory.
 */
#include "backend/embedded/data_file_report.h"
#include "support/embedded_fixture.h"
#include "support/print.h"

#include <rapidjson/document.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace venquil::test {
namespace {

class Inspect : public EmbeddedFixture {};

QByteArray digest(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST_F(Inspect, ReportsAccountsCompaniesAndCountsWithoutPasswordsAndChangesNothing) {
  QString uid;
  {
    auto b = open();
    uid = await(b->signIn().createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs)).uid();
    const auto put = [&](const char* collection, const char* id, std::string_view text) {
      await(b->documents().set(QString::fromUtf8(collection), QString::fromUtf8(id), json::parse(text)));
    };
    put("companies", "c1",
        R"({"name":"Acme","ownerEmail":"ann@example.com","ownerUid":")" + uid.toStdString() + R"("})");
    // Terminal controls in stored texts: clear the screen, retitle the window, ring.
    put("companies", "c\u001b[2J2",
        R"({"name":"Evil\u001b]0;owned\u0007\r\n\u0000Co\u009b","ownerEmail":"x@example.com","ownerUid":")" +
            uid.toStdString() + R"("})");
    put("invoices", "i1", R"({"companyId":"c1"})");
    put("invoices", "i2", R"({"companyId":"c1"})");
    put("staff", "s1", R"({"companyId":"c1"})");
    await(b->preferences().setValue(u"local_guest_backup"_qs, u"{}"_qs));
    // Large enough to be kept in pieces.
    await(b->preferences().setValue(u"large"_qs, QString(300'000, u'z')));
  }
  // Hashed only after the block above has destroyed the backend, so a write made while closing
  // cannot pass for a change by the report.
  const QByteArray before = digest(path());
  const QString report = backend::embedded::describeDataFile(path());
  EXPECT_EQ(digest(path()), before);
  // The hash covers the main file alone; the listing catches anything left beside it.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{u"data.sqlite"_qs});  // no -wal, no -shm
  for (const QChar ch : report) {
    if (ch != u'\n') {
      // Other_Control takes in U+0080 to U+009F as well, so the U+009B in the name counts like an
      // escape.
      ASSERT_NE(ch.category(), QChar::Other_Control) << "U+" << static_cast<int>(ch.unicode());
    }
  }
  // Only the control characters go: the id's escape is dropped and its "[2J" stays as harmless
  // text.
  EXPECT_TRUE(report.contains(u"c[2J2  \"Evil]0;owned"_qs)) << report.toStdString();
  EXPECT_TRUE(report.contains(u"ann@example.com  signs in with password"_qs)) << report.toStdString();
  EXPECT_TRUE(report.contains(u"Signed in: "_qs + uid)) << report.toStdString();
  EXPECT_TRUE(report.contains(u"c1  \"Acme\"  owner ann@example.com ("_qs + uid + u")  invoices 2, staff 1"_qs))
      << report.toStdString();
  EXPECT_TRUE(report.contains(u"local_guest_backup  (2 bytes)"_qs)) << report.toStdString();
  // The full length, 300000 one-byte letters, not that of a single piece.
  EXPECT_TRUE(report.contains(u"large  (300000 bytes)"_qs)) << report.toStdString();
  EXPECT_FALSE(report.contains(u"pbkdf2"_qs));

  // A missing file is unavailable, unlike the invalid argument for a path of the wrong kind.
  QFile::remove(path());
  EXPECT_EQ(refusal([&] { backend::embedded::describeDataFile(path()); }).code(), backend::codes::kUnavailable);
}

// A FIFO would make the report wait forever for a writer.
TEST_F(Inspect, RefusesWhatIsNotARegularFile) {
  // mkfifo fails on an existing path, so this test must not open a backend first.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
  for (const QString& p : {path(), dir_.path()}) {
    const auto e = refusal([&] { backend::embedded::describeDataFile(p); });
    EXPECT_EQ(e.code(), backend::codes::kInvalidArgument);
    EXPECT_TRUE(e.text().contains(u"not a regular file")) << e.text().toStdString();
  }
}

}  // namespace
}  // namespace venquil::test
