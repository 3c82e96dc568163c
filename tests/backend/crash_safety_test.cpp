// Crash safety: a writer process doing record writes, guest workspace writes
// and batch deletes through the engine is killed with SIGKILL at random
// moments, round after round on the same file. After each kill the file must
// pass SQLite's integrity check, hold every write the writer had confirmed,
// hold the one it was in the middle of wholly or not at all, and give back
// the guest workspace as exactly one generation, never pieces of two.
//
// VENQUIL_CRASH_ROUNDS sets the number of kills (for a long run by hand),
// VENQUIL_CRASH_SEED the moments chosen.
#include "crash_workload.h"
#include "support/embedded_fixture.h"
#include "support/print.h"

#include <rapidjson/document.h>
#include <sqlite3.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <chrono>
#include <cstdio>
#include <map>

namespace venquil::test {
namespace {

using backend::embedded::EmbeddedBackend;
using namespace crash;

using Records = std::map<QString, std::int64_t>;  // id -> version

std::string integrity(const QString& path) {
  sqlite3* db = nullptr;
  std::string result = "could not open";
  // Read-write, as the program opens it, so the log left by the kill is
  // recovered first.
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    result = sqlite3_step(stmt) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                                              : sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

// The write the writer had announced but not confirmed when it was killed.
struct Pending {
  enum class Kind { none, set, backup, remove } kind = Kind::none;
  QString id;
  std::int64_t number = 0;  // version or generation
  QStringList ids;
};

int envNumber(const char* name, int fallback) {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue(name, &ok);
  return ok && n > 0 ? n : fallback;
}

class CrashSafety : public EmbeddedFixture {
 protected:
  // Reads the writer's lines: confirmed writes go into the model, the last
  // unconfirmed one is what the kill interrupted.
  void follow(const QByteArray& output) {
    for (const QByteArray& line : output.split('\n')) {
      const QList<QByteArray> words = line.split(' ');
      if (words[0] == "set" && words.size() == 3) {
        pending_ = {Pending::Kind::set, QString::fromUtf8(words[1]), words[2].toLongLong(), {}};
      } else if (words[0] == "backup" && words.size() == 2) {
        pending_ = {Pending::Kind::backup, {}, words[1].toLongLong(), {}};
      } else if (words[0] == "delete") {
        pending_ = {Pending::Kind::remove, {}, 0, {}};
        for (qsizetype i = 1; i < words.size(); ++i)
          pending_.ids.append(QString::fromUtf8(words[i]));
      } else if (words[0] == "ok") {
        records_ = withPending();
        if (pending_.kind == Pending::Kind::backup) generation_ = pending_.number;
        pending_ = {};
      }
    }
  }

  [[nodiscard]] Records withPending() const {
    Records r = records_;
    if (pending_.kind == Pending::Kind::set) r[pending_.id] = pending_.number;
    if (pending_.kind == Pending::Kind::remove) {
      for (const QString& id : pending_.ids)
        r.erase(id);
    }
    return r;
  }

  // Checks the file against the model after a kill, then takes what the
  // file holds as the model for the next round.
  void check() {
    ASSERT_EQ(integrity(path()), "ok");
    const auto backend = open();
    const backend::Documents documents = await(
        backend->documents().query(kCollection, backend::FieldFilter::equals(QStringLiteral("companyId"), kCompany)));
    Records stored;
    for (qsizetype i = 0; i < documents.size(); ++i) {
      const json::Value& data = documents.data(i);
      ASSERT_TRUE(data.HasMember("version") && data["version"].IsInt64()) << json::toCompact(data);
      stored[documents.id(i)] = data["version"].GetInt64();
    }
    const bool before = stored == records_;
    ASSERT_TRUE(before || stored == withPending())
        << "the records are neither as confirmed nor as confirmed plus the interrupted write";
    records_ = stored;

    const std::optional<QByteArray> value = await(backend->preferences().bytes(kGuestKey));
    if (!value) {
      ASSERT_EQ(generation_, 0) << "a confirmed guest workspace is gone";
    } else {
      const std::int64_t g = generationOf(*value);
      ASSERT_TRUE(g == generation_ || (pending_.kind == Pending::Kind::backup && g == pending_.number))
          << "guest workspace of generation " << g << " after " << generation_ << " was confirmed";
      ASSERT_TRUE(*value == guestValue(g)) << "the guest workspace mixes two generations";
      generation_ = g;
    }
    pending_ = {};
  }

  Records records_;
  std::int64_t generation_ = 0;  // the last one written; 0 for none
  Pending pending_;
};

TEST_F(CrashSafety, AKilledWriterLeavesAnIntactFileWithEveryConfirmedWrite) {
  {
    const auto backend = open();
    const QString uid = await(backend->signIn().createUserWithEmailAndPassword(kEmail, kPassword)).uid();
    const json::Document company =
        json::parse(QStringLiteral(R"({"id":"cK","name":"K","ownerUid":"%1"})").arg(uid).toStdString());
    await(backend->documents().set(QStringLiteral("companies"), kCompany, company));
  }
  const int rounds = envNumber("VENQUIL_CRASH_ROUNDS", VENQUIL_CRASH_ROUNDS);
  const auto seed = static_cast<quint32>(
      envNumber("VENQUIL_CRASH_SEED",
                static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff)));
  std::printf("%d rounds, VENQUIL_CRASH_SEED=%u\n", rounds, seed);
  QRandomGenerator random(seed);
  int confirmed = 0;
  int interrupted = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", VENQUIL_CRASH_SEED=" + std::to_string(seed));
    QProcess writer;
    writer.start(
        QStringLiteral(VENQUIL_CRASH_WRITER),
        {path(), QString::number(static_cast<qint64>(seed) * 100'000 + round), QString::number(generation_ + 1)});
    ASSERT_TRUE(writer.waitForStarted()) << writer.errorString().toStdString();
    // From the writer's start-up (opening the file, reading the records)
    // to hundreds of writes in.
    const int killAfterMs = static_cast<int>(random.bounded(250));
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    while (timer.elapsed() < killAfterMs && writer.state() == QProcess::Running) {
      writer.waitForReadyRead(static_cast<int>(std::max<qint64>(1, killAfterMs - timer.elapsed())));
      output += writer.readAllStandardOutput();
    }
    ASSERT_EQ(writer.state(), QProcess::Running)
        << "the writer stopped on its own: " << writer.readAllStandardError().toStdString();
    writer.kill();
    writer.waitForFinished();
    output += writer.readAllStandardOutput();
    // A line cut by the kill was never finished, so it announced nothing.
    if (!output.endsWith('\n')) output.truncate(output.lastIndexOf('\n') + 1);
    confirmed += static_cast<int>(output.count("ok\n"));
    follow(output);
    if (pending_.kind != Pending::Kind::none) ++interrupted;
    check();
    if (HasFatalFailure()) return;
  }
  std::printf("%d confirmed writes, %d kills in the middle of one, %zu records and guest generation %lld at the end\n",
              confirmed, interrupted, records_.size(), static_cast<long long>(generation_));
  EXPECT_GT(interrupted, rounds / 4) << "too few kills landed inside a write to show anything";
}

}  // namespace
}  // namespace venquil::test
