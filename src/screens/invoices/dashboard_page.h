#pragma once
// The "Invoices" area: the current company's invoices, the editor pushed
// from it and the PDF of each invoice.
#include "models/invoice.h"
#include "screens/invoices/dashboard_page_state.h"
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

 protected:
  QList<RowAction> rowActions() const override;
  void fillRowMenu(ui::PopupMenu& menu) const override;
  void act(RowAction action, int row) override;
  void add() override;

 private:
  [[nodiscard]] QVariant row(const Invoice& invoice, int role) const;

  DashboardPageState* state_ = nullptr;
  RecordListModel<Invoice>* model_;
};

}  // namespace venquil
