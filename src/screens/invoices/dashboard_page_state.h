#pragma once
// The invoices page: the current company's invoices as the store last gave
// them, the editor opened over it one at a time, the delete with its undo,
// and the PDF of an invoice in the copy the user picks.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <functional>
#include <optional>

#include "models/invoice.h"
#include "models/invoice_balance.h"
#include "screens/invoices/payment_dialog_state.h"
#include "screens/kit/record_list_model.h"
#include "screens/screen_state.h"
#include "services/mock_db_service.h"

namespace venquil {

class DashboardPageState : public ScreenState {
  Q_OBJECT
 public:
  // Starts the PDF of an invoice in a copy; the page does not wait for it.
  using PdfStarter = std::function<QCoro::Task<>(Invoice invoice, QString copy)>;

  struct PdfFormat {
    QString label;
    QString copy;  // what the PDF service is given
  };
  // The entries of the PDF format dialog, in its order.
  [[nodiscard]] static const QList<PdfFormat>& pdfFormats();

  // Loads the list at once. `pdf` makes the document (the page hands it
  // InvoicePdfService, which needs Qt Gui); without one a chosen copy does
  // nothing. `context` and `store` must outlive this state.
  DashboardPageState(ScreenContext& context, MockDbService& store, PdfStarter pdf = {}, QObject* parent = nullptr);

  // The current company's invoices in the store's order, as the store holds
  // them now, those of the status filter only when one is set.
  [[nodiscard]] const QList<Invoice>& invoices() const { return model_->records(); }
  // The same as a model for the page's list; it belongs to this state.
  [[nodiscard]] BoundRecordList<Invoice>* model() const { return model_; }
  // The company's invoices are still on their way.
  [[nodiscard]] bool isLoading() const { return store_.workspace().isCurrentCompanyLoading(); }
  // Whether each row has its Edit/Delete menu.
  [[nodiscard]] bool showsRowMenu() const { return store_.isAdmin(); }
  // The current company's symbol and the amount with two decimals.
  [[nodiscard]] QString amountText(const Invoice& invoice) const;
  // The date's part before "T", " - ", the description.
  [[nodiscard]] static QString subtitle(const Invoice& invoice);

  // ---- payments ----
  // What the invoice comes to, what was paid against it, and its status today.
  [[nodiscard]] InvoiceBalance balanceOf(const Invoice& invoice) const;
  // "Due $60.00" while anything is due; empty once paid.
  [[nodiscard]] QString dueText(const Invoice& invoice) const;
  // The status filter's entries: "All" and then each status, in this order.
  [[nodiscard]] static QStringList statusFilterLabels();
  [[nodiscard]] const std::optional<InvoiceStatus>& statusFilter() const { return statusFilter_; }
  // None shows every invoice.
  void setStatusFilter(std::optional<InvoiceStatus> status);
  // The current company's payments whose invoice it does not hold (from a
  // backup, or whose invoice went another way): kept, and listed.
  [[nodiscard]] QList<Payment> unattachedPayments() const;
  // Shows them in a message, one line each.
  QCoro::Task<> _showUnattachedPayments();
  // Any member may record a payment.
  PaymentDialogState* _showPaymentDialog(Invoice invoice);

  QCoro::Task<> _add();
  QCoro::Task<> _edit(Invoice invoice);
  // At once, without asking, unless payments go with it; the notice offers
  // to put it back, with its payments.
  QCoro::Task<> _delete(Invoice invoice);
  QCoro::Task<> _showPdfOptions(Invoice invoice);

 Q_SIGNALS:
  // Rows came or went, or the invoices began or ended arriving: whether
  // the empty message shows may differ.
  void invoicesChanged();
  // Payments changed: amounts due and statuses may read otherwise.
  void balancesChanged();
  // The view shows the dialog; it belongs to this state.
  void paymentDialogOpened(venquil::PaymentDialogState* dialog);

 private:
  QCoro::Task<> openEditor(Route editor);
  // The "Undo" of the delete notice: once, and only while the same company
  // and staff member are at work and the invoice has not come back meanwhile.
  [[nodiscard]] ui::NoticeAction undoAction(const Invoice& invoice, const QList<Payment>& payments);
  static QCoro::Task<> restore(QPointer<DashboardPageState> self, MockDbService* store, Invoice invoice,
                               QList<Payment> payments);

  [[nodiscard]] bool shows(const Invoice& invoice) const;
  void countPayments();

  MockDbService& store_;
  PdfStarter pdf_;
  QString companyId_;
  std::optional<InvoiceStatus> statusFilter_;
  // Cents paid per invoice id, across the current company's payments.
  QHash<QString, std::int64_t> paidCents_;
  BoundRecordList<Invoice>* model_;
};

}  // namespace venquil
