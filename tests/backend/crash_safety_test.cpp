// Crash safety: writer processes doing record writes, guest workspace writes
// and batch deletes through the engine are killed with SIGKILL at random
// moments, round after round on the same file. After each kill the file must
// pass SQLite's integrity check, hold every write its writers had confirmed,
// hold the ones they were in the middle of wholly or not at all, and give back
// the guest workspace as exactly one generation, never pieces of two.
//
// VENQUIL_CRASH_ROUNDS sets the number of kills (for a long run by hand),
// VENQUIL_CRASH_SEED the moments chosen.
#include "crash_workload.h"
#include "support/embedded_fixture.h"
#include "support/integrity_check.h"
#include "support/print.h"

#include <rapidjson/document.h>
#include <sqlite3.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>

namespace venquil::test {
namespace {

using backend::embedded::EmbeddedBackend;
using namespace crash;

using Records = std::map<QString, std::int64_t>;  // id -> version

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

// What one writer's lane of the file must hold.
struct Lane {
  Records records;
  std::int64_t generation = 0;  // the last one written; 0 for none
  Pending pending;

  // Reads the writer's lines: confirmed writes go into the model, the last
  // unconfirmed one is what the kill interrupted.
  void follow(const QByteArray& output) {
    for (const QByteArray& line : output.split('\n')) {
      const QList<QByteArray> words = line.split(' ');
      if (words[0] == "set" && words.size() == 3) {
        pending = {Pending::Kind::set, QString::fromUtf8(words[1]), words[2].toLongLong(), {}};
      } else if (words[0] == "backup" && words.size() == 2) {
        pending = {Pending::Kind::backup, {}, words[1].toLongLong(), {}};
      } else if (words[0] == "delete") {
        pending = {Pending::Kind::remove, {}, 0, {}};
        for (qsizetype i = 1; i < words.size(); ++i)
          pending.ids.append(QString::fromUtf8(words[i]));
      } else if (words[0] == "ok") {
        records = withPending();
        if (pending.kind == Pending::Kind::backup) generation = pending.number;
        pending = {};
      }
    }
  }

  [[nodiscard]] Records withPending() const {
    Records r = records;
    if (pending.kind == Pending::Kind::set) r[pending.id] = pending.number;
    if (pending.kind == Pending::Kind::remove) {
      for (const QString& id : pending.ids)
        r.erase(id);
    }
    return r;
  }

  // Checks what the file holds for the lane, then takes it as the model for
  // the next round.
  void check(const Records& stored, const std::optional<QByteArray>& value) {
    ASSERT_TRUE(stored == records || stored == withPending())
        << "the records are neither as confirmed nor as confirmed plus the interrupted write";
    records = stored;
    if (!value) {
      ASSERT_EQ(generation, 0) << "a confirmed guest workspace is gone";
    } else {
      const std::int64_t g = generationOf(*value);
      ASSERT_TRUE(g == generation || (pending.kind == Pending::Kind::backup && g == pending.number))
          << "guest workspace of generation " << g << " after " << generation << " was confirmed";
      ASSERT_TRUE(*value == guestValue(g)) << "the guest workspace mixes two generations";
      generation = g;
    }
    pending = {};
  }
};

class CrashSafety : public EmbeddedFixture {
 protected:
  void check() {
    ASSERT_EQ(integrityCheck(path()), "ok");
    const auto backend = open();
    const backend::Documents documents = await(
        backend->documents().query(kCollection, backend::FieldFilter::equals(QStringLiteral("companyId"), kCompany)));
    std::array<Records, 2> stored;
    for (qsizetype i = 0; i < documents.size(); ++i) {
      const json::Value& data = documents.data(i);
      ASSERT_TRUE(data.HasMember("version") && data["version"].IsInt64()) << json::toCompact(data);
      const QString& id = documents.id(i);
      ASSERT_TRUE(id.startsWith(idPrefix(0)) || id.startsWith(idPrefix(1))) << id.toStdString();
      stored[id.startsWith(idPrefix(0)) ? 0 : 1][id] = data["version"].GetInt64();
    }
    for (int lane = 0; lane < 2; ++lane) {
      SCOPED_TRACE("lane " + std::to_string(lane));
      const std::optional<QByteArray> value = await(backend->preferences().bytes(guestKey(lane)));
      lanes_[lane].check(stored[lane], value);
      if (HasFatalFailure()) return;
    }
  }

  std::array<Lane, 2> lanes_;
};

TEST_F(CrashSafety, KilledWritersLeaveAnIntactFileWithEveryConfirmedWrite) {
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
    // Every third round a second writer works beside the first, as a second
    // window of the program would, and is killed at a moment of its own.
    const int writers = round % 3 == 2 ? 2 : 1;
    std::array<QProcess, 2> writer;
    std::array<QByteArray, 2> output;
    // Most kills land a random moment after the writer has opened the file
    // and read its records, so that start-up time on a slow machine does not
    // decide how many land inside a write; one in four any time from the
    // start, inside the opening itself.
    std::array<int, 2> killAfterMs{};
    std::array<bool, 2> fromStart{};
    std::array<qint64, 2> startedAt{-1, -1};
    std::array<bool, 2> killed{};
    QElapsedTimer timer;
    timer.start();
    for (int w = 0; w < writers; ++w) {
      writer[w].start(QStringLiteral(VENQUIL_CRASH_WRITER),
                      {path(), QString::number(w), QString::number(static_cast<qint64>(seed) * 100'000 + round),
                       QString::number(lanes_[w].generation + 1)});
      ASSERT_TRUE(writer[w].waitForStarted()) << writer[w].errorString().toStdString();
      killAfterMs[w] = static_cast<int>(random.bounded(250));
      fromStart[w] = random.bounded(4) == 0;
      if (fromStart[w]) startedAt[w] = timer.elapsed();
    }
    for (int alive = writers; alive > 0;) {
      alive = 0;
      for (int w = 0; w < writers; ++w) {
        if (killed[w]) continue;
        ASSERT_EQ(writer[w].state(), QProcess::Running)
            << "the writer stopped on its own: " << writer[w].readAllStandardError().toStdString();
        ASSERT_LT(timer.elapsed(), 60'000) << "the writer never got ready";
        if (startedAt[w] >= 0 && timer.elapsed() - startedAt[w] >= killAfterMs[w]) {
          writer[w].kill();
          writer[w].waitForFinished();
          killed[w] = true;
        } else {
          ++alive;
          writer[w].waitForReadyRead(1);
        }
        output[w] += writer[w].readAllStandardOutput();
        if (startedAt[w] < 0 && output[w].startsWith("ready\n")) startedAt[w] = timer.elapsed();
      }
    }
    for (int w = 0; w < writers; ++w) {
      // A line cut by the kill was never finished, so it announced nothing.
      QByteArray& out = output[w];
      if (!out.endsWith('\n')) out.truncate(out.lastIndexOf('\n') + 1);
      confirmed += static_cast<int>(out.count("ok\n"));
      lanes_[w].follow(out);
      if (lanes_[w].pending.kind != Pending::Kind::none) ++interrupted;
    }
    check();
    if (HasFatalFailure()) return;
  }
  std::printf("%d confirmed writes, %d kills in the middle of one, %zu + %zu records at the end\n", confirmed,
              interrupted, lanes_[0].records.size(), lanes_[1].records.size());
  EXPECT_GT(interrupted, rounds / 4) << "too few kills landed inside a write to show anything";
}

}  // namespace
}  // namespace venquil::test
