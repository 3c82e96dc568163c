/*
 * Keeps an invoice under edit as text controllers plus typed values, and turns them into an
 * Invoice for the store. Typing in a line's controller rewrites the matching InvoiceItem in lines_
 * and announces new totals; picking a catalog item goes the other way, value first and texts
 * after. lines_ and rows_ are parallel lists and must grow and shrink together. Store notices only
 * mark the client and catalog lists stale, and the next request for suggestions reads them again.
 * Saving settles the number texts, refuses any that do not read, then awaits the store, after
 * which this object may be gone.
 */
#include "screens/invoices/add_invoice_state.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

#include "core/clock.h"
#include "core/ids.h"
#include "core/number_text.h"
#include "models/invoice_number.h"
#include "screens/kit/record_editor_state.h"
#include "screens/kit/store_outcome.h"

namespace venquil {
namespace {

// Seven days in milliseconds: 7 * 86,400,000. Added to an instant, it can land on another
// wall-clock hour when daylight saving changes in between, which daysAfter() avoids.
constexpr std::int64_t kWeekMs = 604'800'000;

QString saveError() { return QStringLiteral("Error saving invoice: "); }

// The local wall clock at an instant.
DateTime localAt(std::int64_t msSinceEpoch) {
  // The instant is split into UTC parts and only then converted to local time. DateTime takes
  // microseconds, so 250 ms is passed on as 250,000.
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC);
  const QDate d = utc.date();
  const QTime t = utc.time();
  return DateTime::utc(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec() * 1000).toLocal();
}

// One unit at rate 0, so a fresh line adds nothing to the totals until a rate is given.
InvoiceItem blankLine() { return InvoiceItem({.qty = 1, .rate = 0, .taxRate = 0}); }

// Writes `value` into `text` only when the text says something else, so a
// field already showing it keeps its cursor.
void show(ui::TextController* text, const QString& value) {
  if (text->text() != value) text->setText(value);
}

// The wall-clock time of `from`, `days` calendar days later.
DateTime daysAfter(const DateTime& from, int days) {
  // Counts days on the local calendar instead of in blocks of 24 hours, so the clock time stays
  // put across a daylight saving change. 31 January plus 30 days is 2 March in a common year.
  const DateTime local = from.toLocal();
  const QDate day = QDate(local.year(), local.month(), local.day()).addDays(days);
  return DateTime::local(day.year(), day.month(), day.day(), local.hour(), local.minute(), local.second(),
                         local.microsecond());
}

// Compares local calendar days only: a midnight from the date picker equals any other time on that
// day.
bool sameDay(const DateTime& a, const DateTime& b) {
  const DateTime x = a.toLocal();
  const DateTime y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

}  // namespace

std::optional<int> daysToPay(const QString& terms) {
  // Trims the ends and folds inner runs of whitespace, so "  net   30 " is matched as "net 30".
  const QString plain = terms.simplified();
  if (plain.compare(QStringLiteral("Due on Receipt"), Qt::CaseInsensitive) == 0) return 0;
  // The space is optional, so "Net30" gives 30 as well. At most four digits are taken, which keeps
  // toInt() in range: "Net 9999" reads, "Net 10000" names no period.
  static const QRegularExpression net(QStringLiteral("^net ?([0-9]{1,4})( days?)?$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = net.match(plain);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

AddInvoiceState::AddInvoiceState(ScreenContext& context, MockDbService& store, std::optional<Invoice> invoice,
                                 QObject* parent)
    : ScreenState(context, parent),
      store_(store),
      invoice_(std::move(invoice)),
      clientSearch_(new ui::TextController(this)),
      terms_(new ui::TextController(QStringLiteral("Due on Receipt"), this)),
      description_(new ui::TextController(this)) {
  // Only flags are set here. The loaded lists stay as they are, because the positions kept from
  // the last suggestions still point into them.
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    if (notice.companyChanged || notice.of<Client>() != nullptr) clientsStale_ = true;
    if (notice.companyChanged || notice.of<CatalogItem>() != nullptr) itemsStale_ = true;
  });
  // The week ahead is a starting value. A new invoice loses it at once, since "Due on Receipt"
  // moves the due date onto the invoice date; it remains when an invoice opens without a readable
  // due date and its terms name no period.
  const std::int64_t now = clock::nowMs();
  invoiceDate_ = localAt(now);
  dueDate_ = localAt(now + kWeekMs);
  connect(terms_, &ui::TextController::textChanged, this, &AddInvoiceState::followTerms);
  // Without a chosen client the field may stay empty. Putting the name back runs this handler
  // again, and the non-empty text then ends it at the first test.
  connect(clientSearch_, &ui::TextController::textChanged, this, [this](const QString& typed) {
    if (!typed.isEmpty() || !client_) return;
    clientSearch_->setText(client_->businessName());
    Q_EMIT clientNameRestored();
  });
  if (!invoice_) {
    followTerms();
    appendLine(blankLine());
    opened_ = edits();
    return;
  }
  const std::optional<Company>& company = store_.currentCompany();
  if (company) {
    // The client is found by exact business name, and the first match wins when several share it.
    // With no match client_ stays empty, and _submitInvoice() asks for a client before it saves.
    const QList<Client> clients = store_.getClientsForCompany(company->id());
    for (const Client& client : clients) {
      if (client.businessName() == invoice_->customerName()) {
        client_ = client;
        clientSearch_->setText(client.businessName());
        break;
      }
    }
  }
  // Must come before the terms are set, as followTerms() counts from this date. A stored date that
  // does not parse leaves the current time in place.
  if (const std::optional<DateTime> date = DateTime::parse(invoice_->date())) invoiceDate_ = *date;
  std::optional<DateTime> storedDue;
  if (invoice_->dueDate()) storedDue = DateTime::parse(*invoice_->dueDate());
  // This already runs followTerms() through the connection above and may move the due date; a
  // stored due date overwrites the result just below.
  if (invoice_->terms()) terms_->setText(*invoice_->terms());
  if (storedDue) {
    dueDate_ = *storedDue;
    // A due date the terms did not give was chosen by hand: it stays.
    const std::optional<int> days = daysToPay(terms_->text());
    // Example: an invoice of 1 March with "Net 30" is due on 31 March. A stored 31 March keeps
    // following the terms, while a stored 5 April counts as picked. Terms that name no period also
    // make it count as picked.
    duePicked_ = !days || !sameDay(*storedDue, daysAfter(invoiceDate_, *days));
  } else {
    followTerms();
  }
  description_->setText(invoice_->description());
  for (const InvoiceItem& line : invoice_->items())
    appendLine(line);
  // The editor needs at least one line to show, the same minimum that removeLine() keeps.
  if (lines_.isEmpty()) appendLine(blankLine());
  // Taken last, so that nothing the constructor filled in counts as a change made by the person.
  opened_ = edits();
}

QString AddInvoiceState::title() const {
  return isEditing() ? QStringLiteral("Edit Invoice") : QStringLiteral("Add New Invoice");
}

QString AddInvoiceState::invoiceNumberText() const {
  if (!invoice_) return QStringLiteral("Numbered when saved");
  return QStringLiteral("Invoice# ") + invoiceDisplayNumber(*invoice_);
}

QString AddInvoiceState::saveLabel() const {
  return isEditing() ? QStringLiteral("Update Invoice") : QStringLiteral("Create Invoice");
}

PaymentDialogState* AddInvoiceState::_showPaymentDialog() {
  if (!invoice_) return nullptr;
  // The stored invoice, not the fields as edited: what is owed is what was saved.
  const std::optional<Invoice> stored = store_.workspace().find<Invoice>(invoice_->id());
  // The store may no longer hold this id; then there is no dialog and no signal.
  if (!stored) return nullptr;
  auto* dialog = new PaymentDialogState(*this, store_, *stored);
  Q_EMIT paymentDialogOpened(dialog);
  return dialog;
}

void AddInvoiceState::leave() { context().pop(); }

AddInvoiceState::Edits AddInvoiceState::edits() const {
  Edits now{
      .clientId = client_ ? client_->id() : QString(),
      .invoiceDate = invoiceDate_,
      .dueDate = dueDate_,
      .terms = terms_->text(),
      .description = description_->text(),
      .lines = lines_,
      .unreadable = {},
  };
  // A number that reads is in the lines already.
  for (const Row& row : rows_) {
    // Adds three entries for each row, empty where the number reads, so a text's position tells
    // which field it came from: a quantity of "abc" gives "abc", "", "". Without them, changing 0
    // to "abc" would look like no change, since both are 0 in lines_.
    for (const ui::TextController* number : {row.qty, row.rate, row.tax})
      now.unreadable << (readNumber(number->text()) ? QString() : number->text());
  }
  return now;
}

// Compares against the snapshot instead of keeping a dirty flag, so typing something and taking it
// back counts as unchanged.
bool AddInvoiceState::hasChanges() const { return edits() != opened_; }

QCoro::Task<> AddInvoiceState::_leaveAsking() {
  // While a save runs the page leaves without a question, even with changes.
  if (isBusy() || !hasChanges()) {
    leave();
    co_return;
  }
  // A question is already open, so a second Esc must not start another.
  if (asking_) co_return;
  // The page can be destroyed while the question is open; the guard is tested before any member is
  // touched again.
  QPointer<AddInvoiceState> self(this);
  asking_ = true;
  auto asked = askToDiscardChanges(context());
  const bool discard = co_await std::move(asked);
  if (!self) co_return;
  asking_ = false;
  if (discard) leave();
}

QString AddInvoiceState::companyName() const {
  const std::optional<Company>& company = store_.currentCompany();
  return company ? company->name() : QStringLiteral("Unknown Company");
}

QStringList AddInvoiceState::companyDetails() const {
  const std::optional<Company>& company = store_.currentCompany();
  if (!company) return {};
  QStringList lines;
  if (company->address()) lines << *company->address();
  if (company->phone()) lines << QStringLiteral("Ph: ") + *company->phone();
  if (company->taxId()) lines << QStringLiteral("Tax ID: ") + *company->taxId();
  return lines;
}

QString AddInvoiceState::symbol() const {
  const std::optional<Company>& company = store_.currentCompany();
  return company ? company->currencySymbol() : QStringLiteral("$");
}

QString AddInvoiceState::money(double amount) const { return moneyText(amount, symbol()); }

// ---- the customer ----

void AddInvoiceState::refreshClients() {
  if (!clientsStale_) return;
  clientsStale_ = false;
  const std::optional<Company>& company = store_.currentCompany();
  clients_ = store_.getClientsForCompany(company ? company->id() : QString());
  // One key list per client, in the order of clients_, so that the positions the index returns can
  // be used directly on clients_.
  QList<QStringList> keys;
  keys.reserve(clients_.size());
  for (const Client& client : clients_)
    keys.append(QStringList{client.businessName()});
  clientIndex_.reset(keys);
}

QStringList AddInvoiceState::clientSuggestions(const QString& typed) {
  refreshClients();
  // Kept for pickClient(): if the matches are positions 2 and 5, suggestion 1 means
  // clients_.at(5).
  clientMatches_ = clientIndex_.match(typed);
  QStringList names;
  names.reserve(clientMatches_.size());
  for (int i : clientMatches_)
    names.append(clients_.at(i).businessName());
  return names;
}

void AddInvoiceState::pickClient(int suggestion) {
  if (suggestion < 0 || suggestion >= clientMatches_.size()) return;
  client_ = clients_.at(clientMatches_.at(suggestion));
  show(clientSearch_, client_->businessName());
  // Only a new invoice takes over the client's terms; one being edited keeps its own. Setting the
  // text also runs followTerms(), so the due date may move before clientChanged is sent.
  if (!isEditing()) terms_->setText(client_->paymentTerms());
  Q_EMIT clientChanged();
}

// ---- dates ----

QString AddInvoiceState::invoiceDateLabel() const {
  return QStringLiteral("Invoice Date: ") + editorDate(invoiceDate_);
}

QString AddInvoiceState::dueDateLabel() const { return QStringLiteral("Due Date: ") + editorDate(dueDate_); }

void AddInvoiceState::pickInvoiceDate(QDate day) {
  if (!day.isValid()) return;
  const DateTime picked = DateTime::local(day.year(), day.month(), day.day());
  // Compares full date and time. Choosing the day already shown still moves a date that carries a
  // time of day back to midnight.
  if (picked == invoiceDate_) return;
  invoiceDate_ = picked;
  // followTerms() announces a moved due date itself, so one pick can send datesChanged twice. The
  // signal below is still needed for when the due date stays.
  followTerms();
  Q_EMIT datesChanged();
}

void AddInvoiceState::pickDueDate(QDate day) {
  if (!day.isValid()) return;
  const DateTime picked = DateTime::local(day.year(), day.month(), day.day());
  if (picked == dueDate_) return;
  dueDate_ = picked;
  // From now on followTerms() returns at once; nothing in this class clears the flag again.
  duePicked_ = true;
  Q_EMIT datesChanged();
}

void AddInvoiceState::followTerms() {
  if (duePicked_) return;
  const std::optional<int> days = daysToPay(terms_->text());
  // Other wording names no period: the due date stays where it is.
  if (!days) return;
  // Always counted from the invoice date, not from the previous due date, so repeated calls do not
  // add up: 10 March with "Net 30" gives 9 April each time.
  const DateTime due = daysAfter(invoiceDate_, *days);
  if (due == dueDate_) return;
  dueDate_ = due;
  Q_EMIT datesChanged();
}

// ---- the lines ----

void AddInvoiceState::appendLine(InvoiceItem line) {
  // The controllers get their first texts here, before any handler is connected, so filling a line
  // sends no change signals.
  Row row{
      .name = new ui::TextController(line.name(), this),
      .description = new ui::TextController(line.description(), this),
      .qty = new ui::TextController(numberText(line.qty()), this),
      .rate = new ui::TextController(numberText(line.rate()), this),
      .tax = new ui::TextController(numberText(line.taxRate()), this),
      .matches = {},
  };
  // Moved only now, after the texts above were read from it. Both lists must grow together, since
  // a row number indexes the two alike.
  lines_.append(std::move(line));
  rows_.append(row);
  // Rows move when one above them goes: each text finds its row when it changes.
  const auto follow = [this](ui::TextController* text, auto change) {
    connect(text, &ui::TextController::textChanged, this, [this, text, change](const QString& typed) {
      const int at = rowOf(text);
      // A removed line's controllers live until their deferred deletion runs; a change to one in
      // that time finds no row and is dropped.
      if (at < 0) return;
      // Edits a copy of all the fields and replaces the line whole, so typing over the name keeps
      // the sku that a catalog pick left there.
      InvoiceItem::Fields fields = lines_.at(at).fields();
      change(fields, typed);
      setLine(at, InvoiceItem(fields));
    });
  };
  follow(row.name, [](InvoiceItem::Fields& f, const QString& t) { f.name = t; });
  follow(row.description, [](InvoiceItem::Fields& f, const QString& t) { f.description = t; });
  follow(row.qty, [](InvoiceItem::Fields& f, const QString& t) { f.qty = parseNumber(t); });
  follow(row.rate, [](InvoiceItem::Fields& f, const QString& t) { f.rate = parseNumber(t); });
  follow(row.tax, [](InvoiceItem::Fields& f, const QString& t) { f.taxRate = parseNumber(t); });
  // A mark goes as soon as its field is typed into; leaving the field judges it again.
  for (ui::TextController* number : {row.qty, row.rate, row.tax})
    connect(number, &ui::TextController::textChanged, this, [this, number] { setMarked(number, false); });
}

QString AddInvoiceState::numberError(const ui::TextController* text) const {
  return unreadable_.contains(text) ? notANumberText() : QString();
}

void AddInvoiceState::setMarked(ui::TextController* text, bool marked) {
  // Ends here when the mark is already as asked, so numberErrorsChanged is sent only when a mark
  // really comes or goes, not on each keystroke.
  if (unreadable_.contains(text) == marked) return;
  if (marked) {
    unreadable_.append(text);
  } else {
    unreadable_.removeAll(text);
  }
  const int row = rowOf(text);
  if (row >= 0) Q_EMIT numberErrorsChanged(row);
}

// Matches by controller address, not by text, so two lines with the same wording are still told
// apart.
int AddInvoiceState::rowOf(const ui::TextController* text) const {
  for (int i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_.at(i);
    if (row.name == text || row.description == text || row.qty == text || row.rate == text || row.tax == text) return i;
  }
  return -1;
}

void AddInvoiceState::setLine(int row, InvoiceItem line) {
  // An equal line sends nothing. This keeps rewriting "2" as "2.0" quiet, and also the text
  // updates at the end of pickItem(). `row` must be valid.
  if (lines_.at(row) == line) return;
  lines_[row] = std::move(line);
  Q_EMIT lineChanged(row);
  Q_EMIT totalsChanged();
}

void AddInvoiceState::refreshItems() {
  if (!itemsStale_) return;
  itemsStale_ = false;
  const std::optional<Company>& company = store_.currentCompany();
  items_ = store_.getCatalogItemsForCompany(company ? company->id() : QString());
  // Each item has two keys, its name and its SKU, in the order of items_, so that the index's
  // positions fit items_.
  QList<QStringList> keys;
  keys.reserve(items_.size());
  for (const CatalogItem& item : items_)
    keys.append(QStringList{item.name(), item.sku()});
  itemIndex_.reset(keys);
}

QStringList AddInvoiceState::itemSuggestions(int row, const QString& typed) {
  if (row < 0 || row >= lineCount()) return {};
  refreshItems();
  // Each row keeps its own matches as positions in items_, for pickItem() to look up.
  QList<int>& matches = rows_[row].matches;
  matches = itemIndex_.match(typed);
  QStringList names;
  names.reserve(matches.size());
  for (int i : matches)
    names.append(items_.at(i).name());
  return names;
}

void AddInvoiceState::pickItem(int row, int suggestion) {
  if (row < 0 || row >= lineCount()) return;
  const QList<int>& matches = rows_.at(row).matches;
  if (suggestion < 0 || suggestion >= matches.size()) return;
  const CatalogItem item = items_.at(matches.at(suggestion));
  // Starts from the line's present fields, so the quantity is kept: a line set to 3 stays at 3
  // when its item is picked.
  InvoiceItem::Fields fields = lines_.at(row).fields();
  fields.name = item.name();
  fields.sku = item.sku();
  fields.description = item.description();
  fields.rate = item.unitPrice();
  fields.taxRate = item.defaultTaxRate();
  // The whole line goes in before the texts change, so listeners hear of one complete line.
  // Setting the texts first would announce the line several times, half old and half new.
  setLine(row, InvoiceItem(fields));
  // The texts follow the picked values; each change reads back the same value.
  const Row& texts = rows_.at(row);
  show(texts.name, fields.name);
  show(texts.description, fields.description);
  show(texts.rate, numberText(fields.rate));
  show(texts.tax, numberText(fields.taxRate));
}

void AddInvoiceState::settleNumbers(int row) {
  if (row < 0 || row >= lineCount()) return;
  // A copy on purpose of safety across signals: show() and setMarked() emit, and a slot that added
  // or removed a line would leave a reference into rows_ dangling.
  const Row texts = rows_.at(row);
  for (ui::TextController* number : {texts.qty, texts.rate, texts.tax}) {
    const std::optional<double> value = readNumber(number->text());
    // A readable text is put in its plain form, "2" becoming "2.0"; an unreadable one stays as
    // typed so the person can correct it.
    if (value) show(number, numberText(*value));
    // After the rewrite, whose change takes any mark away.
    setMarked(number, !value.has_value());
  }
}

void AddInvoiceState::addLine() {
  // Lines may not be added or removed while a save is running.
  if (isBusy()) return;
  appendLine(blankLine());
  Q_EMIT lineAdded(lineCount() - 1);
  Q_EMIT totalsChanged();
}

void AddInvoiceState::removeLine(int row) {
  if (isBusy() || row < 0 || row >= lineCount()) return;
  if (lineCount() < 2) {
    context().showNotice(QStringLiteral("At least one item is required."));
    return;
  }
  // Both lists shrink before lineRemoved is sent, so a slot sees the new lineCount(), while the
  // row number it gets is the position the line had.
  const Row gone = rows_.takeAt(row);
  lines_.removeAt(row);
  // unreadable_ holds bare addresses. One left behind would outlive its controller, and a later
  // controller created at the same address would appear marked.
  for (const ui::TextController* text : {gone.qty, gone.rate, gone.tax})
    unreadable_.removeAll(text);
  Q_EMIT lineRemoved(row);
  // The view may still hold fields bound to them until it drops the row.
  for (ui::TextController* text : {gone.name, gone.description, gone.qty, gone.rate, gone.tax})
    text->deleteLater();
  Q_EMIT totalsChanged();
}

AddInvoiceState::Totals AddInvoiceState::totals() const {
  const InvoiceSums sums = invoiceSums(lines_);
  return Totals{.subTotal = sums.subTotal, .tax = sums.tax};
}

QString AddInvoiceState::lineAmount(int row) const {
  // Quantity times rate, with tax left out: 2 at a rate of 50 shows 100 whatever the line's tax
  // rate is.
  const InvoiceItem& line = lines_.at(row);
  return money(line.qty() * line.rate());
}

// ---- saving ----

std::optional<Invoice> AddInvoiceState::invoiceToSave() const {
  const std::optional<Company>& company = store_.currentCompany();
  if (!company || !client_) return std::nullopt;
  const Totals sums = totals();
  const QString terms = terms_->text().trimmed();
  // An edited invoice keeps its id and number, while a new one gets an id made on each call and no
  // number yet. The amount already includes the tax of the lines, and the invoice's own tax rate
  // is set to 0.
  return Invoice({
      .id = invoice_ ? invoice_->id() : ids::make(ids::kInvoicePrefix),
      .companyId = company->id(),
      .customerName = client_->businessName(),
      .amount = sums.subTotal + sums.tax,
      .date = invoiceDate_.toLocal().toIso8601(),
      .description = description_->text().trimmed(),
      .dueDate = dueDate_.toLocal().toIso8601(),
      .terms = terms,
      .billToAddress = client_->address(),
      .shipToAddress = client_->address(),
      .taxRate = 0,
      .items = lines_,
      .companyNameSnapshot = company->name(),
      .companyAddressSnapshot = company->address(),
      .companyPhoneSnapshot = company->phone(),
      .companyLogoPathSnapshot = company->logoPath(),
      .companyCurrencySnapshot = company->currency(),
      .companyCurrencySymbolSnapshot = company->currencySymbol(),
      .companyCustomTermsSnapshot = company->customTerms(),
      .companyTaxIdSnapshot = company->taxId(),
      .customerEmailSnapshot = client_->email(),
      .customerPhoneSnapshot = client_->phone(),
      .number = invoice_ ? invoice_->number() : std::nullopt,
  });
}

QCoro::Task<> AddInvoiceState::_submitInvoice() {
  // A second press while a save runs does nothing.
  if (isBusy()) co_return;
  // What was typed last counts in the form the field will show.
  for (int row = 0; row < lineCount(); ++row)
    settleNumbers(row);
  if (!client_ || lines_.isEmpty()) {
    context().showNotice(QStringLiteral("Please select a client and add at least one item."));
    co_return;
  }
  // A number that does not read is never saved as 0: the field says why.
  for (const Row& row : rows_) {
    for (ui::TextController* number : {row.qty, row.rate, row.tax}) {
      // Goes through the fields from the top line down and stops at the first unreadable one. The
      // busy flag is not set yet, so there is nothing to undo.
      if (unreadable_.contains(number)) {
        Q_EMIT saveRefusedAt(number);
        co_return;
      }
    }
  }
  // The page can be left while the store works. The guard tells whether this object still exists,
  // and the two local pointers stay usable without it, since the context and the store must
  // outlive it.
  QPointer<AddInvoiceState> self(this);
  ScreenContext* context = &this->context();
  MockDbService* store = &store_;
  setBusy(true);
  if (!store->currentCompany()) {
    context->showNotice(QStringLiteral("No active company selected."));
    setBusy(false);
    co_return;
  }
  StoreOutcome outcome;
  try {
    // The optional is sure to hold a value: the client and the company were both checked above,
    // and the coroutine has not been suspended since.
    const Invoice invoice = *invoiceToSave();
    if (isEditing()) {
      auto updating = store->updateInvoice(invoice);
      auto settling = outcomeOf(*this, std::move(updating), saveError());
      const StoreOutcome updated = co_await std::move(settling);
      outcome = updated;
    } else {
      auto adding = store->addInvoice(invoice);
      auto settling = outcomeOf(*this, std::move(adding), saveError());
      const StoreOutcome added = co_await std::move(settling);
      outcome = added;
    }
  } catch (const std::exception& error) {
    // outcomeOf() turns the store's failures into notices; this is for the
    // building of the invoice itself.
    if (self) context->showError(saveError() + errorText(error));
  }
  // leave() also works during a save, so the page may be closed by now, and a pop from here would
  // then act on a different page.
  if (!self || !outcome.isShown()) co_return;
  if (!outcome.isDone()) {
    // The page stays open with everything typed, and clearing the flag lets the person change it
    // and save again.
    setBusy(false);
    co_return;
  }
  // The page goes with the pop: nothing of it is touched afterwards.
  context->pop(true);
  // Uses the local pointer, because calling context() here would go through the page that was just
  // popped.
  context->showNotice(QStringLiteral("Invoice saved successfully!"));
}

}  // namespace venquil
