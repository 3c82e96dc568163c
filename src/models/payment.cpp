/*
 * Converts payments to and from JSON and ties each payment method to its stored key and its label.
 * Both directions go through the one table kMethods: reading looks a method up by key, writing
 * looks a key up by method. The list of methods comes from the same table, so its row order is the
 * order callers get.
 */
#include "models/payment.h"

#include <rapidjson/document.h>
#include <array>
#include <utility>

namespace venquil {
namespace {

// `key` is what records hold, so changing one makes payments already stored under it read as
// `other`; `label` is only for display.
struct MethodNames {
  PaymentMethod method;
  const char16_t* key;
  const char16_t* label;
};

// `other` has to stay last, since namesOf falls back to the last row. A new method needs a row
// above it and a larger array size.
constexpr std::array<MethodNames, 5> kMethods{{
    {PaymentMethod::cash, u"cash", u"Cash"},
    {PaymentMethod::bankTransfer, u"bankTransfer", u"Bank transfer"},
    {PaymentMethod::card, u"card", u"Card"},
    {PaymentMethod::cheque, u"cheque", u"Cheque"},
    {PaymentMethod::other, u"other", u"Other"},
}};

const MethodNames& namesOf(PaymentMethod method) {
  for (const MethodNames& names : kMethods) {
    if (names.method == method) return names;
  }
  return kMethods.back();
}

}  // namespace

QString paymentMethodKey(PaymentMethod method) { return QString::fromUtf16(namesOf(method).key); }

QString paymentMethodLabel(PaymentMethod method) { return QString::fromUtf16(namesOf(method).label); }

PaymentMethod paymentMethodOfKey(const QString& key) {
  for (const MethodNames& names : kMethods) {
    // The match is exact, letter case included: "cash" is found, while "Cash" gives `other`.
    if (key == QStringView(names.key)) return names.method;
  }
  return PaymentMethod::other;
}

QList<PaymentMethod> allPaymentMethods() {
  QList<PaymentMethod> methods;
  for (const MethodNames& names : kMethods)
    methods.append(names.method);
  return methods;
}

Payment Payment::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  // The fallback for "method" is `other`, not the `cash` that a default-made Payment starts with.
  return Payment({
      .id = r.requiredText("id"),
      .companyId = r.requiredText("companyId"),
      .invoiceId = r.requiredText("invoiceId"),
      .date = r.requiredText("date"),
      .amount = r.requiredReal("amount"),
      .method = paymentMethodOfKey(r.text("method", QStringLiteral("other"))),
      .note = r.optionalText("note"),
  });
}

json::Value Payment::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter(v, alloc)
      .text("id", f_.id)
      .text("companyId", f_.companyId)
      .text("invoiceId", f_.invoiceId)
      .text("date", f_.date)
      .real("amount", f_.amount)
      .text("method", paymentMethodKey(f_.method))
      .optionalText("note", f_.note);
  return v;
}

}  // namespace venquil
