// The client directory and the catalog with 10,000 records each: from the
// page's making (the store read included) to its first picture, and one step
// of scrolling (a page down) to the next picture.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QScrollBar>

#include "core/json.h"
#include "screens/records/clients_screen.h"
#include "screens/records/inventory_screen.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_context.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"
#include "ui/card_list.h"
#include "ui/kit.h"

namespace {

using namespace venquil;

const QString kCompanyId = QStringLiteral("c1");

// A company whose records the store has loaded from the cloud, as at its opening.
struct Workspace {
  // The order matters: the user is signed in and the rows are put in the database before
  // loadCompanyData reads them, and the current company and staff member are set after the load.
  explicit Workspace(int count) {
    signIn.setUser(backend::User(QStringLiteral("u-ann"), QStringLiteral("ann@example.com")));
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    json::Document doc;
    for (int i = 0; i < count; ++i) {
      const Client client({.id = QStringLiteral("client%1").arg(i),
                           .companyId = kCompanyId,
                           .businessName = QStringLiteral("Client %1 Trading").arg(i),
                           .primaryContactName = QStringLiteral("Contact %1").arg(i),
                           .email = QStringLiteral("c%1@example.com").arg(i)});
      // CopyFrom replaces whatever doc held, so one document serves for the client and then the
      // catalog item of each pass. The text must be taken before the next CopyFrom.
      doc.CopyFrom(client.toJson(doc.GetAllocator()), doc.GetAllocator());
      database.data[QStringLiteral("clients")][client.id()] = json::toCompact(doc);
      // Every third item, starting with item0, has no SKU, so the catalog holds both kinds of row.
      // Prices rise by 1.25: item4 costs 5.00.
      const CatalogItem item({.id = QStringLiteral("item%1").arg(i),
                              .companyId = kCompanyId,
                              .name = QStringLiteral("Product %1").arg(i),
                              .sku = i % 3 ? QStringLiteral("SKU-%1").arg(i) : QString(),
                              .unitPrice = i * 1.25});
      doc.CopyFrom(item.toJson(doc.GetAllocator()), doc.GetAllocator());
      database.data[QStringLiteral("catalogItems")][item.id()] = json::toCompact(doc);
    }
    test::await(store.loadCompanyData(kCompanyId));
    store.setCurrentCompany(Company({.id = kCompanyId, .name = QStringLiteral("Acme")}));
    store.setCurrentStaff(
        Staff({.id = QStringLiteral("s1"), .companyId = kCompanyId, .role = QStringLiteral("owner")}));
  }
  // The declaration order is needed: cloud is built on database, and store on signIn, cloud and
  // preferences. Members are destroyed in reverse, so store goes before the things it was given.
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase database;
  FirestoreService cloud{database};
  test::MemoryPreferences preferences;
  MockDbService store{signIn, cloud, preferences};
  test::RecordingContext context;
};

// Keeps one workspace per record count for the life of the process. The library may call a
// benchmark function several times while settling its iteration count, and both pages use the same
// count, so the filling is done once. The returned reference stays valid as other counts are
// added.
Workspace& workspace(int count) {
  static std::map<int, std::unique_ptr<Workspace>> made;
  auto& w = made[count];
  if (!w) w = std::make_unique<Workspace>(count);
  return *w;
}

template <typename Page>
void BM_FirstPicture(benchmark::State& state) {
  Workspace& w = workspace(static_cast<int>(state.range(0)));
  int rows = 0;
  for (auto _ : state) {
    // The page is made and destroyed inside the loop, so each pass starts from a new page and its
    // teardown is timed too.
    Page page(w.context, w.store);
    page.resize(900, 700);
    // grab() renders the widget into a pixmap without the page being shown.
    benchmark::DoNotOptimize(page.grab());
    rows = page.model().rowCount();
  }
  state.counters["rows"] = rows;
}
BENCHMARK_TEMPLATE(BM_FirstPicture, ClientsScreen)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FirstPicture, InventoryScreen)->Arg(10000)->Unit(benchmark::kMillisecond);

template <typename Page>
void BM_ScrollStep(benchmark::State& state) {
  Workspace& w = workspace(static_cast<int>(state.range(0)));
  Page page(w.context, w.store);
  page.resize(900, 700);
  page.show();
  // Lets the pending show and layout events run first, so the scroll bar has its range before the
  // loop reads it.
  QCoreApplication::processEvents();
  QScrollBar* bar = page.list()->verticalScrollBar();
  for (auto _ : state) {
    const int next = bar->value() + bar->pageStep();
    // Goes back to the top when a full page would pass the end. With a maximum of 1000 and a page
    // step of 400 the values run 400, 800, then 0, as 1200 is too far.
    bar->setValue(next > bar->maximum() ? 0 : next);
    // repaint() paints at once, where update() would only queue it, so the drawing falls inside
    // the timed step.
    page.list()->viewport()->repaint();
  }
}
BENCHMARK_TEMPLATE(BM_ScrollStep, ClientsScreen)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ScrollStep, InventoryScreen)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
