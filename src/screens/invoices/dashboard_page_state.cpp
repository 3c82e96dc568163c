#include "screens/invoices/dashboard_page_state.h"

#include <memory>

#include "core/number_text.h"
#include "screens/kit/delete_flow.h"

namespace venquil {

const QList<DashboardPageState::PdfFormat>& DashboardPageState::pdfFormats() {
  static const QList<PdfFormat> formats{
      {QStringLiteral("Original Copy"), QStringLiteral("Original Copy")},
      {QStringLiteral("Customer Copy"), QStringLiteral("Customer Copy")},
      {QStringLiteral("Both (2 Pages)"), QStringLiteral("Both")},
  };
  return formats;
}

DashboardPageState::DashboardPageState(ScreenContext& context, MockDbService& store, PdfStarter pdf, QObject* parent)
    : ScreenState(context, parent),
      store_(store),
      pdf_(std::move(pdf)),
      model_(new BoundRecordList<Invoice>(store.workspace(), this)) {
  // An invoice is found by the texts its row shows.
  model_->setSearchText([this](const Invoice& invoice) {
    return invoice.customerName() + QLatin1Char('\n') + subtitle(invoice) + QLatin1Char('\n') + amountText(invoice);
  });
  whenRowsChange(model_, this, [this] { Q_EMIT invoicesChanged(); });
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    if (notice.loadingChanged) Q_EMIT invoicesChanged();
  });
}

QString DashboardPageState::amountText(const Invoice& invoice) const {
  const std::optional<Company>& company = store_.currentCompany();
  return moneyText(invoice.amount(), company ? company->currencySymbol() : QStringLiteral("$"));
}

QString DashboardPageState::subtitle(const Invoice& invoice) {
  const QString day = invoice.date().section(QLatin1Char('T'), 0, 0);
  // Without a description the date stands alone, not before a dangling dash.
  if (invoice.description().trimmed().isEmpty()) return day;
  return day + QStringLiteral(" - ") + invoice.description();
}

QCoro::Task<> DashboardPageState::openEditor(Route editor) {
  // A second click while the editor is open would open another.
  if (isBusy()) co_return;
  QPointer<DashboardPageState> self(this);
  setBusy(true);
  auto shown = context().push(editor);
  co_await std::move(shown);
  if (self) setBusy(false);
}

QCoro::Task<> DashboardPageState::_add() {
  const Route editor = routes::InvoiceEditor{};
  auto editing = openEditor(editor);
  co_await std::move(editing);
}

QCoro::Task<> DashboardPageState::_edit(Invoice invoice) {
  if (!showsRowMenu()) co_return;
  const Route editor = routes::InvoiceEditor{.invoice = std::move(invoice)};
  auto editing = openEditor(editor);
  co_await std::move(editing);
}

QCoro::Task<> DashboardPageState::_delete(Invoice invoice) {
  MockDbService* store = &store_;
  const QString id = invoice.id();
  // No question: the notice offers the undo instead. It is taken before the
  // store answers, since the undo belongs to who deleted it.
  Deletion deletion{
      .erase = [store, id] { return store->deleteInvoice(id); },
      .failurePrefix = QStringLiteral("Error deleting invoice: "),
      .deleted = ui::Notice{.message = QStringLiteral("Invoice deleted."), .action = undoAction(invoice)},
  };
  auto deleting = confirmThenDelete(*this, std::move(deletion));
  co_await std::move(deleting);
}

ui::NoticeAction DashboardPageState::undoAction(const Invoice& invoice) {
  const std::optional<Company>& company = store_.currentCompany();
  const std::optional<Staff>& staff = store_.currentStaff();
  const QString companyId = company ? company->id() : QString();
  const QString staffId = staff ? staff->id() : QString();
  auto used = std::make_shared<bool>(false);
  MockDbService* store = &store_;
  QPointer<DashboardPageState> self(this);
  const auto pressed = [=] {
    if (*used) return;
    *used = true;
    const std::optional<Company>& nowCompany = store->currentCompany();
    const std::optional<Staff>& nowStaff = store->currentStaff();
    if (!nowCompany || nowCompany->id() != companyId || !nowStaff || nowStaff->id() != staffId) return;
    // The store would hold two invoices with one id.
    const QList<Invoice> all = store->allInvoices();
    for (const Invoice& held : all) {
      if (held.id() == invoice.id()) return;
    }
    coro::detach(restore(self, store, invoice));
  };
  return ui::NoticeAction{.label = QStringLiteral("Undo"), .onPressed = pressed, .timed = true};
}

QCoro::Task<> DashboardPageState::restore(QPointer<DashboardPageState> self, MockDbService* store, Invoice invoice) {
  QString failure;
  bool failed = false;
  try {
    auto adding = store->addInvoice(invoice);
    co_await std::move(adding);
  } catch (const std::exception& error) {
    failure = errorText(error);
    failed = true;
  }
  if (!self) co_return;
  if (failed) self->context().showError(QStringLiteral("Error restoring invoice: ") + failure);
}

QCoro::Task<> DashboardPageState::_showPdfOptions(Invoice invoice) {
  QPointer<DashboardPageState> self(this);
  const Route choice = routes::PdfFormatChoice{};
  auto asking = context().showDialog(choice);
  const QVariant answer = co_await std::move(asking);
  if (!self || !answer.isValid()) co_return;
  bool ok = false;
  const int index = answer.toInt(&ok);
  if (!ok || index < 0 || index >= pdfFormats().size()) co_return;
  const QString copy = pdfFormats().at(index).copy;
  // The page does not wait, and shows nothing of how it went.
  if (pdf_) coro::detach(pdf_(std::move(invoice), copy));
}

}  // namespace venquil
