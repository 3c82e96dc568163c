/*
 * Builds the page on which an invoice is written or edited and keeps it in step with an
 * AddInvoiceState that holds the data. Fields are bound to the state's text controllers, while
 * clicks and shortcut keys call the state; it answers with signals, and the show functions then
 * read the values back from it. rows_ keeps the widgets of the line items in the order of the
 * state's lines, so after construction rows come and go only on the state's signals. The
 * constructor builds the widgets, connects the signals and then fills in the first values itself.
 */
#include "screens/invoices/add_invoice_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "core/number_text.h"
#include "screens/invoices/payment_dialog.h"
#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/date_picker.h"
#include "ui/label.h"
#include "ui/notices.h"
#include "ui/scaffold.h"
#include "ui/suggestion_field.h"
#include "ui/text_field.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

constexpr int kAmountColumn = 80;
// The amount column grows up to this for long amounts; beyond, the middle
// of the figure gives way to "…" and the whole of it is the tool tip.
constexpr int kAmountColumnMax = 160;
constexpr int kTotalsWidth = 250;

QHBoxLayout* bareRow(QWidget* holder, int spacing) {
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

// The label takes all the spare width, which pushes the value to the right edge. The holder has no
// parent yet; the layout it is added to gives it one.
QWidget* labelPair(ui::Label* label, ui::Label* value) {
  auto* holder = new QWidget;
  QHBoxLayout* row = bareRow(holder, 8);
  row->addWidget(label, 1);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(value);
  return holder;
}

// Calls `settled` when the user leaves the field, or presses Enter in it.
void onLeaving(ui::TextField* field, QObject* receiver, std::function<void()> settled) {
  // An editor that is not a QLineEdit has no editingFinished signal, so for such a field nothing
  // is connected and `settled` never runs.
  if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
    QObject::connect(line, &QLineEdit::editingFinished, receiver, std::move(settled));
}

}  // namespace

// The state is made before the body runs, because nearly every widget below reads from it or
// connects to it. It is a child of the page and goes with it.
AddInvoiceScreen::AddInvoiceScreen(ScreenContext& context, MockDbService& store, std::optional<Invoice> invoice,
                                   QWidget* parent)
    : QWidget(parent), state_(new AddInvoiceState(context, store, std::move(invoice), this)) {
  auto* scaffold = pageScaffold(this);

  auto* bar = backTitleBar(state_->title());
  connect(bar, &ui::TitleBar::backClicked, state_, &AddInvoiceState::leave);
  // Only an invoice being edited gets the payment button. The click merely asks the state; the
  // dialog is built when the state answers with paymentDialogOpened and hands over the dialog's
  // own state.
  if (state_->isEditing()) {
    ui::IconButton* pay = bar->addIconAction(ui::Icon::receipt, QStringLiteral("Record payment"));
    connect(pay, &QAbstractButton::clicked, state_, [this] { state_->_showPaymentDialog(); });
    connect(state_, &AddInvoiceState::paymentDialogOpened, this, [this](PaymentDialogState* dialog) {
      auto* shown = new PaymentDialog(dialog, this);
      shown->open();
    });
  }
  scaffold->setTitleBar(bar);

  auto* body = new ui::ScrollColumn(600, 16);
  QVBoxLayout* column = body->column();
  column->setSpacing(16);
  scaffold->setBody(body);

  auto* details = new QWidget;
  QHBoxLayout* detailsLayout = bareRow(details, 8);
  detailsLayout->addWidget(new ui::Label(QStringLiteral("Invoice Details"), ui::text::editorTitle), 1);
  auto* number =
      new ui::Label(state_->invoiceNumberText(), state_->isEditing() ? ui::text::sectionHeading : ui::text::mutedLine);
  number->setObjectName(QStringLiteral("invoiceNumber"));
  detailsLayout->addWidget(number, 0, Qt::AlignRight | Qt::AlignVCenter);
  column->addWidget(details);
  column->addWidget(makeCompanyCard());

  client_ = new ui::SuggestionField(QStringLiteral("Select Client (Type to search)"));
  client_->setLeadingIcon(ui::Icon::search);
  client_->bind(state_->clientSearch());
  client_->setSource([this](const QString& typed) { return state_->clientSuggestions(typed); });
  // The choice travels as an index into the suggestions, not as the chosen text, which is ignored
  // here.
  connect(client_, &ui::SuggestionField::suggestionChosen, state_,
          [this](int index, const QString&) { state_->pickClient(index); });
  column->addWidget(client_);
  column->addWidget(makeBillTo());
  column->addWidget(makeDates());

  terms_ = new ui::TextField(QStringLiteral("Terms (e.g. Due on Receipt)"));
  terms_->bind(state_->terms());
  auto* termsRow = new QWidget;
  QHBoxLayout* termsLayout = bareRow(termsRow, 16);
  termsLayout->addWidget(terms_, 1);
  termsLayout->addStretch(1);
  column->addWidget(termsRow);

  auto* heading = new QWidget;
  QHBoxLayout* headingLayout = bareRow(heading, 8);
  headingLayout->addWidget(new ui::Label(QStringLiteral("Line Items"), ui::text::editorSection), 1);
  addItem_ = new ui::Button(QStringLiteral("Add Item"), ui::ButtonKind::text);
  addItem_->setLeadingIcon(ui::Icon::add);
  connect(addItem_, &QAbstractButton::clicked, state_, &AddInvoiceState::addLine);
  headingLayout->addWidget(addItem_);
  column->addWidget(heading);
  column->addWidget(new ui::Divider);

  lines_ = new QVBoxLayout;
  lines_->setSpacing(8);
  column->addLayout(lines_);
  // The lines the state starts with get their rows before lineAdded is connected below, so none of
  // them pulls the focus away from the client field.
  for (int row = 0; row < state_->lineCount(); ++row)
    insertRow(row);

  column->addWidget(new ui::Divider);
  column->addWidget(makeTotals(), 0, Qt::AlignRight);

  notes_ = new ui::TextField(QStringLiteral("Description (Optional)"));
  notes_->setLines(3, 3);
  notes_->bind(state_->description());
  column->addWidget(notes_);

  save_ = new ui::Button(state_->saveLabel());
  save_->setFullWidth(true);
  save_->setFixedHeight(48);
  save_->setTextStyle(ui::text::mainActionLabel.textStyle());
  ui::Notices::keepClear(save_);
  // launch() starts the save coroutine; Ctrl+Enter in keyPressEvent takes the same path.
  connect(save_, &QAbstractButton::clicked, state_, [this] { state_->launch(&AddInvoiceState::_submitInvoice); });
  column->addWidget(save_);
  column->addStretch(1);

  connect(state_, &AddInvoiceState::lineAdded, this, [this](int row) {
    insertRow(row);
    // A new line is where the user goes next.
    rows_.at(row).name->editor()->setFocus(Qt::OtherFocusReason);
  });
  connect(state_, &AddInvoiceState::lineRemoved, this, &AddInvoiceScreen::removeRow);
  connect(state_, &AddInvoiceState::lineChanged, this, &AddInvoiceScreen::showAmount);
  connect(state_, &AddInvoiceState::numberErrorsChanged, this, &AddInvoiceScreen::showNumberErrors);
  connect(state_, &AddInvoiceState::saveRefusedAt, this, &AddInvoiceScreen::goToField);
  // The name comes back whole and selected, so the next key types over it;
  // queued, so the editor has finished with the key that emptied it.
  connect(
      state_, &AddInvoiceState::clientNameRestored, this,
      [this] {
        // The call is queued, so the user may have moved to another field by now; the text is
        // selected only if the client field still has the focus.
        if (auto* line = qobject_cast<QLineEdit*>(client_->editor()); line && line->hasFocus()) line->selectAll();
      },
      Qt::QueuedConnection);
  connect(state_, &AddInvoiceState::totalsChanged, this, &AddInvoiceScreen::showTotals);
  connect(state_, &AddInvoiceState::clientChanged, this, &AddInvoiceScreen::showClient);
  connect(state_, &AddInvoiceState::datesChanged, this, &AddInvoiceScreen::showDates);
  connect(state_, &AddInvoiceState::busyChanged, this, &AddInvoiceScreen::showSaving);
  // The page takes the focus when none of its fields has it, so Esc still reaches it.
  setFocusPolicy(Qt::ClickFocus);
  // The signals report later changes only, so the first values are shown by hand. showTotals()
  // also fills the company card, which has no call of its own here.
  showClient();
  showDates();
  showTotals();
  client_->editor()->setFocus();
}

// Makes the card with an empty name and an empty list of details; showCompany() fills both, and
// may rebuild the details later.
QWidget* AddInvoiceScreen::makeCompanyCard() {
  auto* card = new ui::Card(ui::CardKind::filled);
  card->setFillRole(&ui::ColorScheme::primaryContainer, 0.45);
  QVBoxLayout* layout = card->contentLayout();
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(4);
  auto* heading = new ui::Label(QStringLiteral("Bill From (Company Info)"), ui::text::sectionHeading);
  heading->setColorRole(&ui::ColorScheme::primary);
  layout->addWidget(heading);
  companyName_ = new ui::Label(QString(), ui::text::cardTitle);
  layout->addWidget(companyName_);
  companyDetails_ = new QVBoxLayout;
  companyDetails_->setSpacing(2);
  layout->addLayout(companyDetails_);
  return card;
}

// The four client labels start empty. showClient() fills them and hides the whole card while no
// client is selected.
QWidget* AddInvoiceScreen::makeBillTo() {
  billTo_ = new ui::Card(ui::CardKind::filled);
  billTo_->setFillRole(&ui::ColorScheme::surfaceContainerHighest);
  QVBoxLayout* layout = billTo_->contentLayout();
  layout->setContentsMargins(16, 16, 16, 16);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(16);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  left->addWidget(new ui::Label(QStringLiteral("Bill To"), ui::text::sectionHeading));
  billToName_ = new ui::Label(QString(), ui::text::cardTitle);
  billToAddress_ = new ui::Label;
  billToEmail_ = new ui::Label;
  billToPhone_ = new ui::Label;
  for (ui::Label* line : {billToName_, billToAddress_, billToEmail_, billToPhone_}) {
    line->setWordWrap(true);
    left->addWidget(line);
  }
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  right->addWidget(new ui::Label(QStringLiteral("Ship To"), ui::text::sectionHeading));
  right->addWidget(new ui::Label(QStringLiteral("Same as Billing Address"), ui::text::mutedLine));
  right->addStretch(1);
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  layout->addLayout(columns);
  return billTo_;
}

// The buttons carry no text until showDates() runs. Both open the same picker, and the flag given
// to pickDate() says which date it sets: false for the invoice date, true for the due date.
QWidget* AddInvoiceScreen::makeDates() {
  auto* holder = new QWidget;
  QHBoxLayout* row = bareRow(holder, 16);
  invoiceDate_ = new ui::Button(QString(), ui::ButtonKind::outlined);
  dueDate_ = new ui::Button(QString(), ui::ButtonKind::outlined);
  for (ui::Button* button : {invoiceDate_, dueDate_}) {
    button->setLeadingIcon(ui::Icon::calendar);
    button->setCornerRadius(8);
    row->addWidget(button, 1);
  }
  connect(invoiceDate_, &QAbstractButton::clicked, this, [this] { pickDate(false); });
  connect(dueDate_, &QAbstractButton::clicked, this, [this] { pickDate(true); });
  return holder;
}

QWidget* AddInvoiceScreen::makeTotals() {
  auto* panel = new QWidget;
  panel->setFixedWidth(kTotalsWidth);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // Appends each value label to totals_, so the order of the calls below fixes the indexes: 0 sub
  // total, 1 tax, 2 total, 3 balance due. showTotals() fills them by index, so its list of values
  // must change together with these calls.
  const auto add = [&](const QString& label, const ui::NamedStyle& style) {
    auto* value = new ui::Label(QString(), style);
    totals_.append(value);
    layout->addWidget(labelPair(new ui::Label(label, style), value));
  };
  add(QStringLiteral("Sub Total:"), ui::text::mutedLine);
  add(QStringLiteral("Tax:"), ui::text::mutedLine);
  layout->addWidget(new ui::Divider);
  add(QStringLiteral("Total:"), ui::text::cardTitle);
  add(QStringLiteral("Balance Due:"), ui::text::statusLine);
  return panel;
}

// Builds the widgets of one line and registers them in rows_. The state must already hold a line
// at `row`, since its text controllers are bound here.
void AddInvoiceScreen::insertRow(int row) {
  auto* widget = new QWidget;
  auto* block = new QVBoxLayout(widget);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(8);

  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  auto* name = new ui::SuggestionField(QStringLiteral("Search Item / SKU"));
  name->bind(state_->nameText(row));
  // The lambdas of a row keep its widget and look the index up when they run, because indexes
  // shift. With three lines, removing row 0 turns row 2 into row 1; a captured 2 would then point
  // past the end.
  name->setSource([this, widget](const QString& typed) { return state_->itemSuggestions(rowOf(widget), typed); });
  connect(name, &ui::SuggestionField::suggestionChosen, state_,
          [this, widget](int index, const QString&) { state_->pickItem(rowOf(widget), index); });
  first->addWidget(name, 1);
  auto* remove = new ui::IconButton(ui::Icon::deleteOutline, QStringLiteral("Remove Item"));
  remove->setTone(ui::ButtonTone::danger);
  connect(remove, &QAbstractButton::clicked, state_, [this, widget] { state_->removeLine(rowOf(widget)); });
  first->addWidget(remove, 0, Qt::AlignTop);
  block->addLayout(first);

  auto* second = new QHBoxLayout;
  second->setSpacing(8);
  auto* description = new ui::TextField(QStringLiteral("Description"));
  description->bind(state_->descriptionText(row));
  auto* qty = new ui::TextField(QStringLiteral("Qty"));
  qty->bind(state_->qtyText(row));
  auto* rate = new ui::TextField(QStringLiteral("Rate"));
  rate->bind(state_->rateText(row));
  rate->setPrefix(state_->symbol());
  auto* tax = new ui::TextField(QStringLiteral("Tax%"));
  tax->bind(state_->taxText(row));
  for (ui::TextField* number : {qty, rate, tax}) {
    number->setInputKind(ui::InputKind::number);
    // Leaving any one of the three number fields settles the numbers of the whole line.
    onLeaving(number, state_, [this, widget] { state_->settleNumbers(rowOf(widget)); });
  }
  second->addWidget(description, 3, Qt::AlignTop);
  second->addWidget(qty, 1, Qt::AlignTop);
  second->addWidget(rate, 2, Qt::AlignTop);
  second->addWidget(tax, 1, Qt::AlignTop);
  auto* amount = new ui::Label(QString(), ui::text::moneyColumn);
  amount->setMinimumHeight(56);
  second->addWidget(amount, 0, Qt::AlignTop);
  block->addLayout(second);
  // One message for the row: the number fields are too narrow to hold it.
  auto* error = new ui::Label(notANumberText(), ui::text::errorLine);
  error->setWordWrap(true);
  error->hide();
  block->addWidget(error);
  block->addWidget(new ui::Divider);

  // The layout takes the widget over and gives it a parent, which the visibility check below
  // depends on.
  lines_->insertWidget(row, widget);
  // Now rather than on the next turn of the event loop, so it can take the focus at once.
  if (widget->parentWidget() != nullptr && widget->parentWidget()->isVisible()) widget->show();
  // The entry has to be in rows_ before the two calls below, which find the row by its index. The
  // width of 0 is a placeholder until showAmount() measures the text.
  rows_.insert(row, Row{.widget = widget,
                        .name = name,
                        .description = description,
                        .qty = qty,
                        .rate = rate,
                        .tax = tax,
                        .amount = amount,
                        .amountWidth = 0,
                        .error = error,
                        .remove = remove});
  showAmount(row);
  showNumberErrors(row);
}

// Takes the entry out of rows_ first, so from here on rowOf() no longer finds the widget and the
// column width is worked out without it.
void AddInvoiceScreen::removeRow(int row) {
  const Row gone = rows_.takeAt(row);
  // The widget lives on until the event loop deletes it, so its fields let go of the state's
  // controllers now. The cast gives the list a single type, as the name field is a
  // SuggestionField.
  for (ui::TextField* field : {static_cast<ui::TextField*>(gone.name), gone.description, gone.qty, gone.rate, gone.tax})
    field->bind(nullptr);
  // Its delete button may be the one whose click is running now.
  gone.widget->hide();
  gone.widget->deleteLater();
  // The row that went may have been the widest, in which case the column can shrink again.
  fitAmountColumn();
}

// Finds a row by the identity of its widget. The result is -1 for a widget that is not in rows_,
// such as one just removed or one still being built.
int AddInvoiceScreen::rowOf(const QWidget* widget) const {
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_.at(i).widget == widget) return i;
  }
  return -1;
}

// isHidden() tells whether the card itself was hidden, so the answer is right even before the page
// is on the screen, when isVisible() would be false for everything.
bool AddInvoiceScreen::showsBillTo() const { return !billTo_->isHidden(); }

QStringList AddInvoiceScreen::totalTexts() const {
  QStringList texts;
  for (const ui::Label* label : totals_)
    texts << label->text();
  return texts;
}

// This is the text as shown, so a long amount comes back with its middle cut out. The row must
// exist.
QString AddInvoiceScreen::lineAmountText(int row) const { return rows_.at(row).amount->text(); }

// The label always holds its message and only its visibility changes, so a hidden label has to be
// read as no error.
QString AddInvoiceScreen::lineErrorText(int row) const {
  const ui::Label* error = rows_.at(row).error;
  return error->isHidden() ? QString() : error->text();
}

// Measures the full amount and stores its width, then puts the full text in place and clears the
// tool tip. fitAmountColumn() comes last, as it works from the stored widths and may shorten the
// text again.
void AddInvoiceScreen::showAmount(int row) {
  Row& shown = rows_[row];
  const QString amount = state_->lineAmount(row);
  // A pixel to spare against rounding in the text's measure.
  const QMargins margins = shown.amount->contentsMargins();
  shown.amountWidth = shown.amount->fontMetrics().horizontalAdvance(amount) + margins.left() + margins.right() + 2;
  shown.amount->setText(amount);
  shown.amount->setToolTip(QString());
  fitAmountColumn();
}

// Works from the stored full widths rather than from the labels, whose text may already be
// shortened.
void AddInvoiceScreen::fitAmountColumn() {
  // One width for every line, so the fields stay in columns.
  int needed = 0;
  for (const Row& row : rows_)
    needed = std::max(needed, row.amountWidth);
  // For example, widths of 60 and 120 make every amount 120 wide, a lone 60 still gets 80, and a
  // 210 stops at 160 and is shortened below.
  const int width = std::clamp(needed, kAmountColumn, kAmountColumnMax);
  for (int i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_.at(i);
    if (row.amount->minimumWidth() != width || row.amount->maximumWidth() != width) row.amount->setFixedWidth(width);
    if (row.amountWidth <= width) {
      if (!row.amount->toolTip().isEmpty()) {
        row.amount->setText(state_->lineAmount(i));
        row.amount->setToolTip(QString());
      }
      continue;
    }
    const QString amount = state_->lineAmount(i);
    const QMargins margins = row.amount->contentsMargins();
    // Takes off the same margins and 2 spare pixels that showAmount() added. With no margins, a
    // column of 160 leaves 158 for the text.
    const int room = width - margins.left() - margins.right() - 2;
    row.amount->setText(row.amount->fontMetrics().elidedText(amount, Qt::ElideMiddle, room));
    row.amount->setToolTip(amount);
  }
}

// Marks each faulty number field on its own, while the row's single message shows as soon as one
// of the three has an error and goes when none has.
void AddInvoiceScreen::showNumberErrors(int row) {
  const Row& shown = rows_.at(row);
  bool any = false;
  for (ui::TextField* number : {shown.qty, shown.rate, shown.tax}) {
    const QString error = state_->numberError(number->controller());
    number->setErrorMark(error);
    any = any || !error.isEmpty();
  }
  shown.error->setVisible(any);
}

// The state names the refused field by its text controller, which is matched by identity against
// the number fields of each row. The whole row is scrolled into view, so its error message can be
// seen too. A controller that belongs to no row changes nothing.
void AddInvoiceScreen::goToField(const ui::TextController* text) {
  for (const Row& row : rows_) {
    for (ui::TextField* number : {row.qty, row.rate, row.tax}) {
      if (number->controller() != text) continue;
      number->editor()->setFocus(Qt::OtherFocusReason);
      if (auto* scroll = findChild<ui::ScrollColumn*>()) scroll->ensureWidgetVisible(row.widget);
      return;
    }
  }
}

void AddInvoiceScreen::showCompany() {
  companyName_->setText(state_->companyName());
  const QStringList details = state_->companyDetails();
  // showTotals() comes through here on every change of the totals, so the labels are rebuilt only
  // when the details differ from those shown.
  if (details == shownDetails_) return;
  shownDetails_ = details;
  // takeAt() hands the item over to the caller, and deleting a layout item does not delete its
  // widget. Both are deleted, the widget first because it is reached through the item.
  while (QLayoutItem* item = companyDetails_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const QString& line : details) {
    auto* label = new ui::Label(line);
    label->setWordWrap(true);
    companyDetails_->addWidget(label);
  }
}

void AddInvoiceScreen::showClient() {
  const std::optional<Client>& client = state_->selectedClient();
  billTo_->setVisible(client.has_value());
  // Without a client the labels keep their old text, which does not show because the card is
  // hidden.
  if (!client) return;
  billToName_->setText(client->businessName());
  billToAddress_->setText(client->address());
  billToEmail_->setText(client->email());
  billToPhone_->setText(client->phone());
}

void AddInvoiceScreen::showDates() {
  invoiceDate_->setText(state_->invoiceDateLabel());
  dueDate_->setText(state_->dueDateLabel());
}

// Also refreshes the company card and the currency symbol, so one call brings everything that
// depends on the company up to date.
void AddInvoiceScreen::showTotals() {
  showCompany();
  // The symbol is read afresh; the rows change only when it has.
  const QString symbol = state_->symbol();
  if (symbol != shownSymbol_) {
    shownSymbol_ = symbol;
    for (int row = 0; row < rows_.size(); ++row) {
      rows_.at(row).rate->setPrefix(symbol);
      // The amount text carries the symbol, so a new one can change its width and it has to be
      // measured again.
      showAmount(row);
    }
  }
  const AddInvoiceState::Totals sums = state_->totals();
  // The values stand in the order in which makeTotals() added the labels, with one value for each
  // label.
  const QList<double> values{sums.subTotal, sums.tax, sums.total(), sums.total()};
  for (int i = 0; i < totals_.size(); ++i)
    totals_.at(i)->setText(state_->money(values.at(i)));
}

// Runs on the state's busy signal. Both buttons are locked meanwhile, so they can neither start a
// second save nor add a line; the date buttons stay enabled and pickDate() does its own check.
void AddInvoiceScreen::showSaving(bool saving) {
  save_->setBusy(saving);
  save_->setEnabled(!saving);
  addItem_->setEnabled(!saving);
}

void AddInvoiceScreen::pickDate(bool due) {
  if (state_->isBusy()) return;
  // The picker works in calendar days, so the date is turned to local time first: 22:30 UTC is
  // already the next day at UTC+2.
  const DateTime current = (due ? state_->dueDate() : state_->invoiceDate()).toLocal();
  auto* picker = new ui::DatePickerDialog(QDate(current.year(), current.month(), current.day()), QDate(2000, 1, 1),
                                          QDate(2101, 1, 1), this);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  // The picker covers the window: it goes with this page's state.
  connect(state_, &QObject::destroyed, picker, &QObject::deleteLater);
  // The choice goes straight to the state, and the button gets its new text through datesChanged.
  connect(picker, &ui::DatePickerDialog::dateChosen, state_,
          due ? &AddInvoiceState::pickDueDate : &AddInvoiceState::pickInvoiceDate);
  // open() returns at once. The result arrives by signal, and the picker deletes itself when it
  // closes.
  picker->open();
}

void AddInvoiceScreen::keyPressEvent(QKeyEvent* event) {
  // What the fields leave alone comes up here: Esc leaves (asking first when
  // something was changed), Ctrl+Enter saves from anywhere.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Esc counts only without modifiers.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    state_->launch(&AddInvoiceState::_leaveAsking);
    return;
  }
  // Ctrl is tested as one bit and not by equality, because Enter on the number pad brings a keypad
  // modifier of its own.
  if (enter && (event->modifiers() & Qt::ControlModifier)) {
    state_->launch(&AddInvoiceState::_submitInvoice);
    return;
  }
  QWidget::keyPressEvent(event);
}

// Built afresh on each call, so it follows the lines as they come and go. It holds the inner
// editors of the fields, since those are the widgets that take the focus. A new focusable widget
// on the page needs a place here, or Tab will pass it by.
QList<QWidget*> AddInvoiceScreen::tabChain() const {
  QList<QWidget*> chain{client_->editor(), invoiceDate_, dueDate_, terms_->editor(), addItem_};
  for (const Row& row : rows_) {
    chain << row.name->editor() << row.remove << row.description->editor() << row.qty->editor() << row.rate->editor()
          << row.tax->editor();
  }
  chain << notes_->editor() << save_;
  return chain;
}

bool AddInvoiceScreen::focusNextPrevChild(bool next) {
  // Lines come and go, and Qt's own chain puts a line added later after
  // everything else: the page walks its own order instead.
  const QList<QWidget*> chain = tabChain();
  QWidget* focused = QApplication::focusWidget();
  const auto at = chain.indexOf(focused);
  // The focus is on something outside the chain, such as a title bar button, so Qt's own order
  // applies.
  if (at < 0) return QWidget::focusNextPrevChild(next);
  const auto n = chain.size();
  for (qsizetype step = 1; step < n; ++step) {
    // Adding n keeps the index from going negative. With one line the chain has 13 entries, so
    // Shift+Tab from the client field at 0 gives (0 - 1 + 13) % 13 = 12, the save button.
    QWidget* candidate = chain.at((at + (next ? step : -step) + n) % n);
    // Entries that cannot take the focus now are stepped over, such as the save button during a
    // save. isVisibleTo() asks about visibility within the page, whether or not the page itself is
    // shown.
    if (candidate->isEnabled() && candidate->isVisibleTo(this) && (candidate->focusPolicy() & Qt::TabFocus)) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // Reached when no other entry of the chain can take the focus.
  return QWidget::focusNextPrevChild(next);
}

}  // namespace venquil
