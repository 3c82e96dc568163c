// The invoices page, its PDF format choice and the invoice editor, for the
// screenshots: a guest workspace of its own with a company, its clients,
// products and invoices, shown to an owner or to a member without admin
// rights.
#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/route_views.h"
#include "backend/embedded/embedded_backend.h"
#include "core/coro_rules.h"
#include "screens.h"
#include "screens/invoices/add_invoice_screen.h"
#include "screens/invoices/dashboard_page.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "ui/buttons.h"
#include "ui/notices.h"
#include "ui/suggestion_field.h"

namespace venquil::screenshot {
namespace {

// The company, the clients, the products, the invoices and the payments all carry this id; a
// record under another id would not belong to the company shown.
const QString kCompanyId = QStringLiteral("c1");

template <typename T>
QCoro::Task<> markDone(QCoro::Task<T> task, bool* done) {
  // The flag is set only after the task has ended. It is the caller's variable, so the caller must
  // not return before then, which the loop in settle sees to.
  co_await std::move(task);
  *done = true;
}

// One write at a time, each to its end, so the workspace is filled before
// the first picture.
template <typename T>
void settle(QCoro::Task<T> task) {
  // Waits in a nested event loop, so an application object must exist by now. WaitForMoreEvents
  // sleeps until something happens instead of spinning, and a task that is already done when
  // detach returns skips the loop.
  bool done = false;
  coro::detach(markDone(std::move(task), &done));
  while (!done)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

Company harbour() {
  return Company({.id = kCompanyId,
                  .name = QStringLiteral("Harbour Supplies"),
                  .address = QStringLiteral("4 Quay Street, Port Ellis"),
                  .phone = QStringLiteral("+1 555 0199"),
                  .currencySymbol = QStringLiteral("$"),
                  .taxId = QStringLiteral("EIN 98-7654321")});
}

// The tax is a percentage, 18 for 18 %, as the sum over the bills below divides by 100.
InvoiceItem line(const char* name, const char* sku, double qty, double rate, double tax) {
  return InvoiceItem({.name = QString::fromUtf8(name),
                      .sku = QString::fromUtf8(sku),
                      .description = QStringLiteral("Stocked at the harbour store."),
                      .qty = qty,
                      .rate = rate,
                      .taxRate = tax});
}

// The data the pictures show, in a database of its own. The constructor body runs after all the
// members are built, so it can write through the store at once, and it returns only when the last
// write has ended.
struct Workspace {
  Workspace() {
    store.setCurrentUserEmail(kGuestEmail.toString());
    store.setCurrentCompany(harbour());
    store.setCurrentStaff(
        Staff({.id = QStringLiteral("s1"), .companyId = kCompanyId, .role = QStringLiteral("owner")}));
    const struct {
      const char* name;
      const char* email;
      const char* terms;
    } people[] = {
        {"Birch & Sons", "cy@birchsons.example", "Net 30"},
        {"Birchwood Marine", "desk@birchwood.example", "Net 15"},
        {"Northwind Outfitters", "mara@northwind.example", "Due on Receipt"},
        {"Quayside Café", "orders@quayside.example", "Net 7"},
    };
    // Raised before use, so the ids run from client1 to client4; the lists below set it back to 0
    // and count in the same way.
    int n = 0;
    for (const auto& p : people) {
      settle(store.addClient(Client({.id = QStringLiteral("client%1").arg(++n),
                                     .companyId = kCompanyId,
                                     .businessName = QString::fromUtf8(p.name),
                                     .primaryContactName = QStringLiteral("Cy Dale"),
                                     .email = QString::fromUtf8(p.email),
                                     .phone = QStringLiteral("+1 555 0100"),
                                     .address = QStringLiteral("12 Wharf Road, Port Ellis"),
                                     .paymentTerms = QString::fromUtf8(p.terms)})));
    }
    const struct {
      const char* name;
      const char* sku;
      double price;
      double tax;
    } goods[] = {
        {"Galvanised Bolt M8", "BLT-M8", 12.5, 18},
        {"Rope, 10 m coil", "RP-10", 24.0, 5},
        {"Installation (per hour)", "SVC-1", 85.0, 0},
        {"Deck Cleat", "CLT-200", 1234.567, 12.5},
        {"Mooring Line", "RP-25", 61.0, 5},
    };
    n = 0;
    for (const auto& g : goods) {
      settle(store.addCatalogItem(CatalogItem({.id = QStringLiteral("item%1").arg(++n),
                                               .companyId = kCompanyId,
                                               .name = QString::fromUtf8(g.name),
                                               .description = QStringLiteral("Stocked at the harbour store."),
                                               .sku = QString::fromUtf8(g.sku),
                                               .unitPrice = g.price,
                                               .defaultTaxRate = g.tax})));
    }
    // One of each status: overdue, partly paid, paid, and not yet due.
    const struct {
      const char* customer;
      const char* date;
      const char* description;
      QList<InvoiceItem> items;
      // A null pointer leaves the invoice without a due date. The dates in 2099 keep two of the
      // bills not yet due whatever day the pictures are taken, while the one in April 2025 is
      // past.
      const char* due;
      // Zero means that no payment is recorded. The 2777.78 settles its bill: 2 x 1234.567 is
      // 2469.134, and 12.5 % tax brings it to 2777.77575, just under what is paid.
      double paid;
    } bills[] = {
        {"Birch & Sons",
         "2025-03-05T14:20:00.000",
         "Deck fittings",
         {line("Galvanised Bolt M8", "BLT-M8", 40, 12.5, 18)},
         "2025-04-04T14:20:00.000",
         0},
        {"Northwind Outfitters",
         "2025-03-11T09:00:00.000",
         "Rigging and labour",
         {line("Rope, 10 m coil", "", 6, 24, 5), line("Installation (per hour)", "SVC-1", 3.5, 85, 0)},
         "2099-04-10T09:00:00.000",
         200},
        {"Quayside Café", "2025-04-02", "", {line("Deck Cleat", "CLT-200", 2, 1234.567, 12.5)}, nullptr, 2777.78},
        {"Harbour Master's Office",
         "2025-04-20T10:00:00.000",
         "Mooring lines",
         {line("Mooring Line", "RP-25", 4, 61, 5)},
         "2099-05-20T10:00:00.000",
         0},
    };
    n = 0;
    for (const auto& b : bills) {
      double amount = 0;
      // Each line is taxed at its own rate and nothing is rounded. The second bill gives 144 +
      // 7.20 for the rope and 297.50 + 0 for the labour, 448.70 in all, so its payment of 200
      // leaves 248.70 open.
      for (const InvoiceItem& item : b.items)
        amount += item.qty() * item.rate() + (item.qty() * item.rate() * item.taxRate()) / 100;
      settle(store.addInvoice(Invoice({.id = QStringLiteral("inv17411713911%1").arg(++n),
                                       .companyId = kCompanyId,
                                       .customerName = QString::fromUtf8(b.customer),
                                       .amount = amount,
                                       .date = QString::fromUtf8(b.date),
                                       .description = QString::fromUtf8(b.description),
                                       .dueDate = b.due ? std::optional(QString::fromUtf8(b.due)) : std::nullopt,
                                       .items = b.items})));
      // Follows the invoice it pays, which is stored by now. The counter was raised when that
      // invoice was added and is only read here, so both ids below end in the number of the same
      // bill.
      if (b.paid > 0) {
        settle(store.recordPayment(Payment({.id = QStringLiteral("pay%1").arg(n),
                                            .companyId = kCompanyId,
                                            .invoiceId = QStringLiteral("inv17411713911%1").arg(n),
                                            .date = QStringLiteral("2025-04-05T10:00:00.000"),
                                            .amount = b.paid,
                                            .method = PaymentMethod::bankTransfer,
                                            .note = QStringLiteral("Ref 2231")})));
      }
    }
  }
  // The order of these members matters: the database file lies in the directory, the engine opens
  // it, the cloud service takes the engine's documents, and the store takes both. They are
  // destroyed in reverse, so the engine is gone before the directory is removed.
  QTemporaryDir dir;
  backend::embedded::EmbeddedBackend engine{
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("invoices.sqlite"))}};
  FirestoreService cloud{engine.documents()};
  MockDbService store{engine.signIn(), cloud, engine.preferences()};
  StillContext context;
};

// One workspace serves all the screens. The first call builds and fills it; later calls only
// switch the company and the staff member. Both are set each time, because the screen before may
// have left others. The unfilled case shows a company with another id, under which nothing was
// stored.
Workspace& workspace(bool admin, bool filled) {
  static Workspace w;
  w.store.setCurrentCompany(filled ? harbour()
                                   : Company({.id = QStringLiteral("c-empty"), .name = QStringLiteral("Empty")}));
  w.store.setCurrentStaff(Staff({.id = QStringLiteral("s1"),
                                 .companyId = kCompanyId,
                                 .name = QStringLiteral("Corin Halvey"),
                                 .role = admin ? QStringLiteral("owner") : QStringLiteral("Staff")}));
  return w;
}

// Makes the page without a parent, so the caller takes it over. The callback handed to it ends at
// once and does nothing, as a picture needs no more.
QWidget* page(bool admin, bool filled) {
  Workspace& w = workspace(admin, filled);
  return new DashboardPage(w.context, w.store, [](Invoice, QString) -> QCoro::Task<> { co_return; });
}

QWidget* editor(bool edit) {
  Workspace& w = workspace(true, true);
  std::optional<Invoice> invoice;
  // Takes the second invoice in the store's order. QList::value gives a default-made invoice
  // instead of failing when there are fewer than two. Without edit the optional stays empty, and
  // the editor opens for a new invoice.
  if (edit) invoice = w.store.getInvoicesForCompany(kCompanyId).value(1);
  return new AddInvoiceScreen(w.context, w.store, invoice);
}

// Types as a user does, so the suggestions open.
void typeInto(QWidget* target, const QString& text) {
  // Focus comes first, as it would for a user. sendEvent delivers each key before it returns, so
  // the whole text is in when the loop ends. The character travels as the event's text, which is
  // why the key code can stay unknown.
  target->setFocus();
  for (const QChar c : text) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &down);
  }
}

// The cast is unchecked here and in the steps below: each must be paired in invoiceScreens with
// the widget it expects, the page or the editor. Rows count from 0, so this is the second one.
void openMenu(QWidget* content) { static_cast<RecordListPage*>(content)->openRowMenu(1); }

void openPayment(QWidget* content) {
  auto* page = static_cast<DashboardPage*>(content);
  page->state()->_showPaymentDialog(page->model().at(1));
}

void filterOverdue(QWidget* content) {
  auto* page = static_cast<DashboardPage*>(content);
  // Sets the control and the state separately, so the two must name the same status; if the
  // entries of the filter change their order, this index has to follow.
  page->statusFilter()->setCurrentIndex(4);
  page->state()->setStatusFilter(InvoiceStatus::overdue);
}

void openPdfFormats(QWidget* content) {
  // Asking for the workspace also sets its company and staff member again. It asks for the same
  // pair as the page this step is used with, so what the page shows stays true.
  showRouteDialog(content, routes::PdfFormatChoice{}, workspace(true, true).context);
}

// The editor at its end, its main button at the bottom, as a refusal comes.
void showNoticeOverEditor(QWidget* content) {
  auto* screen = static_cast<AddInvoiceScreen*>(content);
  // A scroll bar knows its maximum only after the layout, so the content must have been laid out
  // before this step runs.
  for (auto* scroll : screen->findChildren<QScrollArea*>())
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  ui::Notices::of(content)->show(
      {.message = QStringLiteral("Please select a client."), .style = ui::NoticeStyle::error});
}

void pickClientAndSuggest(QWidget* content) {
  auto* screen = static_cast<AddInvoiceScreen*>(content);
  // Two of the stored clients begin with this text, Birch & Sons and Birchwood Marine.
  typeInto(screen->clientField()->editor(), QStringLiteral("birch"));
}

void suggestItems(QWidget* content) {
  auto* screen = static_cast<AddInvoiceScreen*>(content);
  AddInvoiceState* state = screen->state();
  // The suggestions are asked for before the pick, and an empty answer skips it, so entry 0 is not
  // picked without a match. The same guard stands in the two steps below.
  if (!state->clientSuggestions(QStringLiteral("birch & sons")).isEmpty()) state->pickClient(0);
  // In small letters, while the stored codes that begin this way, RP-10 and RP-25, are in
  // capitals.
  typeInto(screen->itemField(0)->editor(), QStringLiteral("rp-"));
}

void fillLines(QWidget* content) {
  auto* screen = static_cast<AddInvoiceScreen*>(content);
  AddInvoiceState* state = screen->state();
  if (!state->clientSuggestions(QStringLiteral("north")).isEmpty()) state->pickClient(0);
  const QList<InvoiceItem> lines{line("Rope, 10 m coil", "", 6, 24, 5),
                                 line("Installation (per hour)", "SVC-1", 3.5, 85, 0),
                                 line("Galvanised Bolt M8", "BLT-M8", 40, 12.5, 18)};
  for (int row = 0; row < lines.size(); ++row) {
    // Row 0 is filled without being added, so this relies on a new editor starting with one line.
    if (row > 0) state->addLine();
    state->nameText(row)->setText(lines[row].name());
    state->descriptionText(row)->setText(lines[row].description());
    // QString::number keeps six significant digits, enough for the values here: 3.5 and 12.5 come
    // out whole, but 12345.67 would become 12345.7. Longer figures have to be given as text, as
    // the next step does.
    state->qtyText(row)->setText(QString::number(lines[row].qty()));
    state->rateText(row)->setText(QString::number(lines[row].rate()));
    state->taxText(row)->setText(QString::number(lines[row].taxRate()));
    // Comes after the row's numbers are set, so that it works on these and not on what the fields
    // held before.
    state->settleNumbers(row);
  }
  // Takes the focus off the line fields, so the picture shows no line in the middle of being
  // edited.
  screen->clientField()->editor()->setFocus();
}

// Amounts wider than the column's usual width, and a rate that does not read.
void fillLongAmounts(QWidget* content) {
  auto* screen = static_cast<AddInvoiceScreen*>(content);
  AddInvoiceState* state = screen->state();
  if (!state->clientSuggestions(QStringLiteral("north")).isEmpty()) state->pickClient(0);
  // Name, quantity and rate, as typed text. The first line comes to 12,345,670 and the second, a
  // credit, to -1,000,125. The last rate has a comma where the others have a point. The tax field
  // is left as the editor made it.
  const QList<QStringList> lines{
      {QStringLiteral("Anchor chain"), QStringLiteral("1000"), QStringLiteral("12345.67")},
      {QStringLiteral("Credit: returned winches"), QStringLiteral("-250"), QStringLiteral("4000.5")},
      {QStringLiteral("Deck paint"), QStringLiteral("2"), QStringLiteral("4,99")}};
  for (int row = 0; row < lines.size(); ++row) {
    if (row > 0) state->addLine();
    state->nameText(row)->setText(lines[row][0]);
    state->qtyText(row)->setText(lines[row][1]);
    state->rateText(row)->setText(lines[row][2]);
    state->settleNumbers(row);
  }
  screen->clientField()->editor()->setFocus();
}

// Only the button is changed and no save is started, so nothing can end the busy state before the
// picture is taken.
void showSaving(QWidget* content) {
  ui::Button* save = static_cast<AddInvoiceScreen*>(content)->saveButton();
  save->setBusy(true);
  save->setEnabled(false);
}

}  // namespace

// Each entry has a name, a window size, a function that makes the widget and, for some, a step to
// run on it. The functions run only when called, so making this list does not yet build the
// workspace. Each one sets the company and role it needs, so the entries do not depend on their
// order for these. A new step must go with the kind of widget it casts to.
QList<Screen> invoiceScreens() {
  const QSize wide(900, 700);
  const QSize tall(900, 1100);
  const QSize taller(900, 1400);
  return {
      {QStringLiteral("invoices-empty"), wide, [] { return page(true, false); }},
      {QStringLiteral("invoices"), wide, [] { return page(true, true); }},
      {QStringLiteral("invoices-narrow"), QSize(400, 700), [] { return page(true, true); }},
      {QStringLiteral("invoices-menu-admin"), wide, [] { return page(true, true); }, openMenu},
      {QStringLiteral("invoices-staff"), wide, [] { return page(false, true); }},
      {QStringLiteral("invoices-pdf-format"), wide, [] { return page(true, true); }, openPdfFormats},
      {QStringLiteral("invoices-payment"), wide, [] { return page(true, true); }, openPayment},
      {QStringLiteral("invoices-overdue"), wide, [] { return page(true, true); }, filterOverdue},
      {QStringLiteral("invoice-new"), tall, [] { return editor(false); }},
      {QStringLiteral("invoice-client-suggestions"), tall, [] { return editor(false); }, pickClientAndSuggest},
      {QStringLiteral("invoice-item-suggestions"), tall, [] { return editor(false); }, suggestItems},
      {QStringLiteral("invoice-lines"), QSize(900, 1500), [] { return editor(false); }, fillLines},
      {QStringLiteral("invoice-long-amounts"), QSize(900, 1500), [] { return editor(false); }, fillLongAmounts},
      {QStringLiteral("invoice-edit"), taller, [] { return editor(true); }},
      {QStringLiteral("invoice-saving"), taller, [] { return editor(true); }, showSaving},
      {QStringLiteral("invoice-notice"), wide, [] { return editor(false); }, showNoticeOverEditor},
  };
}

}  // namespace venquil::screenshot
