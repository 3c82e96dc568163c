// The writer the crash-safety test kills: record writes, guest workspace
// writes and batch deletes through the embedded engine, one after the other,
// for ever. Each is announced on standard output before it starts and
// confirmed once its call has returned, straight to the pipe, so whatever the
// test reads after the kill is exactly what the writer knew.
//
//   crash_writer <data file> <lane> <seed> <next guest generation>
#include "backend/embedded/embedded_backend.h"
#include "crash_workload.h"

#include <rapidjson/document.h>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

using namespace venquil;
using namespace venquil::test::crash;

void say(const QByteArray& line) {
  const QByteArray out = line + '\n';
  qsizetype done = 0;
  while (done < out.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, out.constData() + done, static_cast<std::size_t>(out.size() - done));
    if (n <= 0) std::_Exit(3);
    done += n;
  }
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t below(std::uint64_t n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state_ >> 33) % n;
  }

 private:
  std::uint64_t state_;
};

QCoro::Task<> writeForEver(backend::embedded::EmbeddedBackend& b, int lane, std::uint64_t seed,
                           std::int64_t generation) {
  if (!b.signIn().currentUser()) co_await b.signIn().signInWithEmailAndPassword(kEmail, kPassword);
  backend::DocumentDatabase& db = b.documents();
  const backend::FieldFilter filter = backend::FieldFilter::equals(QStringLiteral("companyId"), kCompany);
  const backend::Documents existing = co_await db.query(kCollection, filter);
  QStringList ids;
  for (const QString& id : existing.ids()) {
    if (id.startsWith(idPrefix(lane))) ids.append(id);
  }
  say("ready");
  Random r(seed);
  for (std::int64_t n = 0;; ++n) {
    const std::uint64_t pick = r.below(100);
    if (pick < 60 || ids.size() < 50) {
      // A new record, or a new version of one there is.
      const bool fresh = pick < 35 || ids.isEmpty();
      const QString id = fresh ? idPrefix(lane) + QStringLiteral("%1-%2").arg(seed).arg(n)
                               : ids[static_cast<qsizetype>(r.below(ids.size()))];
      const std::string pad(static_cast<std::size_t>(r.below(3000)), 'x');
      const std::string text = R"({"id":")" + id.toStdString() + R"(","companyId":"cK","version":)" +
                               std::to_string(n) + R"(,"pad":")" + pad + "\"}";
      const json::Document data = json::parse(text);
      say("set " + id.toUtf8() + ' ' + QByteArray::number(n));
      co_await db.set(kCollection, id, data);
      say("ok");
      if (fresh) ids.append(id);
    } else if (pick < 85) {
      const QByteArray value = guestValue(generation);
      say("backup " + QByteArray::number(generation));
      co_await b.preferences().setBytes(guestKey(lane), value);
      say("ok");
      ++generation;
    } else {
      backend::DeleteBatch batch;
      QByteArray line = "delete";
      const auto count = 2 + r.below(6);
      for (std::uint64_t i = 0; i < count && !ids.isEmpty(); ++i) {
        const QString id = ids.takeAt(static_cast<qsizetype>(r.below(ids.size())));
        batch.remove(kCollection, id);
        line += ' ' + id.toUtf8();
      }
      say(line);
      co_await db.commit(batch);
      say("ok");
    }
  }
}

// A failed write ends the writer with its text: the test counts any end but
// its own kill as a failure.
QCoro::Task<> run(backend::embedded::EmbeddedBackend& b, int lane, std::uint64_t seed, std::int64_t generation) {
  try {
    co_await writeForEver(b, lane, seed, generation);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash_writer: %s\n", e.what());
    std::_Exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 5) {
    std::fputs("usage: crash_writer <data file> <lane> <seed> <next guest generation>\n", stderr);
    return 2;
  }
  try {
    backend::embedded::EmbeddedBackend b(backend::embedded::Options{.path = args[1], .passwordHashIterations = 1000});
    auto task = run(b, args[2].toInt(), args[3].toULongLong(), args[4].toLongLong());
    QCoro::waitFor(task);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash_writer: %s\n", e.what());
    return 1;
  }
  std::fputs("crash_writer: the writes stopped\n", stderr);
  return 1;
}
