#pragma once

#include "core/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace venquil {

// One line of an invoice; it exists only inside Invoice::items.
class InvoiceItem {
 public:
  struct Fields {
    QString name;  // typed, or a CatalogItem name
    QString sku;
    QString description;
    double qty = 0;
    double rate = 0;     // price of one unit
    double taxRate = 0;  // percent
    bool operator==(const Fields&) const = default;
  };

  InvoiceItem() = default;
  explicit InvoiceItem(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& name() const { return f_.name; }
  [[nodiscard]] const QString& sku() const { return f_.sku; }
  [[nodiscard]] const QString& description() const { return f_.description; }
  [[nodiscard]] double qty() const { return f_.qty; }
  [[nodiscard]] double rate() const { return f_.rate; }
  [[nodiscard]] double taxRate() const { return f_.taxRate; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // Throws json::ReadError; "qty" and "rate" are required.
  static InvoiceItem fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const InvoiceItem&) const = default;

 private:
  Fields f_;
};

// The sub-total and tax as the invoice editor shows and saves them: each
// line's qty x rate, its tax (amount x taxRate) / 100, summed in line order.
// Reports count an invoice at this total, rounded to cents once, so a
// figure there is the figure the user saw in the editor.
struct InvoiceSums {
  double subTotal = 0;
  double tax = 0;
  [[nodiscard]] double total() const { return subTotal + tax; }
};
InvoiceSums invoiceSums(const QList<InvoiceItem>& items);

// An issued invoice, with copies of the company's and the customer's details
// as they were when it was saved.
class Invoice {
 public:
  struct Fields {
    QString id;  // "inv" + ms
    QString companyId;
    QString customerName;  // the client's businessName when saved
    double amount = 0;     // total including tax
    QString date;          // ISO-8601 text
    QString description;
    std::optional<QString> dueDate;  // ISO-8601 text
    std::optional<QString> terms;
    std::optional<QString> billToAddress;
    std::optional<QString> shipToAddress;
    double taxRate = 0;  // invoice-wide; tax is carried per item
    QList<InvoiceItem> items;
    QString companyNameSnapshot = QStringLiteral("Unknown Company");
    std::optional<QString> companyAddressSnapshot;
    std::optional<QString> companyPhoneSnapshot;
    std::optional<QString> companyLogoPathSnapshot;  // picture form
    QString companyCurrencySnapshot = QStringLiteral("USD");
    QString companyCurrencySymbolSnapshot = QStringLiteral("$");
    std::optional<QString> companyCustomTermsSnapshot;
    std::optional<QString> companyTaxIdSnapshot;
    std::optional<QString> customerEmailSnapshot;
    std::optional<QString> customerPhoneSnapshot;
    // The readable number the company gave it when first saved ("INV-0042");
    // none for invoices made before numbering, which go by their id.
    std::optional<QString> number;
    bool operator==(const Fields&) const = default;
  };

  Invoice() = default;
  explicit Invoice(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& companyId() const { return f_.companyId; }
  [[nodiscard]] const QString& customerName() const { return f_.customerName; }
  [[nodiscard]] double amount() const { return f_.amount; }
  [[nodiscard]] const QString& date() const { return f_.date; }
  [[nodiscard]] const QString& description() const { return f_.description; }
  [[nodiscard]] const std::optional<QString>& dueDate() const { return f_.dueDate; }
  [[nodiscard]] const std::optional<QString>& terms() const { return f_.terms; }
  [[nodiscard]] const std::optional<QString>& billToAddress() const { return f_.billToAddress; }
  [[nodiscard]] const std::optional<QString>& shipToAddress() const { return f_.shipToAddress; }
  [[nodiscard]] double taxRate() const { return f_.taxRate; }
  [[nodiscard]] const QList<InvoiceItem>& items() const { return f_.items; }
  [[nodiscard]] const QString& companyNameSnapshot() const { return f_.companyNameSnapshot; }
  [[nodiscard]] const std::optional<QString>& companyAddressSnapshot() const { return f_.companyAddressSnapshot; }
  [[nodiscard]] const std::optional<QString>& companyPhoneSnapshot() const { return f_.companyPhoneSnapshot; }
  [[nodiscard]] const std::optional<QString>& companyLogoPathSnapshot() const { return f_.companyLogoPathSnapshot; }
  [[nodiscard]] const QString& companyCurrencySnapshot() const { return f_.companyCurrencySnapshot; }
  [[nodiscard]] const QString& companyCurrencySymbolSnapshot() const { return f_.companyCurrencySymbolSnapshot; }
  [[nodiscard]] const std::optional<QString>& companyCustomTermsSnapshot() const {
    return f_.companyCustomTermsSnapshot;
  }
  [[nodiscard]] const std::optional<QString>& companyTaxIdSnapshot() const { return f_.companyTaxIdSnapshot; }
  [[nodiscard]] const std::optional<QString>& customerEmailSnapshot() const { return f_.customerEmailSnapshot; }
  [[nodiscard]] const std::optional<QString>& customerPhoneSnapshot() const { return f_.customerPhoneSnapshot; }
  [[nodiscard]] const std::optional<QString>& number() const { return f_.number; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // Throws json::ReadError; "id", "companyId", "customerName", "amount",
  // "date" and "description" are required.
  static Invoice fromJson(const json::Value& object);
  // Keys in the order peers expect: the header, the company snapshots, the
  // customer snapshots, then dates, terms, addresses, tax and items; the
  // number last, as it came after them.
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const Invoice&) const = default;

 private:
  Fields f_;
};

}  // namespace venquil
