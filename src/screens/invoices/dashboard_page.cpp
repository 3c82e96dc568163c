/*
 * Shows the invoice list and turns clicks into calls on the page state, which holds the records
 * and runs the flows. Rows are computed from the state when they are painted, so a changed payment
 * needs a repaint of the list, while rows that come or go arrive through the model. The status
 * filter, the title bar button and the row actions lead into the state; its signals lead back to
 * the list, to the button's visibility and to the payment dialog. Without a PDF starter from the
 * caller, one that reads the store is put in its place.
 */
#include "screens/invoices/dashboard_page.h"

#include <QHBoxLayout>
#include <QPointer>

#include "services/invoice_pdf_service.h"
#include "ui/card_list.h"
#include "ui/menus.h"
#include "ui/scaffold.h"

namespace venquil {
namespace {

// The store's company and clients as they are when the PDF starts.
QCoro::Task<> printWithStore(MockDbService* store, Invoice invoice, QString copy) {
  // The store is read in full before the co_await, so the document describes one moment even if
  // records change while it is made.
  InvoicePdfService::Parts parts;
  parts.company = store->currentCompany();
  // With no current company the clients are asked for under an empty id.
  parts.clients = store->getClientsForCompany(parts.company ? parts.company->id() : QString());
  // Must come before the call below, which moves the invoice away and its id with it.
  parts.payments = store->getPaymentsForInvoice(invoice.id());
  QCoro::Task<> printing =
      InvoicePdfService::generateAndPrintPdf(std::move(invoice), std::move(copy), std::move(parts));
  co_await std::move(printing);
}

// The starter keeps a pointer to the store, not a copy, so the store must outlive every call made
// through it.
DashboardPageState::PdfStarter storePdf(MockDbService& store) {
  MockDbService* shared = &store;
  return
      [shared](Invoice invoice, QString copy) { return printWithStore(shared, std::move(invoice), std::move(copy)); };
}

}  // namespace

// The state is a child of the page and is set up first, since model_ is taken from it; the members
// must stay declared in that order.
DashboardPage::DashboardPage(ScreenContext& context, MockDbService& store, DashboardPageState::PdfStarter pdf,
                             QWidget* parent)
    : RecordListPage(
          Look{
              .title = QStringLiteral("Invoices Dashboard"),
              .emptyIcon = ui::Icon::dashboard,
              .emptyColor = &ui::ColorScheme::primary,
              .emptyText = QStringLiteral("No invoices yet. Create one!"),
              .addIcon = ui::Icon::addChart,
              .addLabel = QStringLiteral("Add Invoice"),
          },
          true, parent),
      state_(new DashboardPageState(context, store, pdf ? std::move(pdf) : storePdf(store), this)),
      model_(state_->model()) {
  model_->setDescribe([this](const Invoice& invoice, int role) { return row(invoice, role); });
  setListModel(model_);
  // The typed text goes to the model, which compares it with the search text the state has set.
  addFilter([this](const QString& typed) { state_->model()->setFilter(typed); });
  // Run once by hand as well, because the signal reports later changes only and the list may be
  // filled or loading already.
  const auto show = [this] { showRows(state_->isLoading()); };
  connect(state_, &DashboardPageState::invoicesChanged, this, show);
  show();
  // The second argument is ignored: a row has one action, the PDF.
  connect(list(), &ui::CardListView::actionClicked, this, [this](const QModelIndex& index, int) {
    if (index.isValid()) generatePdf(index.row());
  });

  statusFilter_ = new ui::DropDown(QStringLiteral("Status"));
  statusFilter_->setItems(DashboardPageState::statusFilterLabels());
  statusFilter_->setCurrentIndex(0);
  statusFilter_->setFixedWidth(160);
  connect(statusFilter_, &ui::DropDown::activated, state_, [this](int index) {
    // The first entry is "All"; the others follow the statuses' order.
    const QList<InvoiceStatus> statuses = allInvoiceStatuses();
    // Entry 3 gives statuses.value(2), the third status; entry 0, or -1 for no entry, clears the
    // filter.
    state_->setStatusFilter(index <= 0 ? std::nullopt : std::optional(statuses.value(index - 1)));
  });
  unattached_ = titleBar()->addIconAction(ui::Icon::receiptLong, QStringLiteral("Unattached payments"));
  connect(unattached_, &QAbstractButton::clicked, state_,
          [this] { state_->launch(&DashboardPageState::_showUnattachedPayments); });
  // Shown only while there are any.
  const auto showUnattached = [this] { unattached_->setVisible(!state_->unattachedPayments().isEmpty()); };
  // Both signals are needed: a payment becomes unattached when its invoice goes, and the payments
  // themselves may come or go.
  connect(state_, &DashboardPageState::balancesChanged, unattached_, showUnattached);
  connect(state_, &DashboardPageState::invoicesChanged, unattached_, showUnattached);
  showUnattached();
  // The field is taller than the bar's icons: held clear of the bar's top
  // and right edges so its outline and label show whole.
  auto* filterBox = new QWidget;
  auto* filterLayout = new QHBoxLayout(filterBox);
  filterLayout->setContentsMargins(0, 4, 16, 4);
  filterLayout->addWidget(statusFilter_);
  titleBar()->addAction(filterBox);
  // Amounts due and statuses are worked out when a row is painted.
  connect(state_, &DashboardPageState::balancesChanged, list()->viewport(), [this] { list()->viewport()->update(); });
  // The state creates only the dialog's state and announces it; the widget is made here, so the
  // state needs no knowledge of widgets.
  connect(state_, &DashboardPageState::paymentDialogOpened, this, &DashboardPage::openPaymentDialog);
}

// The pointer kept is a QPointer: it turns null when the dialog is destroyed, and a later dialog
// takes its place.
void DashboardPage::openPaymentDialog(PaymentDialogState* dialog) {
  paymentDialog_ = new PaymentDialog(dialog, this);
  paymentDialog_->open();
}

// Called by the model for one role at a time. Enum values are returned as int, so the reader of a
// role has to cast them back.
QVariant DashboardPage::row(const Invoice& invoice, int role) const {
  // Rows read the state when painted: the amount's symbol is the company's
  // at that moment, and whether a row has its menu is the member's right.
  const DashboardPageState* state = state_;
  if (state == nullptr) return {};
  switch (role) {
    case ui::card_role::title:
      return invoice.customerName();
    case ui::card_role::subtitle:
      return DashboardPageState::subtitle(invoice);
    case ui::card_role::avatarIcon:
      return static_cast<int>(ui::Icon::receipt);
    case ui::card_role::avatarTone:
      return static_cast<int>(ui::AvatarTone::primaryContainer);
    case ui::card_role::trailingText:
      return state->amountText(invoice);
    case ui::card_role::trailingTone:
      return static_cast<int>(ui::RowTone::success);
    case ui::card_role::trailingNote:
      return state->dueText(invoice);
    case ui::card_role::badgeText:
      // Worked out anew at each call from the cents paid and today's date, so nothing here has to
      // be invalidated when a payment changes.
      return invoiceStatusText(state->balanceOf(invoice).status);
    case ui::card_role::badgeTone:
      switch (state->balanceOf(invoice).status) {
        case InvoiceStatus::paid:
          return static_cast<int>(ui::RowTone::success);
        case InvoiceStatus::partlyPaid:
          return static_cast<int>(ui::RowTone::info);
        case InvoiceStatus::overdue:
          return static_cast<int>(ui::RowTone::danger);
        // The break leaves only the inner switch, so unpaid reaches the warning tone returned
        // after it.
        case InvoiceStatus::unpaid:
          break;
      }
      return static_cast<int>(ui::RowTone::warning);
    case ui::card_role::actions:
      // Adding a second icon here means that the actionClicked handler must look at which one was
      // pressed, and that actionTips needs a second text.
      return QVariantList{static_cast<int>(ui::Icon::pictureAsPdf)};
    case ui::card_role::actionTips:
      return QStringList{QStringLiteral("Generate PDF")};
    case ui::card_role::hasMenu:
      return true;  // every member may record a payment
    default:
      return {};
  }
}

// Public, so the row is checked: with 3 invoices only 0 to 2 pass, and any other number does
// nothing. The coroutine takes the invoice by value and so does not depend on the row staying
// where it is.
void DashboardPage::generatePdf(int row) {
  if (row < 0 || row >= model_->size()) return;
  state_->launch(&DashboardPageState::_showPdfOptions, model_->at(row));
}

// Follows the same admin check as fillRowMenu; the two must offer the same actions.
QList<RowAction> DashboardPage::rowActions() const {
  if (!state_->showsRowMenu()) return {RowAction::recordPayment};
  return {RowAction::recordPayment, RowAction::edit, RowAction::remove};
}

// Each entry carries its action as the enum's number written as text, so the label can change
// without touching what the entry does.
void DashboardPage::fillRowMenu(ui::PopupMenu& menu) const {
  menu.addItem(rowActionLabel(RowAction::recordPayment), QString::number(static_cast<int>(RowAction::recordPayment)),
               ui::Icon::receipt);
  // Someone who is not an admin gets a menu with the payment entry alone, and no divider.
  if (!state_->showsRowMenu()) return;
  menu.addItem(QStringLiteral("Edit"), QString::number(static_cast<int>(RowAction::edit)), ui::Icon::edit);
  menu.addDivider();
  menu.addItem(QStringLiteral("Delete"), QString::number(static_cast<int>(RowAction::remove)), ui::Icon::deleteOutline,
               true);
}

// The row must be valid, as it is read without a check. The invoice is copied first, so the action
// keeps its record even if the model is refilled meanwhile.
void DashboardPage::act(RowAction action, int row) {
  const Invoice invoice = model_->at(row);
  switch (action) {
    case RowAction::edit:
      state_->launch(&DashboardPageState::_edit, invoice);
      break;
    case RowAction::remove:
      state_->launch(&DashboardPageState::_delete, invoice);
      break;
    case RowAction::recordPayment:
      // An ordinary call, not a coroutine, so it is not launched like the others.
      state_->_showPaymentDialog(invoice);
      break;
    // Not among the actions that rowActions offers, so there is nothing to do.
    case RowAction::view:
      break;
  }
}

void DashboardPage::add() { state_->launch(&DashboardPageState::_add); }

}  // namespace venquil
