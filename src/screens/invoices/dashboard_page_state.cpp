/*
 * Keeps the current company's invoices and payments in step with the store and runs the flows the
 * page starts. Workspace changes pass through one handler, which counts the payments again,
 * refills the list where needed and then signals the page. The cents paid per invoice feed
 * balanceOf, and through it the status, the amount due and the status filter, so they must be
 * counted before the list is read. The editor, delete and PDF flows are coroutines; those that use
 * this object after a wait first check that it still exists.
 */
#include "screens/invoices/dashboard_page_state.h"

#include <QSet>
#include <memory>

#include "core/date_time.h"
#include "core/number_text.h"
#include "screens/kit/delete_flow.h"

namespace venquil {

// The format dialog answers with an index into this list, so the order here must match the
// dialog's entries. Label and copy differ for the last one: "Both (2 Pages)" is shown, "Both" is
// passed on.
const QList<DashboardPageState::PdfFormat>& DashboardPageState::pdfFormats() {
  static const QList<PdfFormat> formats{
      {QStringLiteral("Original Copy"), QStringLiteral("Original Copy")},
      {QStringLiteral("Customer Copy"), QStringLiteral("Customer Copy")},
      {QStringLiteral("Both (2 Pages)"), QStringLiteral("Both")},
  };
  return formats;
}

// An empty companyId_ stands for no current company; the list and the counts then stay empty.
DashboardPageState::DashboardPageState(ScreenContext& context, MockDbService& store, PdfStarter pdf, QObject* parent)
    : ScreenState(context, parent),
      store_(store),
      pdf_(std::move(pdf)),
      companyId_(store.currentCompany() ? store.currentCompany()->id() : QString()) {
  countPayments();
  // Made after the payments are counted: a filter reads them.
  model_ = new BoundRecordList<Invoice>(
      store.workspace(), [this](const Invoice& invoice) { return shows(invoice); }, this);
  // An invoice is found by the texts its row shows.
  model_->setSearchText([this](const Invoice& invoice) {
    // The line breaks keep a search from matching across two texts, such as the end of a
    // customer's name and the start of the date.
    return invoice.customerName() + QLatin1Char('\n') + subtitle(invoice) + QLatin1Char('\n') + amountText(invoice);
  });
  whenRowsChange(model_, this, [this] { Q_EMIT invoicesChanged(); });
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    const std::optional<Company>& company = store_.currentCompany();
    const QString companyId = company ? company->id() : QString();
    // Compared before companyId_ is overwritten below; the other way round a change of company
    // would never be noticed.
    const bool otherCompany = companyId != companyId_;
    companyId_ = companyId;
    const bool paymentsChanged = notice.of<Payment>() != nullptr;
    // Comes before the refill, whose filter reads the new counts, and before balancesChanged,
    // which makes the page read them.
    if (otherCompany || paymentsChanged) countPayments();
    // A payment moves an invoice from one status to another: a filtered
    // list is read again; an unfiltered one keeps its rows.
    if (otherCompany || (paymentsChanged && statusFilter_)) model_->refill();
    if (paymentsChanged || otherCompany) Q_EMIT balancesChanged();
    // Loading can end without a single row arriving, and the page must still learn of it to
    // replace the loading view with the empty message.
    if (notice.loadingChanged) Q_EMIT invoicesChanged();
  });
}

// The balance is worked out only when a filter is set. The test for an empty id also keeps out
// invoices that have no company id themselves.
bool DashboardPageState::shows(const Invoice& invoice) const {
  if (companyId_.isEmpty() || invoice.companyId() != companyId_) return false;
  return !statusFilter_ || balanceOf(invoice).status == *statusFilter_;
}

// Counts from nothing each time, so deleted and edited payments need no handling of their own.
// companyId_ must already be the new one.
void DashboardPageState::countPayments() {
  paidCents_.clear();
  if (companyId_.isEmpty()) return;
  for (const Payment& payment : store_.workspace().list<Payment>()) {
    // A missing entry starts at 0. Each payment is turned into whole cents before adding, so 0.10
    // and 0.20 make exactly 30 and no floating-point error builds up.
    if (payment.companyId() == companyId_) paidCents_[payment.invoiceId()] += toCents(payment.amount());
  }
}

InvoiceBalance DashboardPageState::balanceOf(const Invoice& invoice) const {
  // value() gives 0 for an invoice without payments and, unlike operator[], adds no entry.
  return invoiceBalance(invoice, paidCents_.value(invoice.id()), localToday());
}

QString DashboardPageState::dueText(const Invoice& invoice) const {
  const std::int64_t due = balanceOf(invoice).dueCents();
  if (due == 0) return {};
  // 6000 cents become 60.0 here. The symbol is the one stored with the invoice, while amountText
  // uses the company's present one.
  return QStringLiteral("Due ") + moneyText(static_cast<double>(due) / 100.0, invoice.companyCurrencySymbolSnapshot());
}

// The page maps an entry back to a status by its position, so "All" must stay first and the rest
// must follow allInvoiceStatuses().
QStringList DashboardPageState::statusFilterLabels() {
  QStringList labels{QStringLiteral("All")};
  for (InvoiceStatus status : allInvoiceStatuses())
    labels << invoiceStatusText(status);
  return labels;
}

void DashboardPageState::setStatusFilter(std::optional<InvoiceStatus> status) {
  // Choosing the same entry again leaves the list as it is, without a refill.
  if (status == statusFilter_) return;
  statusFilter_ = status;
  model_->refill();
}

QList<Payment> DashboardPageState::unattachedPayments() const {
  QList<Payment> out;
  if (companyId_.isEmpty()) return out;
  // The ids are gathered first, so each payment needs one lookup instead of a walk through the
  // invoices. An invoice of another company does not count as held.
  QSet<QString> invoiceIds;
  for (const Invoice& invoice : store_.workspace().list<Invoice>()) {
    if (invoice.companyId() == companyId_) invoiceIds.insert(invoice.id());
  }
  for (const Payment& payment : store_.workspace().list<Payment>()) {
    if (payment.companyId() == companyId_ && !invoiceIds.contains(payment.invoiceId())) out.append(payment);
  }
  return out;
}

QCoro::Task<> DashboardPageState::_showUnattachedPayments() {
  const QList<Payment> payments = unattachedPayments();
  if (payments.isEmpty()) co_return;
  const std::optional<Company>& company = store_.currentCompany();
  const QString symbol = company ? company->currencySymbol() : QStringLiteral("$");
  QStringList lines{
      QStringLiteral("These payments name an invoice this company does not hold. They are kept as they are.")};
  for (const Payment& payment : payments) {
    // A date that cannot be parsed is shown as it was stored.
    const std::optional<DateTime> day = DateTime::parse(payment.date());
    // The four texts go into one arg() call, which replaces the markers in a single pass; a "%1"
    // inside a payment's own text is left alone.
    lines << QStringLiteral("%1 \u00b7 %2 \u00b7 %3 \u00b7 invoice %4")
                 .arg(day ? editorDate(*day) : payment.date(), paymentMethodLabel(payment.method()),
                      moneyText(payment.amount(), symbol), payment.invoiceId());
  }
  const Route message = routes::Message{.title = QStringLiteral("Unattached payments"), .text = lines.join(u'\n')};
  auto showing = context().showDialog(message);
  co_await std::move(showing);
}

// The signal is delivered directly within one thread, so a connected page has built its dialog by
// the time the pointer is returned.
PaymentDialogState* DashboardPageState::_showPaymentDialog(Invoice invoice) {
  auto* dialog = new PaymentDialogState(*this, store_, std::move(invoice));
  Q_EMIT paymentDialogOpened(dialog);
  return dialog;
}

QString DashboardPageState::amountText(const Invoice& invoice) const {
  const std::optional<Company>& company = store_.currentCompany();
  return moneyText(invoice.amount(), company ? company->currencySymbol() : QStringLiteral("$"));
}

// section() cuts at the first "T" and keeps a date without one whole. Number "A7" and description
// "Repairs" give "A7 • day - Repairs"; with a blank description the text ends after the day.
QString DashboardPageState::subtitle(const Invoice& invoice) {
  QString day = invoice.date().section(QLatin1Char('T'), 0, 0);
  // The number the client was given comes first; an invoice from before
  // numbering reads as it always did.
  if (invoice.number() && !invoice.number()->isEmpty()) day = *invoice.number() + QStringLiteral(" \u2022 ") + day;
  // Without a description the date stands alone, not before a dangling dash.
  if (invoice.description().trimmed().isEmpty()) return day;
  return day + QStringLiteral(" - ") + invoice.description();
}

QCoro::Task<> DashboardPageState::openEditor(Route editor) {
  // A second click while the editor is open would open another.
  if (isBusy()) co_return;
  // The page may be closed while the editor is open; the busy flag is then gone with it and must
  // not be touched.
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
  // The right is tested here too, so the rule does not rest on the menu hiding the entry.
  if (!showsRowMenu()) co_return;
  const Route editor = routes::InvoiceEditor{.invoice = std::move(invoice)};
  auto editing = openEditor(editor);
  co_await std::move(editing);
}

QCoro::Task<> DashboardPageState::_delete(Invoice invoice) {
  // The erase function below holds this pointer and the id by value, so it does not reach through
  // this state.
  MockDbService* store = &store_;
  const QString id = invoice.id();
  // Taken now: the undo puts back what went with the invoice.
  const QList<Payment> payments = store_.getPaymentsForInvoice(id);
  // Left empty when there are no payments, which means deleting without asking. With 3 payments
  // the text says "3 payments" and "them", with one "a payment" and "it".
  std::optional<routes::Confirm> question;
  if (!payments.isEmpty()) {
    // Money received is not deleted on a slip of the mouse: asked first.
    question =
        deleteQuestion(QStringLiteral("Delete Invoice?"),
                       QStringLiteral("This invoice has %1 recorded against it. Deleting the invoice deletes %2 too.")
                           .arg(payments.size() == 1 ? QStringLiteral("a payment")
                                                     : QStringLiteral("%1 payments").arg(payments.size()),
                                payments.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
  }
  // Otherwise no question: the notice offers the undo instead. It is taken
  // before the store answers, since the undo belongs to who deleted it.
  Deletion deletion{
      .question = std::move(question),
      .erase = [store, id] { return store->deleteInvoice(id); },
      .failurePrefix = QStringLiteral("Error deleting invoice: "),
      .deleted = ui::Notice{.message = QStringLiteral("Invoice deleted."), .action = undoAction(invoice, payments)},
  };
  auto deleting = confirmThenDelete(*this, std::move(deletion));
  co_await std::move(deleting);
}

// Everything the press needs is captured by value, because the notice can outlive both the flow
// that made it and this state.
ui::NoticeAction DashboardPageState::undoAction(const Invoice& invoice, const QList<Payment>& payments) {
  const std::optional<Company>& company = store_.currentCompany();
  const std::optional<Staff>& staff = store_.currentStaff();
  const QString companyId = company ? company->id() : QString();
  const QString staffId = staff ? staff->id() : QString();
  // Shared, because the handler may be copied into the notice: all its copies then see the same
  // flag.
  auto used = std::make_shared<bool>(false);
  MockDbService* store = &store_;
  QPointer<DashboardPageState> self(this);
  const auto pressed = [=] {
    // The flag is set before the checks below, so a press that they refuse uses up the undo as
    // well.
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
    // A button handler cannot wait, so the work is let run on its own and restore reports a
    // failure itself.
    coro::detach(restore(self, store, invoice, payments));
  };
  return ui::NoticeAction{.label = QStringLiteral("Undo"), .onPressed = pressed, .timed = true};
}

// Static and given its own copies, so the invoice is put back even when the page has gone; self
// serves only to show an error.
QCoro::Task<> DashboardPageState::restore(QPointer<DashboardPageState> self, MockDbService* store, Invoice invoice,
                                          QList<Payment> payments) {
  QString failure;
  // Kept apart from the text, since an error may come with an empty message.
  bool failed = false;
  try {
    auto adding = store->restoreInvoice(invoice, payments);
    co_await std::move(adding);
  } catch (const std::exception& error) {
    failure = errorText(error);
    failed = true;
  }
  if (!self) co_return;
  if (failed) self->context().showError(QStringLiteral("Error restoring invoice: ") + failure);
}

// The dialog's answer is an index into pdfFormats(); an invalid answer means that no copy was
// chosen and ends the flow.
QCoro::Task<> DashboardPageState::_showPdfOptions(Invoice invoice) {
  QPointer<DashboardPageState> self(this);
  const Route choice = routes::PdfFormatChoice{};
  auto asking = context().showDialog(choice);
  const QVariant answer = co_await std::move(asking);
  if (!self || !answer.isValid()) co_return;
  bool ok = false;
  const int index = answer.toInt(&ok);
  // toInt() returns 0 on failure, so without the ok flag an unreadable answer would pick the first
  // format.
  if (!ok || index < 0 || index >= pdfFormats().size()) co_return;
  const QString copy = pdfFormats().at(index).copy;
  // The page does not wait, and shows nothing of how it went.
  if (pdf_) coro::detach(pdf_(std::move(invoice), copy));
}

}  // namespace venquil
