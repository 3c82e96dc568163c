#pragma once
// The "Invoices" area: the current company's invoices, the editor pushed
// from it and the PDF of each invoice.
#include <QPointer>

#include "models/invoice.h"
#include "screens/invoices/dashboard_page_state.h"
#include "screens/invoices/payment_dialog.h"
#include "screens/kit/record_list_model.h"
#include "screens/kit/record_views.h"

namespace venquil {

class DashboardPage : public RecordListPage {
  Q_OBJECT
 public:
  // `context` and `store` must outlive the page; `pdf` as for its state,
  // InvoicePdfService with the store's company and clients when none.
  DashboardPage(ScreenContext& context, MockDbService& store, DashboardPageState::PdfStarter pdf = {},
                QWidget* parent = nullptr);

  [[nodiscard]] DashboardPageState* state() const { return state_; }
  [[nodiscard]] const RecordListModel<Invoice>& model() const { return *model_; }
  // The PDF button of `row`, as a click would.
  void generatePdf(int row);
  [[nodiscard]] ui::DropDown* statusFilter() const { return statusFilter_; }
  [[nodiscard]] ui::IconButton* unattachedButton() const { return unattached_; }
  // The payment dialog last opened, while it is open.
  [[nodiscard]] PaymentDialog* paymentDialog() const { return paymentDialog_; }

 protected:
  QList<RowAction> rowActions() const override;
  void fillRowMenu(ui::PopupMenu& menu) const override;
  void act(RowAction action, int row) override;
  void add() override;

 private:
  [[nodiscard]] QVariant row(const Invoice& invoice, int role) const;

  void openPaymentDialog(PaymentDialogState* dialog);

  DashboardPageState* state_ = nullptr;
  RecordListModel<Invoice>* model_;
  ui::DropDown* statusFilter_ = nullptr;
  ui::IconButton* unattached_ = nullptr;
  QPointer<PaymentDialog> paymentDialog_;
};

}  // namespace venquil
