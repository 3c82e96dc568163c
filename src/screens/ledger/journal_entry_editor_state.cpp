/*
 * Holds one entry under edit as two parallel lists: lines_ has the values, rows_ the text
 * controllers the fields are bound to, and both grow and shrink together. Typing changes a
 * controller, whose handler finds its row, builds a new line and passes it to setLine(), which
 * signals the change. Texts that do not read as numbers are remembered in unreadable_ by
 * controller. Posting checks these marks and the totals, builds the entry from the lines, waits
 * for the store and then closes the page. Members are changed before their signal goes out,
 * because listeners read them back at once.
 */
#include "screens/ledger/journal_entry_editor_state.h"

#include <QCollator>
#include <QPointer>
#include <algorithm>

#include "core/clock.h"
#include "core/ids.h"
#include "core/number_text.h"
#include "screens/kit/record_editor_state.h"
#include "screens/kit/store_outcome.h"

namespace venquil {
namespace {

// Cents beyond the 64-bit range stop at its ends rather than wrap.
std::int64_t addCents(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both numbers have the same sign, so the sign of b tells which end
  // was passed.
  return b > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

std::int64_t centsFromText(const QString& text) { return toCents(parseNumber(text)); }

QString textFromCents(std::int64_t cents) {
  // 1250 cents become the number text of 12.5, while a line without an amount leaves its field
  // blank instead of showing a zero.
  if (cents <= 0) return {};
  return numberText(static_cast<double>(cents) / 100.0);
}

// Without an entry the mode is create, whatever readOnly says. mode_ looks at entry_ after the
// move into it, which relies on entry_ being declared before mode_.
JournalEntryEditorState::JournalEntryEditorState(ScreenContext& context, MockDbService& store,
                                                 std::optional<JournalEntry> entry, bool readOnly, QObject* parent)
    : ScreenState(context, parent),
      context_(context),
      store_(store),
      entry_(std::move(entry)),
      mode_(!entry_ ? Mode::create : (readOnly ? Mode::view : Mode::edit)),
      description_(new ui::TextController(this)) {
  readAccounts();
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    // Other notices cannot alter the choices. readAccounts() also compares the lists, so a notice
    // that leaves them equal signals nothing.
    if (notice.companyChanged || notice.of<Account>() != nullptr) readAccounts();
  });
  if (!entry_) {
    date_ = DateTime::now();
    appendRow(JournalLine());
    appendRow(JournalLine());
    // Taken after the blank rows are in, so that they do not count as changes.
    opened_ = edits();
    return;
  }
  description_->setText(entry_->description());
  date_ = entry_->date();
  for (const JournalLine& line : entry_->lines())
    appendRow(line);
  opened_ = edits();
}

QString JournalEntryEditorState::title() const {
  switch (mode_) {
    case Mode::create:
      return QStringLiteral("New Journal Entry");
    case Mode::edit:
      return QStringLiteral("Edit Journal Entry");
    case Mode::view:
      break;
  }
  return QStringLiteral("Journal Entry Details");
}

// Pops without a result, whereas a finished post pops with true.
void JournalEntryEditorState::leave() { context_.pop(); }

JournalEntryEditorState::Edits JournalEntryEditorState::edits() const {
  Edits now{.description = description_->text(), .date = date_, .lines = lines_, .unreadable = {}};
  // An amount that reads is in the lines already.
  for (const Row& row : rows_) {
    // A readable amount adds an empty text rather than nothing, so each amount keeps its place.
    // "abc" in the first debit gives "abc", "" and in the first credit "", "abc"; both leave the
    // line's cents at 0, so the lines alone would not tell them apart.
    for (const ui::TextController* amount : {row.debit, row.credit})
      now.unreadable << (readNumber(amount->text()) ? QString() : amount->text());
  }
  return now;
}

// Compares with the state at opening instead of noting edits, so a change that is typed back
// counts as none.
bool JournalEntryEditorState::hasChanges() const { return edits() != opened_; }

QCoro::Task<> JournalEntryEditorState::_leaveAsking() {
  if (isReadOnly() || isSaving() || !hasChanges()) {
    leave();
    co_return;
  }
  // A second Esc while the question is open must not ask again.
  if (asking_) co_return;
  // The page may be closed while the question waits; after the co_await no member may be touched
  // until `self` has been tested.
  QPointer<JournalEntryEditorState> self(this);
  asking_ = true;
  auto asked = askToDiscardChanges(context_);
  const bool discard = co_await std::move(asked);
  if (!self) co_return;
  asking_ = false;
  if (discard) leave();
}

void JournalEntryEditorState::pickDate(QDate day) {
  if (isReadOnly() || !day.isValid()) return;
  date_ = DateTime::local(day.year(), day.month(), day.day());
  Q_EMIT dateChanged();
}

// Adds to lines_ and rows_ together. The controllers get their texts before the handlers are
// connected, so filling them neither rewrites the line nor signals anything.
void JournalEntryEditorState::appendRow(JournalLine line) {
  // The key is unique even for rows made in the same microsecond.
  const QString key = QString::number(clock::nowMs() * 1000) + QString::number(rows_.size());
  auto* debit = new ui::TextController(textFromCents(line.debitCents()), this);
  auto* credit = new ui::TextController(textFromCents(line.creditCents()), this);
  lines_.append(std::move(line));
  rows_.append(Row{.key = key, .debit = debit, .credit = credit});
  // Rows move when one above them goes: each text finds its row when it changes.
  connect(debit, &ui::TextController::textChanged, this, [this, debit](const QString& text) {
    const int row = rowOf(debit);
    // A removed row's controllers live until the event loop deletes them; a late change in one
    // finds no row and is dropped.
    if (row < 0 || isReadOnly()) return;
    JournalLine::Fields fields = lines_.at(row).fields();
    fields.debitCents = centsFromText(text);
    setLine(row, JournalLine(fields));
  });
  connect(credit, &ui::TextController::textChanged, this, [this, credit](const QString& text) {
    const int row = rowOf(credit);
    if (row < 0 || isReadOnly()) return;
    JournalLine::Fields fields = lines_.at(row).fields();
    fields.creditCents = centsFromText(text);
    setLine(row, JournalLine(fields));
  });
  for (ui::TextController* amount : {debit, credit})
    connect(amount, &ui::TextController::textChanged, this, [this, amount] { setMarked(amount, false); });
}

void JournalEntryEditorState::checkAmounts(int row) {
  if (isReadOnly() || row < 0 || row >= lineCount()) return;
  for (ui::TextController* amount : {rows_.at(row).debit, rows_.at(row).credit})
    setMarked(amount, !readNumber(amount->text()).has_value());
}

QString JournalEntryEditorState::amountError(const ui::TextController* text) const {
  return unreadable_.contains(text) ? notANumberText() : QString();
}

void JournalEntryEditorState::setMarked(ui::TextController* text, bool marked) {
  // Signals only a real change of the mark, as this runs on every keystroke.
  if (unreadable_.contains(text) == marked) return;
  if (marked) {
    unreadable_.append(text);
  } else {
    unreadable_.removeAll(text);
  }
  const int row = rowOf(text);
  if (row >= 0) Q_EMIT amountErrorsChanged(row);
}

int JournalEntryEditorState::rowOf(const ui::TextController* controller) const {
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_.at(i).debit == controller || rows_.at(i).credit == controller) return i;
  }
  return -1;
}

void JournalEntryEditorState::setLine(int row, JournalLine line) {
  // Going from "5" to "5.0" leaves the cents alone, so nothing needs repainting.
  if (lines_.at(row) == line) return;
  lines_[row] = std::move(line);
  Q_EMIT lineChanged(row);
  // Sent for a change of account too, since the totals also say whether one is missing.
  Q_EMIT totalsChanged();
}

void JournalEntryEditorState::readAccounts() {
  const auto& company = store_.currentCompany();
  QList<Account> accounts = store_.getAccountsForCompany(company ? company->id() : QString());
  // "2" before "10", as a person reads codes.
  QCollator byCode;
  byCode.setNumericMode(true);
  byCode.setCaseSensitivity(Qt::CaseInsensitive);
  // Stable, so accounts whose codes compare equal keep the store's order.
  std::stable_sort(accounts.begin(), accounts.end(),
                   [&byCode](const Account& a, const Account& b) { return byCode.compare(a.code(), b.code()) < 0; });
  // Compared after sorting, so a mere change of order in the store seldom matters.
  if (accounts == accounts_) return;
  accounts_ = std::move(accounts);
  Q_EMIT accountsChanged();
}

// Built in the order of accounts_, so a position in this list can go straight to chooseAccount()
// and is what accountIndex() returns.
QStringList JournalEntryEditorState::accountChoices() const {
  QStringList choices;
  for (const Account& account : accounts())
    choices << account.code() + QStringLiteral(" - ") + account.name();
  return choices;
}

int JournalEntryEditorState::accountIndex(int row) const {
  const QString& id = lines_.at(row).accountId();
  if (id.isEmpty()) return -1;
  for (int i = 0; i < accounts_.size(); ++i) {
    if (accounts_.at(i).id() == id) return i;
  }
  return -1;
}

void JournalEntryEditorState::chooseAccount(int row, int accountIndex) {
  if (isReadOnly() || row < 0 || row >= lineCount()) return;
  if (accountIndex < 0 || accountIndex >= accounts_.size()) return;
  const Account& account = accounts_.at(accountIndex);
  JournalLine::Fields fields = lines_.at(row).fields();
  fields.accountId = account.id();
  // The line keeps its own copy of the name beside the id.
  fields.accountName = account.name();
  setLine(row, JournalLine(fields));
}

void JournalEntryEditorState::addLine() {
  if (isReadOnly() || isSaving()) return;
  appendRow(JournalLine());
  // The row must exist by now: the page binds its fields to the new controllers while handling
  // this signal.
  Q_EMIT lineAdded(lineCount() - 1);
  Q_EMIT totalsChanged();
}

void JournalEntryEditorState::removeLine(int row) {
  if (isReadOnly() || isSaving() || row < 0 || row >= lineCount()) return;
  const Row gone = rows_.takeAt(row);
  lines_.removeAt(row);
  // unreadable_ holds bare pointers, so the marks have to go before the controllers do; a mark
  // left behind would point at a deleted object.
  unreadable_.removeAll(gone.debit);
  unreadable_.removeAll(gone.credit);
  Q_EMIT lineRemoved(row);
  // The view may still hold the fields bound to them until it drops the row.
  gone.debit->deleteLater();
  gone.credit->deleteLater();
  Q_EMIT totalsChanged();
}

// A debit of 5000 without an account against a credit of 5000 with one gives equal sums, but
// accountMissing is set and the entry is not balanced. A line with no amounts may lack an account.
JournalEntryEditorState::Totals JournalEntryEditorState::totals() const {
  Totals totals;
  for (const JournalLine& line : lines_) {
    totals.debits = addCents(totals.debits, line.debitCents());
    totals.credits = addCents(totals.credits, line.creditCents());
    if ((line.debitCents() != 0 || line.creditCents() != 0) && line.accountId().isEmpty()) totals.accountMissing = true;
  }
  return totals;
}

QString JournalEntryEditorState::money(std::int64_t cents) const {
  const auto& company = store_.currentCompany();
  const QString symbol = company ? company->currencySymbol() : QStringLiteral("$");
  return moneyText(static_cast<double>(cents) / 100.0, symbol);
}

JournalEntry JournalEntryEditorState::entryToSave() const {
  const auto& company = store_.currentCompany();
  QList<JournalLine> kept;
  for (const JournalLine& line : lines_) {
    // Blank rows are left out here and stay on the page.
    if (!line.accountId().isEmpty() && (line.debitCents() > 0 || line.creditCents() > 0)) kept.append(line);
  }
  // An edited entry keeps its id and reference; a new one asks for an id on each call, so the
  // result is built once per post.
  return JournalEntry({
      .id = entry_ ? entry_->id() : ids::make(ids::kNoPrefix),
      .companyId = company ? company->id() : QString(),
      .date = date_,
      .description = description_->text().trimmed(),
      .lines = kept,
      .reference = entry_ ? entry_->reference() : std::nullopt,
  });
}

QCoro::Task<> JournalEntryEditorState::_post() {
  // The button is off meanwhile; a second press from the keyboard would
  // post the same entry twice.
  if (isReadOnly() || isSaving()) co_return;
  // An amount that does not read is never posted as 0: its field says why.
  ui::TextController* unreadable = nullptr;
  // Goes through all rows even after a hit, so that all bad amounts are marked at once; the first
  // one, top to bottom and debit before credit, is where the focus goes.
  for (int row = 0; row < lineCount(); ++row) {
    checkAmounts(row);
    for (ui::TextController* amount : {rows_.at(row).debit, rows_.at(row).credit}) {
      if (!unreadable && unreadable_.contains(amount)) unreadable = amount;
    }
  }
  if (unreadable) {
    Q_EMIT postRefusedAt(unreadable);
    co_return;
  }
  // Checked here as well as on the button, because Ctrl+Enter does not pass through the button.
  if (!totals().isBalanced()) co_return;
  // The back arrow can close the page while the store works. What is needed after the wait is held
  // in locals, and `self` tells whether the members still exist.
  QPointer<JournalEntryEditorState> self(this);
  ScreenContext* context = &context_;
  MockDbService* store = &store_;
  const bool isNew = mode_ == Mode::create;
  // Set before the wait, so the isSaving() test above stops a second post.
  setBusy(true);
  StoreOutcome outcome;
  try {
    const JournalEntry entry = entryToSave();
    auto save = isNew ? store->addJournalEntry(entry) : store->updateJournalEntry(entry);
    auto settling = outcomeOf(*this, std::move(save), QStringLiteral("Error saving entry: "));
    const StoreOutcome saved = co_await std::move(settling);
    outcome = saved;
  } catch (const std::exception& error) {
    // outcomeOf() turns the store's failures into notices; this is for the
    // building of the entry itself.
    if (self) context->showError(QStringLiteral("Error saving entry: ") + errorText(error));
  }
  if (!self || !outcome.isShown()) co_return;
  if (!outcome.isDone()) {
    // The page stays open with its lines as they were, and the post button works again for another
    // try.
    setBusy(false);
    co_return;
  }
  // The page goes with the pop: nothing of it is touched afterwards.
  context->showNotice(isNew ? QStringLiteral("Journal Entry Posted!") : QStringLiteral("Journal Entry Updated!"));
  context->pop(true);
}

}  // namespace venquil
