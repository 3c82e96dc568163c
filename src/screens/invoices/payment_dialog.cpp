/*
 * Builds the dialog that records a payment against one invoice and redraws its parts when its
 * state signals. What the user enters goes straight to the state, which also does the saving and
 * deleting; the dialog itself keeps only widgets. Two pages are stacked, the form with the
 * payments so far and a spinner, and savingChanged switches between them. When the payments
 * change, the summary and the rows are made again, and the form is hidden once nothing is left to
 * pay.
 */
#include "screens/invoices/payment_dialog.h"

#include <QHBoxLayout>

#include "screens/dialog_binding.h"
#include "ui/navigator.h"
#include "ui/spinner.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

// These are positions in the stack, so they must match the order in which the constructor adds the
// two pages.
constexpr int kFieldsPage = 0;
constexpr int kSavingPage = 1;

}  // namespace

PaymentDialog::PaymentDialog(PaymentDialogState* state, QWidget* parent) : ui::Dialog(parent), state_(state) {
  const QString number = state->invoice().id();
  setTitle(QStringLiteral("Record payment"));
  setContentWidth(440);
  auto* content = new QWidget;
  pages_ = new QStackedLayout(content);

  auto* fields = new QWidget;
  auto* layout = new QVBoxLayout(fields);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* heading =
      new ui::Label(state->invoice().customerName() + QStringLiteral(" \u00b7 ") + number, ui::text::mutedLine);
  layout->addWidget(heading);
  summary_ = new ui::Label(QString(), &ui::Typography::titleSmall);
  layout->addWidget(summary_);
  paymentsColumn_ = new QVBoxLayout;
  paymentsColumn_->setSpacing(0);
  layout->addLayout(paymentsColumn_);

  layout->addSpacing(8);
  amount_ = new ui::TextField(QStringLiteral("Amount received"));
  amount_->setInputKind(ui::InputKind::number);
  amount_->bind(state->amount());
  layout->addWidget(amount_);
  method_ = new ui::DropDown(QStringLiteral("Method"));
  QStringList methods;
  for (PaymentMethod method : allPaymentMethods())
    methods << paymentMethodLabel(method);
  method_->setItems(methods);
  // The position in allPaymentMethods() ties an entry to its method, here and in the handler
  // below; the items must be filled from the same list. An index outside the list falls back to
  // other.
  method_->setCurrentIndex(static_cast<int>(allPaymentMethods().indexOf(state->method())));
  connect(method_, &ui::DropDown::activated, state,
          [state](int index) { state->setMethod(allPaymentMethods().value(index, PaymentMethod::other)); });
  layout->addWidget(method_);
  note_ = new ui::TextField(QStringLiteral("Note (optional)"));
  note_->bind(state->note());
  layout->addWidget(note_);
  pages_->addWidget(fields);

  auto* saving = new QWidget;
  saving->setFixedHeight(100);
  auto* savingLayout = new QVBoxLayout(saving);
  savingLayout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
  pages_->addWidget(saving);
  setContent(content);

  close_ = addAction(QStringLiteral("Cancel"));
  connect(close_, &QAbstractButton::clicked, this, [this] { ui::closeDialog(this, QVariant()); });
  save_ = addAction(QStringLiteral("Record payment"), ui::ButtonKind::filled);
  // Holds the state rather than the dialog, and the state is also the receiver of the three
  // connections, so they end when it is destroyed.
  const auto save = [state] { state->launch(&PaymentDialogState::_save); };
  connect(save_, &QAbstractButton::clicked, state, save);
  // Enter in either text field records, as the main button does.
  connect(amount_, &ui::TextField::submitted, state, save);
  connect(note_, &ui::TextField::submitted, state, save);
  connect(state, &PaymentDialogState::savingChanged, this, &PaymentDialog::showSaving);
  connect(state, &PaymentDialogState::paymentsChanged, this, &PaymentDialog::showPayments);
  bindDialogState(this, state);
  // Called last, when both buttons exist, as it sets their text and visibility; it also fills the
  // summary, which was made empty.
  showPayments();
  showSaving(false);
}

// Rebuilds every row instead of comparing old with new, so the order and the texts come straight
// from the state.
void PaymentDialog::showPayments() {
  summary_->setText(state_->summaryText());
  // deleteLater() and not delete: this may run as a result of a click on a button inside one of
  // these rows, which must survive until its handler has returned.
  for (QWidget* row : std::as_const(paymentRows_))
    row->deleteLater();
  paymentRows_.clear();
  // Cleared together with the rows, since these buttons are their children and go with them.
  deletes_.clear();
  const QList<Payment> payments = state_->payments();
  for (const Payment& payment : payments) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new ui::Label(state_->paymentText(payment)), 1);
    if (state_->mayDeletePayments()) {
      auto* remove = new ui::IconButton(ui::Icon::deleteOutline, QStringLiteral("Delete payment"));
      remove->setTone(ui::ButtonTone::danger);
      // The payment is captured by value, because the loop's list is gone by the time of the
      // click.
      connect(remove, &QAbstractButton::clicked, state_,
              [state = state_, payment] { state->launch(&PaymentDialogState::_deletePayment, payment); });
      line->addWidget(remove);
      deletes_ << remove;
    }
    paymentsColumn_->addWidget(row);
    paymentRows_ << row;
  }
  // Nothing left to pay: the form would only be refused.
  const bool open = state_->isOpen();
  // The casts give the list a single element type; three different pointer types could not be
  // deduced.
  for (QWidget* field : {static_cast<QWidget*>(amount_), static_cast<QWidget*>(method_), static_cast<QWidget*>(note_)})
    field->setVisible(open);
  if (save_) save_->setVisible(open);
  // With nothing left to enter there is nothing to cancel, so the same button reads "Close".
  if (close_) close_->setText(open ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}

// The spinner page covers the text fields, so Enter cannot save a second time, and the disabled
// button rules out a second click. The close button stays usable.
void PaymentDialog::showSaving(bool saving) {
  pages_->setCurrentIndex(saving ? kSavingPage : kFieldsPage);
  if (save_) save_->setEnabled(!saving);
}

}  // namespace venquil
