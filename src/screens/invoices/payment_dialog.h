#pragma once
// The view of PaymentDialogState: the invoice's balance, its payments, and
// the form of a new one.
#include <QList>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "screens/invoices/payment_dialog_state.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/text_field.h"

namespace venquil {

class PaymentDialog : public ui::Dialog {
  Q_OBJECT
 public:
  PaymentDialog(PaymentDialogState* state, QWidget* parent = nullptr);

  [[nodiscard]] PaymentDialogState* state() const { return state_; }
  [[nodiscard]] ui::TextField* amountField() const { return amount_; }
  [[nodiscard]] ui::DropDown* methodField() const { return method_; }
  [[nodiscard]] ui::Button* saveButton() const { return save_; }
  // The delete buttons of the listed payments, in the list's order.
  [[nodiscard]] const QList<ui::IconButton*>& deleteButtons() const { return deletes_; }

 private:
  void showPayments();
  void showSaving(bool saving);

  PaymentDialogState* state_;
  QStackedLayout* pages_;
  ui::Label* summary_;
  QVBoxLayout* paymentsColumn_;
  QList<QWidget*> paymentRows_;
  QList<ui::IconButton*> deletes_;
  ui::TextField* amount_ = nullptr;
  ui::DropDown* method_ = nullptr;
  ui::TextField* note_ = nullptr;
  ui::Button* close_ = nullptr;
  ui::Button* save_ = nullptr;
};

}  // namespace venquil
