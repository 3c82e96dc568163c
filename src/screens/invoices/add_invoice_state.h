#pragma once
// What the invoice editor knows and does: the customer picked from the
// company's clients, the two dates, the terms, the item lines with their
// live totals, and the saving of the whole invoice with copies of the
// company's and the customer's details as they are at that moment.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QStringList>
#include <optional>

#include "core/date_time.h"
#include "models/catalog_item.h"
#include "models/client.h"
#include "models/invoice.h"
#include "screens/invoices/payment_dialog_state.h"
#include "screens/invoices/suggestion_index.h"
#include "screens/screen_state.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

// The days to pay that payment terms name: "Net 30" or "Net 30 days" (any
// case) gives 30, "Due on Receipt" 0; none for any other wording.
std::optional<int> daysToPay(const QString& terms);

class AddInvoiceState : public ScreenState {
  Q_OBJECT
 public:
  struct Totals {
    double subTotal = 0;
    double tax = 0;
    [[nodiscard]] double total() const { return subTotal + tax; }
  };

  // Without an invoice the editor writes a new one. `context` and `store`
  // must outlive this state.
  AddInvoiceState(ScreenContext& context, MockDbService& store, std::optional<Invoice> invoice,
                  QObject* parent = nullptr);

  [[nodiscard]] bool isEditing() const { return invoice_.has_value(); }
  // The payment dialog of the invoice being edited, as it is stored; null
  // for a new invoice, which has nothing to pay yet.
  PaymentDialogState* _showPaymentDialog();
  [[nodiscard]] QString title() const;
  // The invoice's number as the client reads it, or that a new one gets
  // its number when saved.
  [[nodiscard]] QString invoiceNumberText() const;
  [[nodiscard]] QString saveLabel() const;
  // The back arrow: the page goes without a result, even while a save runs.
  void leave();
  // Esc: leaves as leave() does, but asks first when anything was changed
  // since the editor opened.
  QCoro::Task<> _leaveAsking();
  [[nodiscard]] bool hasChanges() const;

  // The company card: the name, then its address, "Ph: " and "Tax ID: "
  // lines for the values the company has (an empty one still gives its line).
  [[nodiscard]] QString companyName() const;
  [[nodiscard]] QStringList companyDetails() const;
  // The current company's symbol, "$" without one; read afresh each time.
  [[nodiscard]] QString symbol() const;
  [[nodiscard]] QString money(double amount) const;

  // ---- the customer ----
  // Emptied while a client is chosen, it shows the client's name again.
  [[nodiscard]] ui::TextController* clientSearch() const { return clientSearch_; }
  [[nodiscard]] const std::optional<Client>& selectedClient() const { return client_; }
  // The names of the clients whose name contains `typed`, ignoring case,
  // in the store's order; pickClient takes a position in this list.
  QStringList clientSuggestions(const QString& typed);
  void pickClient(int suggestion);

  // ---- dates and terms ----
  [[nodiscard]] const DateTime& invoiceDate() const { return invoiceDate_; }
  [[nodiscard]] const DateTime& dueDate() const { return dueDate_; }
  [[nodiscard]] QString invoiceDateLabel() const;
  [[nodiscard]] QString dueDateLabel() const;
  // A day from the date picker; the date is its midnight. Until a due date
  // is picked, it follows the invoice date by the days the terms name.
  void pickInvoiceDate(QDate day);
  void pickDueDate(QDate day);
  [[nodiscard]] bool isDueDatePicked() const { return duePicked_; }
  [[nodiscard]] ui::TextController* terms() const { return terms_; }
  [[nodiscard]] ui::TextController* description() const { return description_; }

  // ---- the lines ----
  [[nodiscard]] int lineCount() const { return static_cast<int>(lines_.size()); }
  [[nodiscard]] const QList<InvoiceItem>& lines() const { return lines_; }
  [[nodiscard]] ui::TextController* nameText(int row) const { return rows_.at(row).name; }
  [[nodiscard]] ui::TextController* descriptionText(int row) const { return rows_.at(row).description; }
  [[nodiscard]] ui::TextController* qtyText(int row) const { return rows_.at(row).qty; }
  [[nodiscard]] ui::TextController* rateText(int row) const { return rows_.at(row).rate; }
  [[nodiscard]] ui::TextController* taxText(int row) const { return rows_.at(row).tax; }
  // The names of the catalog items whose name or SKU contains `typed`,
  // ignoring case; pickItem takes a position in the row's last such list.
  QStringList itemSuggestions(int row, const QString& typed);
  void pickItem(int row, int suggestion);
  // A number field's text is left as typed while the user types in it, and
  // written in its plain form (2.0, 0.0 for an empty one) once the field is
  // left and when the invoice is saved. Text that does not read as a number
  // stays as typed, counts as 0 and is marked until it is typed into.
  void settleNumbers(int row);
  // The mark of a number text that did not read when last settled; empty
  // for one that did.
  [[nodiscard]] QString numberError(const ui::TextController* text) const;
  void addLine();
  void removeLine(int row);

  [[nodiscard]] Totals totals() const;
  [[nodiscard]] QString lineAmount(int row) const;

  // The invoice as it would be saved now; none without a company or a client.
  [[nodiscard]] std::optional<Invoice> invoiceToSave() const;
  // The save button: closes the page with true when the store takes it.
  QCoro::Task<> _submitInvoice();

 Q_SIGNALS:
  void clientChanged();
  // The emptied client field shows the chosen client's name again.
  void clientNameRestored();
  // A number field was marked or its mark went.
  void numberErrorsChanged(int row);
  // A save stopped at this number field, whose text does not read.
  void saveRefusedAt(venquil::ui::TextController* text);
  void datesChanged();
  void lineAdded(int row);
  void lineRemoved(int row);
  void lineChanged(int row);
  void totalsChanged();
  // The view shows the dialog; it belongs to this state.
  void paymentDialogOpened(venquil::PaymentDialogState* dialog);

 private:
  struct Row {
    ui::TextController* name;
    ui::TextController* description;
    ui::TextController* qty;
    ui::TextController* rate;
    ui::TextController* tax;
    QList<int> matches;
  };
  // What the person can change, as it stands. Numbers count by their value
  // (2 and 2.0 are one), texts that do not read as numbers as typed. The
  // client counts once picked: a search typed in its field changes nothing.
  struct Edits {
    QString clientId;
    DateTime invoiceDate;
    DateTime dueDate;
    QString terms;
    QString description;
    QList<InvoiceItem> lines;
    QStringList unreadable;
    bool operator==(const Edits&) const = default;
  };
  [[nodiscard]] Edits edits() const;
  void appendLine(InvoiceItem line);
  [[nodiscard]] int rowOf(const ui::TextController* text) const;
  void setLine(int row, InvoiceItem line);
  void followTerms();
  void setMarked(ui::TextController* text, bool marked);
  // The store's lists, indexed again when a suggestion is next asked for
  // after the store announced a change to them; picks refer to the lists
  // as the last suggestions saw them.
  void refreshClients();
  void refreshItems();

  MockDbService& store_;
  std::optional<Invoice> invoice_;
  std::optional<Client> client_;
  DateTime invoiceDate_;
  DateTime dueDate_;
  bool duePicked_ = false;
  Edits opened_;
  bool asking_ = false;
  QList<const ui::TextController*> unreadable_;
  ui::TextController* clientSearch_;
  ui::TextController* terms_;
  ui::TextController* description_;
  QList<InvoiceItem> lines_;
  QList<Row> rows_;
  bool clientsStale_ = true;
  bool itemsStale_ = true;
  QList<Client> clients_;
  QList<int> clientMatches_;
  SuggestionIndex clientIndex_;
  QList<CatalogItem> items_;
  SuggestionIndex itemIndex_;
};

}  // namespace venquil
