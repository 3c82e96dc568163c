// The invoices page and the invoice editor over a company with 10,000
// invoices, clients and catalog items and 20,000 payments: the page and the editor from their
// making to their first picture, one keystroke in the client field and in an item field with the
// suggestions shown, the totals of a 200-line invoice after a quantity
// changes, a status filter, and a payment recorded.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>

#include "core/json.h"
#include "screens/invoices/add_invoice_screen.h"
#include "screens/invoices/dashboard_page.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_context.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"
#include "ui/suggestion_field.h"
#include "ui/text_field.h"

namespace {

using namespace venquil;

const QString kCompanyId = QStringLiteral("c1");

template <typename Record>
void put(test::RecordingDocumentDatabase& database, const QString& collection, const Record& record) {
  json::Document doc;
  doc.CopyFrom(record.toJson(doc.GetAllocator()), doc.GetAllocator());
  database.data[collection][record.id()] = json::toCompact(doc);
}

InvoiceItem line(int i) {
  return InvoiceItem({.name = QStringLiteral("Product %1").arg(i),
                      .sku = QStringLiteral("SKU-%1").arg(i),
                      .qty = double(1 + i % 4),
                      .rate = i * 1.25,
                      .taxRate = double(i % 3) * 5});
}

// A company whose records the store has loaded from the cloud, as at its opening.
struct Workspace {
  explicit Workspace(int count) {
    signIn.setUser(backend::User(QStringLiteral("u-ann"), QStringLiteral("ann@example.com")));
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    for (int i = 0; i < count; ++i) {
      put(database, QStringLiteral("clients"),
          Client({.id = QStringLiteral("client%1").arg(i),
                  .companyId = kCompanyId,
                  .businessName = QStringLiteral("Client %1 Trading").arg(i),
                  .email = QStringLiteral("c%1@example.com").arg(i)}));
      put(database, QStringLiteral("catalogItems"),
          CatalogItem({.id = QStringLiteral("item%1").arg(i),
                       .companyId = kCompanyId,
                       .name = QStringLiteral("Product %1").arg(i),
                       .sku = QStringLiteral("SKU-%1").arg(i),
                       .unitPrice = i * 1.25}));
      put(database, QStringLiteral("invoices"),
          Invoice({.id = QStringLiteral("inv%1").arg(i),
                   .companyId = kCompanyId,
                   .customerName = QStringLiteral("Client %1 Trading").arg(i),
                   .amount = i * 10.5,
                   .date = QStringLiteral("2025-03-05T00:00:00.000"),
                   .description = QStringLiteral("Order %1").arg(i),
                   .dueDate = QStringLiteral("2025-%1-15T00:00:00.000").arg(1 + i % 12, 2, 10, QLatin1Char('0')),
                   .items = {line(i), line(i + 1)}}));
      // Two small payments each: most invoices partly paid, the cheapest
      // ones paid.
      for (int k = 0; k < 2; ++k) {
        put(database, QStringLiteral("payments"),
            Payment({.id = QStringLiteral("pay%1-%2").arg(i).arg(k),
                     .companyId = kCompanyId,
                     .invoiceId = QStringLiteral("inv%1").arg(i),
                     .date = QStringLiteral("2025-03-06T00:00:00.000"),
                     .amount = 1.5}));
      }
    }
    test::await(store.loadCompanyData(kCompanyId));
    store.setCurrentCompany(Company({.id = kCompanyId, .name = QStringLiteral("Acme")}));
    store.setCurrentStaff(
        Staff({.id = QStringLiteral("s1"), .companyId = kCompanyId, .role = QStringLiteral("owner")}));
  }
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase database;
  FirestoreService cloud{database};
  test::MemoryPreferences preferences;
  MockDbService store{signIn, cloud, preferences};
  test::RecordingContext context;
};

Workspace& workspace() {
  static Workspace made(10000);
  return made;
}

void BM_PageFirstPicture(benchmark::State& state) {
  Workspace& w = workspace();
  int rows = 0;
  for (auto _ : state) {
    DashboardPage page(w.context, w.store, [](Invoice, QString) -> QCoro::Task<> { co_return; });
    page.resize(900, 700);
    benchmark::DoNotOptimize(page.grab());
    rows = page.model().rowCount();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_PageFirstPicture)->Unit(benchmark::kMillisecond);

// One invoice changed in the store, from the change to the page's next
// picture with the changed row in view: the notice goes out at the next
// turn of the event loop and the page applies it to one row.
void BM_NoticeToRepaintedRow(benchmark::State& state) {
  Workspace& w = workspace();
  DashboardPage page(w.context, w.store, [](Invoice, QString) -> QCoro::Task<> { co_return; });
  page.resize(900, 700);
  benchmark::DoNotOptimize(page.grab());
  Invoice first = w.store.allInvoices().first();
  int round = 0;
  for (auto _ : state) {
    Invoice::Fields fields = first.fields();
    fields.description = QStringLiteral("Changed %1").arg(++round);
    test::await(w.store.updateInvoice(Invoice(fields)));
    benchmark::DoNotOptimize(page.grab());
  }
  state.counters["rows"] = page.model().rowCount();
}
BENCHMARK(BM_NoticeToRepaintedRow)->Unit(benchmark::kMillisecond);

// Deleting one of 10,000 invoices from the page's row menu, as far as the
// window's thread goes: the store's change, its notice, the row taken out
// and the next picture. The invoice is put back outside the timing.
void BM_DeleteOneOf10000(benchmark::State& state) {
  Workspace& w = workspace();
  DashboardPage page(w.context, w.store, [](Invoice, QString) -> QCoro::Task<> { co_return; });
  page.resize(900, 700);
  benchmark::DoNotOptimize(page.grab());
  for (auto _ : state) {
    const Invoice gone = w.store.allInvoices().at(5000);
    test::await(page.state()->_delete(gone));
    benchmark::DoNotOptimize(page.grab());
    state.PauseTiming();
    test::await(w.store.addInvoice(gone));
    state.ResumeTiming();
  }
  state.counters["rows"] = page.model().rowCount();
}
BENCHMARK(BM_DeleteOneOf10000)->Unit(benchmark::kMillisecond);

// The status filter over 10,000 invoices and 20,000 payments, from the
// choice to the page's next picture; it goes back and forth between two
// statuses.
void BM_StatusFilter(benchmark::State& state) {
  Workspace& w = workspace();
  DashboardPage page(w.context, w.store, [](Invoice, QString) -> QCoro::Task<> { co_return; });
  page.resize(900, 700);
  benchmark::DoNotOptimize(page.grab());
  bool overdue = false;
  for (auto _ : state) {
    overdue = !overdue;
    page.state()->setStatusFilter(overdue ? InvoiceStatus::overdue : InvoiceStatus::paid);
    benchmark::DoNotOptimize(page.grab());
  }
  state.counters["rows"] = page.model().rowCount();
}
BENCHMARK(BM_StatusFilter)->Unit(benchmark::kMillisecond);

// A payment recorded from the payment dialog with a status filter on, as
// far as the window's thread goes: the store's checks and change, its
// notice, the filtered list read again and the next picture. The payment
// is taken out again outside the timing.
void BM_RecordPayment(benchmark::State& state) {
  Workspace& w = workspace();
  DashboardPage page(w.context, w.store, [](Invoice, QString) -> QCoro::Task<> { co_return; });
  page.resize(900, 700);
  page.state()->setStatusFilter(InvoiceStatus::overdue);
  benchmark::DoNotOptimize(page.grab());
  const Invoice invoice = page.model().at(10);
  for (auto _ : state) {
    PaymentDialogState* dialog = page.state()->_showPaymentDialog(invoice);
    dialog->amount()->setText(QStringLiteral("0.5"));
    test::await(dialog->_save());
    test::deliverQueued();
    benchmark::DoNotOptimize(page.grab());
    state.PauseTiming();
    delete page.paymentDialog();
    const QList<Payment> payments = w.store.getPaymentsForInvoice(invoice.id());
    test::await(w.store.deletePayment(payments.last().id()));
    test::deliverQueued();
    state.ResumeTiming();
  }
  state.counters["rows"] = page.model().rowCount();
}
BENCHMARK(BM_RecordPayment)->Unit(benchmark::kMillisecond);

// A new invoice from its making to its first picture: the suggestion
// indexes over 10,000 clients and items are built here.
void BM_OpenEditor(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    AddInvoiceScreen editor(w.context, w.store, std::nullopt);
    editor.resize(900, 900);
    benchmark::DoNotOptimize(editor.grab());
  }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

void press(QWidget* editor, Qt::Key key, const QString& text) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(editor, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(editor, &up);
}

// One keystroke of typing `typed` into an empty field, round and round: the
// first key searches every record, the next ones search the matches of the
// keys before; then the list is painted. Argument 1 types only the first key,
// the costliest, every time; 4 types "1234".
void keystrokes(benchmark::State& state, ui::SuggestionField* field) {
  const QString typed = QStringLiteral("1234").left(static_cast<int>(state.range(0)));
  int at = 0;
  qsizetype shown = 0;
  field->editor()->setFocus();
  for (auto _ : state) {
    if (at == typed.size()) {
      state.PauseTiming();
      field->setText(QString());
      at = 0;
      state.ResumeTiming();
    }
    press(field->editor(), Qt::Key(Qt::Key_0 + typed.at(at).digitValue()), typed.mid(at, 1));
    ++at;
    QCoreApplication::processEvents();
    shown = field->suggestions().size();
  }
  state.counters["suggestions"] = double(shown);
}

void BM_ClientKeystroke(benchmark::State& state) {
  Workspace& w = workspace();
  AddInvoiceScreen editor(w.context, w.store, std::nullopt);
  editor.resize(900, 900);
  editor.show();
  QCoreApplication::processEvents();
  keystrokes(state, editor.clientField());
}
BENCHMARK(BM_ClientKeystroke)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ItemKeystroke(benchmark::State& state) {
  Workspace& w = workspace();
  AddInvoiceScreen editor(w.context, w.store, std::nullopt);
  editor.resize(900, 900);
  editor.show();
  QCoreApplication::processEvents();
  keystrokes(state, editor.itemField(0));
}
BENCHMARK(BM_ItemKeystroke)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_TotalsOf200Lines(benchmark::State& state) {
  Workspace& w = workspace();
  QList<InvoiceItem> lines;
  for (int i = 0; i < 200; ++i)
    lines.append(line(i));
  const Invoice invoice({.id = QStringLiteral("inv-long"),
                         .companyId = kCompanyId,
                         .customerName = QStringLiteral("Client 1 Trading"),
                         .date = QStringLiteral("2025-03-05T00:00:00.000"),
                         .items = lines});
  AddInvoiceScreen editor(w.context, w.store, invoice);
  editor.resize(900, 900);
  editor.show();
  QCoreApplication::processEvents();
  ui::TextController* qty = editor.state()->qtyText(100);
  int round = 0;
  for (auto _ : state) {
    // The state's line and totals, the row's amount and the totals panel.
    qty->setText(QString::number(2 + round++ % 5));
    QCoreApplication::processEvents();
  }
  state.counters["total"] = editor.state()->totals().total();
}
BENCHMARK(BM_TotalsOf200Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
