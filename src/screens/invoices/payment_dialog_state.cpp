/*
 * Computes an invoice's balance from the payments the store holds, and takes a new or deleted
 * payment to the store. The invoice is a copy kept from construction, while payments are read from
 * the store on each call, so balance, summary and list agree without a cache to refresh. A
 * workspace notice about payments becomes paymentsChanged, the cue to read them again. Saving and
 * deleting are coroutines, and the dialog may close or be destroyed while they wait.
 */
#include "screens/invoices/payment_dialog_state.h"

#include <QDate>
#include <QPointer>

#include "core/date_time.h"
#include "core/ids.h"
#include "core/number_text.h"
#include "screens/kit/delete_flow.h"
#include "screens/kit/store_outcome.h"

namespace venquil {
namespace {

constexpr QStringView kPaymentPrefix = u"pay";

// A proposed amount reads back as typed: two decimals, no symbol.
QString plainAmount(std::int64_t cents) {
  const QString text = moneyText(static_cast<double>(cents) / 100.0, QString());
  return text;
}

}  // namespace

PaymentDialogState::PaymentDialogState(ScreenState& screen, MockDbService& store, Invoice invoice)
    : DialogState(screen),
      store_(store),
      invoice_(std::move(invoice)),
      amount_(new ui::TextController(QString(), this)),
      note_(new ui::TextController(QString(), this)) {
  // Proposed only here: a later payment changes the balance but not the text in the field. With
  // nothing due the field stays empty.
  const std::int64_t due = balance().dueCents();
  if (due > 0) amount_->setText(plainAmount(due));
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    // Not narrowed to this invoice: a change to another invoice's payments emits the signal too.
    if (notice.of<Payment>() != nullptr) Q_EMIT paymentsChanged();
  });
}

QList<Payment> PaymentDialogState::payments() const { return store_.getPaymentsForInvoice(invoice_.id()); }

InvoiceBalance PaymentDialogState::balance() const {
  return invoiceBalance(invoice_, paidCentsOf(payments()), localToday());
}

QString PaymentDialogState::money(std::int64_t cents) const {
  return moneyText(static_cast<double>(cents) / 100.0, invoice_.companyCurrencySymbolSnapshot());
}

QString PaymentDialogState::summaryText() const {
  const InvoiceBalance b = balance();
  // One arg call with all three texts fills the places in a single pass, so a percent sign in a
  // currency symbol is not taken for a place.
  return QStringLiteral("Total %1 \u00b7 Paid %2 \u00b7 Due %3")
      .arg(money(b.totalCents), money(b.paidCents), money(b.dueCents()));
}

QString PaymentDialogState::paymentText(const Payment& payment) const {
  // A stored date that does not parse is shown as it stands.
  const std::optional<DateTime> day = DateTime::parse(payment.date());
  QStringList parts{day ? editorDate(*day) : payment.date(), paymentMethodLabel(payment.method()),
                    moneyText(payment.amount(), invoice_.companyCurrencySymbolSnapshot())};
  if (payment.note() && !payment.note()->trimmed().isEmpty()) parts << payment.note()->trimmed();
  return parts.join(QStringLiteral(" \u00b7 "));
}

QCoro::Task<> PaymentDialogState::_save() {
  if (isSaving() || isClosed()) co_return;
  const std::optional<double> amount = readNumber(amount_->text());
  // The blank test stands apart because readNumber takes an empty text as 0, which would go on to
  // the store.
  if (!amount || amount_->text().trimmed().isEmpty()) {
    context().showError(QStringLiteral("Enter the amount received, for example 125.50."));
    co_return;
  }
  QPointer<PaymentDialogState> self(this);
  const QString note = note_->text().trimmed();
  // Built in full before the wait, so typing during the save cannot alter what is recorded.
  const Payment payment({
      .id = ids::make(kPaymentPrefix),
      .companyId = invoice_.companyId(),
      .invoiceId = invoice_.id(),
      .date = DateTime::now().toIso8601(),
      .amount = *amount,
      .method = method_,
      .note = note.isEmpty() ? std::nullopt : std::optional<QString>(note),
  });
  setSaving(true);
  auto recording = store_.recordPayment(payment);
  auto settling = outcomeOf(*this, std::move(recording), QStringLiteral("Error recording payment: "));
  const StoreOutcome outcome = co_await std::move(settling);
  // `self` is tested first: if the state was destroyed during the wait, isClosed() must not be
  // reached.
  if (!self || !outcome.isShown() || isClosed()) co_return;
  if (!outcome.isDone()) {
    // The dialog stays open with what was typed, ready for another try.
    setSaving(false);
    co_return;
  }
  context().showSuccess(QStringLiteral("Payment recorded."));
  finish();
}

QCoro::Task<> PaymentDialogState::_deletePayment(Payment payment) {
  // The erase function holds the store and the id, not `this`, so running it does not depend on
  // the dialog.
  MockDbService* store = &store_;
  const QString id = payment.id();
  Deletion deletion{
      .refusal = mayDeletePayments()
                     ? std::nullopt
                     : std::optional<QString>(QStringLiteral("Unauthorized. Only Admins can delete records.")),
      .question = deleteQuestion(QStringLiteral("Delete Payment?"),
                                 QStringLiteral("Delete the payment of %1? The invoice will show it as owed again.")
                                     .arg(moneyText(payment.amount(), invoice_.companyCurrencySymbolSnapshot()))),
      .erase = [store, id] { return store->deletePayment(id); },
      .failurePrefix = QStringLiteral("Error deleting payment: "),
      .deleted = ui::Notice{.message = QStringLiteral("Payment deleted.")},
  };
  auto deleting = confirmThenDelete(*this, std::move(deletion));
  co_await std::move(deleting);
}

}  // namespace venquil
