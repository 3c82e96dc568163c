#pragma once
// The "Record payment" dialog of an invoice: what the invoice comes to, what
// has been paid against it and what is still due, the payments themselves
// (with their delete for owners and administrators), and the form of a new
// payment with the amount still due proposed.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "models/invoice.h"
#include "models/invoice_balance.h"
#include "models/payment.h"
#include "screens/dialog_state.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

class PaymentDialogState : public DialogState {
  Q_OBJECT
 public:
  // `store` must outlive the dialog; `today` decides what is overdue.
  PaymentDialogState(ScreenState& screen, MockDbService& store, Invoice invoice);

  [[nodiscard]] const Invoice& invoice() const { return invoice_; }
  // Follows the store: a payment recorded or deleted elsewhere shows here.
  [[nodiscard]] QList<Payment> payments() const;
  [[nodiscard]] InvoiceBalance balance() const;
  // "Total $100.00 · Paid $40.00 · Due $60.00".
  [[nodiscard]] QString summaryText() const;
  // A payment's line in the list: "5/3/2025 · Bank transfer · $40.00 · note".
  [[nodiscard]] QString paymentText(const Payment& payment) const;
  [[nodiscard]] bool mayDeletePayments() const { return store_.isAdmin(); }
  // Whether there is anything left to pay: the form shows only then.
  [[nodiscard]] bool isOpen() const { return balance().dueCents() > 0; }

  [[nodiscard]] ui::TextController* amount() const { return amount_; }
  [[nodiscard]] ui::TextController* note() const { return note_; }
  [[nodiscard]] PaymentMethod method() const { return method_; }
  void setMethod(PaymentMethod method) { method_ = method; }

  // Records the payment as typed. An amount that is not a number is
  // refused here; the store refuses zero, negatives and more than is due.
  QCoro::Task<> _save();
  // Asks first; owners and administrators only.
  QCoro::Task<> _deletePayment(Payment payment);

 Q_SIGNALS:
  // The invoice's payments, and so its balance, changed.
  void paymentsChanged();

 private:
  [[nodiscard]] QString money(std::int64_t cents) const;

  MockDbService& store_;
  Invoice invoice_;
  ui::TextController* amount_;
  ui::TextController* note_;
  PaymentMethod method_ = PaymentMethod::bankTransfer;
};

}  // namespace venquil
