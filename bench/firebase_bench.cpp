// The Firestore client against a server 20 ms away, as a distant data
// centre would be: opening a company of 10,000 invoices and 20,000 journal
// entries, deleting a company of 50,000 records, and restoring 10,000 records
// in batches. Each against the loopback Firestore server, which adds the
// 20 ms to every answer, and against the real Cloud Firestore emulator with
// the project's rules behind a loopback proxy that holds back every request
// by the same 20 ms (run through tests/firebase/with_emulators.sh, which
// names the emulator in FIRESTORE_EMULATOR_HOST; without it those are
// skipped).
#include "backend/backend_error.h"
#include "backend/firebase/firestore_database.h"
#include "services/firestore_service.h"
#include "support/async.h"
#include "support/fake_firestore.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <list>
#include <string>

namespace {

using namespace venquil;

constexpr auto kLatency = std::chrono::milliseconds(20);

Invoice invoice(const QString& id, const QString& companyId) {
  QList<InvoiceItem> items;
  for (int i = 0; i < 3; ++i) {
    items.append(
        InvoiceItem({.name = QStringLiteral("Consulting hour"), .qty = 2.0 + i, .rate = 95.5, .taxRate = 7.5}));
  }
  return Invoice({.id = id,
                  .companyId = companyId,
                  .customerName = QStringLiteral("Northwind Traders"),
                  .amount = 1234.56,
                  .date = QStringLiteral("2025-03-05T10:00:00.000"),
                  .description = QStringLiteral("Services for March"),
                  .dueDate = QStringLiteral("2025-04-05T10:00:00.000"),
                  .billToAddress = QStringLiteral("1 Main Street, Springfield"),
                  .items = items,
                  .companyNameSnapshot = QStringLiteral("Acme Bookkeeping"),
                  .customerEmailSnapshot = QStringLiteral("billing@northwind.example")});
}

JournalEntry entry(const QString& id, const QString& companyId) {
  return JournalEntry({.id = id,
                       .companyId = companyId,
                       .date = DateTime::local(2025, 3, 5, 10),
                       .description = QStringLiteral("Sale"),
                       .lines = {JournalLine({.accountId = QStringLiteral("a1"), .debitCents = 12345}),
                                 JournalLine({.accountId = QStringLiteral("a2"), .creditCents = 12345})}});
}

// A loopback TCP proxy in front of a server that holds back each piece of a
// request by `latency` (in order), and counts the HTTP requests that pass.
class DelayProxy {
 public:
  DelayProxy(quint16 targetPort, std::chrono::milliseconds latency) : targetPort_(targetPort), latency_(latency) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* client = server_.nextPendingConnection())
        pair(client);
    });
  }
  [[nodiscard]] QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

  int requests = 0;

 private:
  void pair(QTcpSocket* client) {
    auto* upstream = new QTcpSocket(client);  // goes with its client
    auto tail = std::make_shared<QByteArray>();
    upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    QObject::connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, tail] {
      const QByteArray bytes = client->readAll();
      // Request lines only: bodies are JSON, whose strings hold no bare CRLF.
      const QByteArray seen = *tail + bytes;
      requests += static_cast<int>(seen.count(" HTTP/1.1\r\n"));
      *tail = seen.right(10);
      QTimer::singleShot(latency_, Qt::PreciseTimer, upstream, [upstream, bytes] { upstream->write(bytes); });
    });
    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                     [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    QObject::connect(client, &QTcpSocket::disconnected, client, [this, client, upstream] {
      // What the client sent last is still held back: it goes first.
      QTimer::singleShot(latency_ * 2, client, [client, upstream] {
        upstream->disconnectFromHost();
        client->deleteLater();
      });
    });
  }

  QTcpServer server_;
  quint16 targetPort_;
  std::chrono::milliseconds latency_;
};

// The emulator's own identity, past the rules: it sets up and counts.
class EmulatorOwner : public backend::firebase::IdTokenSource {
 public:
  QCoro::Task<QString> idToken(bool) override { co_return QStringLiteral("owner"); }
};

enum class Server { fake, emulator };

// The client as the app makes it, in front of one of the two servers, and a
// way to put records there and count them past the client.
struct World {
  Server server;
  test::FakeIdTokens tokens;
  QNetworkAccessManager network;
  std::optional<test::FakeFirestore> fake;
  std::optional<DelayProxy> proxy;
  EmulatorOwner owner;
  std::unique_ptr<backend::firebase::FirestoreDocumentDatabase> admin;
  std::unique_ptr<backend::firebase::FirestoreDocumentDatabase> db;
  std::unique_ptr<FirestoreService> service;
  std::optional<backend::WriteBatch> seeding;

  explicit World(Server s) : server(s) {
    tokens.uid = QStringLiteral("bench-uid");
    tokens.email = QStringLiteral("bench@example.com");
    QUrl origin;
    QString project = QStringLiteral("demo-test");
    if (server == Server::fake) {
      fake.emplace();
      origin = fake->origin();
    } else {
      static int projects = 0;
      project = QStringLiteral("demo-bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(++projects);
      const QUrl emulator(QStringLiteral("http://") + qEnvironmentVariable("FIRESTORE_EMULATOR_HOST"));
      proxy.emplace(static_cast<quint16>(emulator.port()), kLatency);
      origin = proxy->origin();
      admin = std::make_unique<backend::firebase::FirestoreDocumentDatabase>(
          network, owner, backend::firebase::FirestoreOptions{.projectId = project, .origin = emulator});
    }
    db = std::make_unique<backend::firebase::FirestoreDocumentDatabase>(
        network, tokens, backend::firebase::FirestoreOptions{.projectId = project, .origin = origin});
    service = std::make_unique<FirestoreService>(*db);
  }

  // The added latency: the fake's from now on (records put before it go in
  // at once); the proxy's always, records put going past it.
  void distant() {
    if (fake) fake->latency = kLatency;
  }
  [[nodiscard]] int requests() const { return fake ? static_cast<int>(fake->requests.size()) : proxy->requests; }
  void clearRequests() {
    if (fake) fake->requests.clear();
    if (proxy) proxy->requests = 0;
  }

  void put(const QString& collection, const QString& id, const json::Value& object) {
    if (fake) {
      fake->put(collection, id, object);
      return;
    }
    if (!seeding) seeding.emplace();
    seeding->set(collection, id, json::toCompact(object));
    if (seeding->size() >= 500) flush();
  }
  // Records put on the emulator are written in batches: this writes the last.
  void flush() {
    if (seeding && seeding->size() > 0) test::await(admin->commitWrites(std::exchange(*seeding, {})));
  }
  [[nodiscard]] qsizetype count(const QString& collection, const QString& companyId) {
    if (fake) return fake->count(collection);
    return test::await(admin->query(collection, backend::FieldFilter::equals(QStringLiteral("companyId"), companyId)))
        .size();
  }

  void company(const QString& id) {
    json::Document holder;
    put(QStringLiteral("companies"), id,
        Company({.id = id, .name = id, .ownerEmail = tokens.email, .ownerUid = tokens.uid})
            .toJson(holder.GetAllocator()));
    flush();
  }
  void invoices(const QString& companyId, int count) {
    json::Document holder;
    for (int i = 0; i < count; ++i) {
      const QString id = QStringLiteral("inv-%1-%2").arg(companyId).arg(i, 6, 10, QChar(u'0'));
      put(QStringLiteral("invoices"), id, invoice(id, companyId).toJson(holder.GetAllocator()));
    }
    flush();
  }
  void entries(const QString& companyId, int count) {
    json::Document holder;
    for (int i = 0; i < count; ++i) {
      const QString id = QStringLiteral("je-%1-%2").arg(companyId).arg(i, 6, 10, QChar(u'0'));
      put(QStringLiteral("journalEntries"), id, entry(id, companyId).toJson(holder.GetAllocator()));
    }
    flush();
  }
};

// Whether the server of `server` is there; the emulator only under
// with_emulators.sh.
bool ready(benchmark::State& state, Server server) {
  if (server == Server::emulator && qEnvironmentVariable("FIRESTORE_EMULATOR_HOST").isEmpty()) {
    state.SkipWithError("no Cloud Firestore emulator: run through tests/firebase/with_emulators.sh");
    return false;
  }
  return true;
}

// Runs `step`; a refusal of the server ends the benchmark with its text
// rather than the program.
template <typename Step>
bool attempt(benchmark::State& state, Step step) {
  try {
    step();
    return true;
  } catch (const backend::BackendError& e) {
    // Kept: older versions of the library keep the pointer.
    static std::list<std::string> texts;
    state.SkipWithError(texts.emplace_back(e.text().toStdString()).c_str());
    return false;
  }
}

// The company's six lists asked for together, as the store opens a company;
// each list comes in pages one after the other.
QCoro::Task<qsizetype> openCompany(FirestoreService& service, QString companyId) {
  auto staff = service.getStaffForCompany(companyId);
  auto invoices = service.getInvoicesForCompany(companyId);
  auto clients = service.getClientsForCompany(companyId);
  auto items = service.getCatalogItemsForCompany(companyId);
  auto accounts = service.getAccountsForCompany(companyId);
  auto entries = service.getJournalEntriesForCompany(companyId);
  const QList<Staff> s = co_await std::move(staff);
  const QList<Invoice> i = co_await std::move(invoices);
  const QList<Client> c = co_await std::move(clients);
  const QList<CatalogItem> k = co_await std::move(items);
  const QList<Account> a = co_await std::move(accounts);
  const QList<JournalEntry> j = co_await std::move(entries);
  co_return s.size() + i.size() + c.size() + k.size() + a.size() + j.size();
}

void BM_OpenCompany10kInvoices20kEntries(benchmark::State& state, Server server) {
  if (!ready(state, server)) return;
  World w(server);
  w.company(QStringLiteral("c1"));
  w.invoices(QStringLiteral("c1"), 10'000);
  w.entries(QStringLiteral("c1"), 20'000);
  w.distant();
  qsizetype read = 0;
  for (auto _ : state) {
    w.clearRequests();
    if (!attempt(state, [&] { read = test::await(openCompany(*w.service, QStringLiteral("c1"))); })) return;
  }
  if (read != 30'000) state.SkipWithError("not every record came back");
  state.counters["requests"] = w.requests();
}
BENCHMARK_CAPTURE(BM_OpenCompany10kInvoices20kEntries, fake, Server::fake)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenCompany10kInvoices20kEntries, emulator, Server::emulator)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A company of state.range(0) records, half invoices, half journal entries.
// The emulator's rules engine takes about 10 ms a deletion, more the more one
// commit holds, so that 50,000 there would take most of an hour: it deletes
// fewer.
void BM_DeleteCompany(benchmark::State& state, Server server) {
  if (!ready(state, server)) return;
  const int records = static_cast<int>(state.range(0));
  World w(server);
  w.distant();
  for (auto _ : state) {
    state.PauseTiming();
    w.company(QStringLiteral("c1"));
    w.invoices(QStringLiteral("c1"), records / 2);
    w.entries(QStringLiteral("c1"), records - records / 2);
    w.clearRequests();
    state.ResumeTiming();
    if (!attempt(state, [&] { test::await(w.service->deleteCompany(QStringLiteral("c1"))); })) return;
  }
  const int requests = w.requests();
  if (w.count(QStringLiteral("invoices"), QStringLiteral("c1")) +
          w.count(QStringLiteral("journalEntries"), QStringLiteral("c1")) !=
      0) {
    state.SkipWithError("records were left");
  }
  state.counters["requests"] = requests;
}
BENCHMARK_CAPTURE(BM_DeleteCompany, fake, Server::fake)
    ->Arg(50'000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DeleteCompany, emulator, Server::emulator)
    ->Arg(2'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 10,000 records (the company, invoices, entries) as a restore hands them
// over: batches of 500 documents, the database packing each into requests.
void BM_Restore10kRecordsInBatches(benchmark::State& state, Server server) {
  if (!ready(state, server)) return;
  World w(server);
  w.distant();
  json::Document holder;
  std::vector<std::pair<QString, std::string>> records;
  for (int i = 0; i < 5'000; ++i) {
    const QString id = QStringLiteral("inv%1").arg(i);
    records.emplace_back(QStringLiteral("invoices"),
                         json::toCompact(invoice(id, QStringLiteral("c1")).toJson(holder.GetAllocator())));
    const QString eid = QStringLiteral("je%1").arg(i);
    records.emplace_back(QStringLiteral("journalEntries"),
                         json::toCompact(entry(eid, QStringLiteral("c1")).toJson(holder.GetAllocator())));
  }
  const std::string company =
      json::toCompact(Company({.id = QStringLiteral("c1"), .name = QStringLiteral("c1"), .ownerUid = w.tokens.uid})
                          .toJson(holder.GetAllocator()));
  for (auto _ : state) {
    w.clearRequests();
    backend::WriteBatch batch;
    batch.set(QStringLiteral("companies"), QStringLiteral("c1"), company);
    const bool done = attempt(state, [&] {
      for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [collection, data] = records[i];
        json::Document parsed = json::parse(data);
        batch.set(collection, QString::fromUtf8(parsed["id"].GetString()), data);
        if (batch.size() == 500) {
          test::await(w.db->commitWrites(std::exchange(batch, backend::WriteBatch())));
        }
      }
      if (batch.size() > 0) test::await(w.db->commitWrites(std::move(batch)));
    });
    if (!done) return;
  }
  const int requests = w.requests();
  if (w.count(QStringLiteral("invoices"), QStringLiteral("c1")) +
          w.count(QStringLiteral("journalEntries"), QStringLiteral("c1")) !=
      10'000) {
    state.SkipWithError("records are missing");
  }
  state.counters["requests"] = requests;
}
BENCHMARK_CAPTURE(BM_Restore10kRecordsInBatches, fake, Server::fake)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Restore10kRecordsInBatches, emulator, Server::emulator)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
