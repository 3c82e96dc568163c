/*
 * Declares the widget side of the invoice editor, which shows and edits what an AddInvoiceState
 * holds. Each invoice line has a Row of widget pointers in rows_, and the row numbers taken by the
 * accessors are positions in that list, so a number goes stale once a line above it is removed.
 * The rest of the page is kept as single pointers to its labels, fields and buttons.
 */
#pragma once
// The page on which an invoice is written or changed.
#include <QList>
#include <QWidget>
#include <optional>

#include "models/invoice.h"
#include "screens/invoices/add_invoice_state.h"

// Forward declarations are enough because this header handles these types by pointer only; code
// that calls into what an accessor returns must include the widget's own header.
class QVBoxLayout;

namespace venquil::ui {
class Button;
class Card;
class IconButton;
class Label;
class SuggestionField;
class TextField;
}  // namespace venquil::ui

namespace venquil {

class AddInvoiceScreen : public QWidget {
  Q_OBJECT
 public:
  // `context` and `store` must outlive the screen.
  AddInvoiceScreen(ScreenContext& context, MockDbService& store, std::optional<Invoice> invoice,
                   QWidget* parent = nullptr);

  [[nodiscard]] AddInvoiceState* state() const { return state_; }
  [[nodiscard]] ui::SuggestionField* clientField() const { return client_; }
  // `row` must lie between 0 and the number of rows less one: QList::at() checks the range only by
  // a debug assertion. The same holds for the other accessors that read rows_.
  [[nodiscard]] ui::SuggestionField* itemField(int row) const { return rows_.at(row).name; }
  [[nodiscard]] ui::TextField* descriptionField(int row) const { return rows_.at(row).description; }
  [[nodiscard]] ui::TextField* qtyField(int row) const { return rows_.at(row).qty; }
  [[nodiscard]] ui::TextField* rateField(int row) const { return rows_.at(row).rate; }
  [[nodiscard]] ui::TextField* taxField(int row) const { return rows_.at(row).tax; }
  [[nodiscard]] ui::IconButton* removeButton(int row) const { return rows_.at(row).remove; }
  [[nodiscard]] ui::Button* addItemButton() const { return addItem_; }
  [[nodiscard]] ui::Button* saveButton() const { return save_; }
  [[nodiscard]] ui::Button* invoiceDateButton() const { return invoiceDate_; }
  [[nodiscard]] ui::Button* dueDateButton() const { return dueDate_; }
  [[nodiscard]] ui::TextField* termsField() const { return terms_; }
  [[nodiscard]] ui::TextField* notesField() const { return notes_; }
  // Whether the Bill To card shows.
  [[nodiscard]] bool showsBillTo() const;
  // The totals panel's values: Sub Total, Tax, Total, Balance Due.
  [[nodiscard]] QStringList totalTexts() const;
  // What the line's amount column shows, and the column itself.
  [[nodiscard]] QString lineAmountText(int row) const;
  [[nodiscard]] ui::Label* lineAmountLabel(int row) const { return rows_.at(row).amount; }
  // The message under a line whose number fields do not read; empty while hidden.
  [[nodiscard]] QString lineErrorText(int row) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Qt calls this for Tab with `next` true and for Shift+Tab with it false; the result says
  // whether focus moved.
  bool focusNextPrevChild(bool next) override;

 private:
  // Plain pointers to one line's widgets: copying a Row or dropping it from rows_ deletes no
  // widget.
  struct Row {
    QWidget* widget;
    ui::SuggestionField* name;
    ui::TextField* description;
    ui::TextField* qty;
    ui::TextField* rate;
    ui::TextField* tax;
    ui::Label* amount;
    int amountWidth;  // what the amount needs, in pixels
    ui::Label* error;
    ui::IconButton* remove;
  };
  QWidget* makeCompanyCard();
  QWidget* makeBillTo();
  QWidget* makeDates();
  QWidget* makeTotals();
  void insertRow(int row);
  void removeRow(int row);
  [[nodiscard]] int rowOf(const QWidget* widget) const;
  void showCompany();
  void showClient();
  void showDates();
  void showTotals();
  void showSaving(bool saving);
  void showAmount(int row);
  void fitAmountColumn();
  void showNumberErrors(int row);
  // Takes a text controller, the form in which the state's saveRefusedAt signal names a field.
  void goToField(const ui::TextController* text);
  void pickDate(bool due);
  [[nodiscard]] QList<QWidget*> tabChain() const;

  // Has no default, unlike the widget pointers below, so the constructor must set it before
  // anything reads it.
  AddInvoiceState* state_;
  ui::Label* companyName_ = nullptr;
  QVBoxLayout* companyDetails_ = nullptr;
  QStringList shownDetails_;
  ui::SuggestionField* client_ = nullptr;
  ui::Card* billTo_ = nullptr;
  ui::Label* billToName_ = nullptr;
  ui::Label* billToAddress_ = nullptr;
  ui::Label* billToEmail_ = nullptr;
  ui::Label* billToPhone_ = nullptr;
  ui::Button* invoiceDate_ = nullptr;
  ui::Button* dueDate_ = nullptr;
  ui::TextField* terms_ = nullptr;
  ui::Button* addItem_ = nullptr;
  QVBoxLayout* lines_ = nullptr;
  QList<Row> rows_;
  QList<ui::Label*> totals_;
  ui::TextField* notes_ = nullptr;
  ui::Button* save_ = nullptr;
  QString shownSymbol_;
};

}  // namespace venquil
