#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace venquil {

// How a payment reached the company. Stored as the text of kPaymentMethods;
// a text this program does not know reads as `other`, so a payment written
// by a later version is still counted.
enum class PaymentMethod { cash, bankTransfer, card, cheque, other };

// Money received against one invoice, in the invoice's currency and major
// unit (as the invoice's amounts are).
class Payment {
 public:
  struct Fields {
    QString id;  // "pay" + ms
    QString companyId;
    QString invoiceId;
    QString date;  // ISO-8601 text
    double amount = 0;
    PaymentMethod method = PaymentMethod::cash;
    std::optional<QString> note;
    bool operator==(const Fields&) const = default;
  };

  Payment() = default;
  explicit Payment(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& companyId() const { return f_.companyId; }
  [[nodiscard]] const QString& invoiceId() const { return f_.invoiceId; }
  [[nodiscard]] const QString& date() const { return f_.date; }
  [[nodiscard]] double amount() const { return f_.amount; }
  [[nodiscard]] PaymentMethod method() const { return f_.method; }
  [[nodiscard]] const std::optional<QString>& note() const { return f_.note; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // Throws json::ReadError; "id", "companyId", "invoiceId", "date" and
  // "amount" are required.
  static Payment fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const Payment&) const = default;

 private:
  Fields f_;
};

// The stored text and the words shown for each method, in menu order.
QString paymentMethodKey(PaymentMethod method);
QString paymentMethodLabel(PaymentMethod method);
PaymentMethod paymentMethodOfKey(const QString& key);
QList<PaymentMethod> allPaymentMethods();

}  // namespace venquil
