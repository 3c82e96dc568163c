/*
 * Turns the store's accounts and journal entries into the rows of the chart, and carries out the
 * actions offered on them. Workspace notices start a new sum of the balances on a worker thread,
 * emit changed(), or both; when new figures arrive, balancesChanged() is emitted. The rows are not
 * kept but built on request from the store, the latest balances and the filter. Editing goes
 * through an AccountDialogState, which writes to the same store, so a saved account returns to the
 * chart as a Workspace notice.
 */
#include "screens/ledger/chart_of_accounts_screen_state.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "core/future_on.h"
#include "core/ids.h"
#include "reports/report.h"
#include "screens/kit/delete_flow.h"
#include "screens/kit/store_outcome.h"

namespace venquil {

ChartOfAccountsState::ChartOfAccountsState(ScreenContext& context, MockDbService& store, QObject* parent)
    : ScreenState(context, parent), context_(context), store_(store) {
  connect(&store_.workspace(), &Workspace::changed, this, [this](const WorkspaceNotice& notice) {
    // The company's symbol and name show in the rows too.
    if (notice.companyChanged || notice.of<Account>() != nullptr || notice.of<JournalEntry>() != nullptr) {
      refreshBalances();
    }
    // A notice about journal entries alone does not pass this test: entries reach the rows only
    // through the balances, and balancesChanged() reports those.
    if (notice.companyChanged || notice.staffChanged || notice.loadingChanged || notice.of<Account>() != nullptr) {
      Q_EMIT changed();
    }
  });
  refreshBalances();
}

bool ChartOfAccountsState::isLoading() const { return store_.workspace().isCurrentCompanyLoading(); }

// Starts a new sum and makes any earlier one stale. The worker gets its own list objects, the id
// and the date by value and never touches this state; the result is taken over in the callback.
void ChartOfAccountsState::refreshBalances() {
  // Raised before the company is checked, so that a sum still running when the company goes away
  // is dropped as well. If round 1 is running when an account changes, round 2 starts, and round 1
  // comes back to find 1 != 2 and is ignored.
  const int round = ++balanceRound_;
  const std::optional<Company>& company = store_.currentCompany();
  if (!company) {
    balances_.reset();
    balancesDone_ = QtFuture::makeReadyFuture();
    return;
  }
  // The lists are shared, not copied: the worker reads them as they are now
  // while the store goes on with its own.
  const Workspace& workspace = store_.workspace();
  const QString companyId = company->id();
  const QList<Account> accounts = workspace.list<Account>();
  const QList<JournalEntry> entries = workspace.list<JournalEntry>();
  const QDate today = reports::localDay(DateTime::now());
  QFuture<reports::AccountBalances> summing = QtConcurrent::run([companyId, accounts, entries, today] {
    return reports::accountBalances(reports::booksOf(companyId, accounts, entries, {}), today);
  });
  balancesDone_ = whenDone(summing, this, [this, round](const reports::AccountBalances& balances) {
    // A later round is on its way: this one's figures are already old.
    if (round != balanceRound_) return;
    // Equal figures would give the same rows, so no signal is sent.
    if (balances_ == balances) return;
    balances_ = balances;
    Q_EMIT balancesChanged();
  });
}

QList<AccountType> ChartOfAccountsState::typeOrder() {
  return {AccountType::asset, AccountType::liability, AccountType::equity, AccountType::revenue, AccountType::expense};
}

QString ChartOfAccountsState::typeText(AccountType type) { return accountTypeName(type).toUpper(); }

// Walks all accounts once per type, which groups them while keeping the store's order inside each
// group.
QList<ChartRow> ChartOfAccountsState::rows() const {
  const auto& company = store_.currentCompany();
  const QList<Account> accounts = store_.getAccountsForCompany(company ? company->id() : QString());
  const QString symbol = company ? company->currencySymbol() : QStringLiteral("$");
  // While there are no balances this returns none whatever it is given, so the 0 passed below
  // never shows as a real balance.
  const auto total = [&](reports::Cents cents) -> std::optional<reports::Money> {
    if (!balances_) return std::nullopt;
    return reports::Money{cents, symbol};
  };
  // A chart has a few hundred accounts: folding each anew costs less than keeping them.
  const auto found = [&](const Account& account) {
    if (filter_.isEmpty()) return true;
    // The line breaks keep neighbouring fields apart: an asset named Cash with code 1010 gives
    // "Cash\n1010\nASSET" before folding.
    QString text = account.name() + QLatin1Char('\n') + account.code() + QLatin1Char('\n') + typeText(account.type());
    // The amount can be searched for only once it is known; rows() runs again on
    // balancesChanged(), and a typed amount can match then.
    if (balances_) text += QLatin1Char('\n') + reports::moneyText({balances_->byAccount.value(account.id()), symbol});
    return filter_.matches(search::fold(text));
  };
  QList<ChartRow> rows;
  for (AccountType type : typeOrder()) {
    bool headed = false;
    for (const Account& account : accounts) {
      if (account.type() != type || !found(account)) continue;
      // The heading is added with the first account that passes the filter, so a type without a
      // match has none. Its total comes from byType and covers the whole type, even when the
      // filter hides some of its accounts.
      if (!headed) rows.append(ChartRow{.type = type, .balance = total(balances_ ? balances_->byType.value(type) : 0)});
      headed = true;
      rows.append(ChartRow{.type = type,
                           .account = account,
                           .balance = total(balances_ ? balances_->byAccount.value(account.id()) : 0)});
    }
  }
  return rows;
}

void ChartOfAccountsState::setFilter(const QString& typed) {
  search::Query next(typed);
  // Compares the parsed queries, not the typed texts, so typing that leaves the query equal does
  // not rebuild the list.
  if (next == filter_) return;
  filter_ = std::move(next);
  Q_EMIT changed();
}

QList<std::pair<QString, QString>> ChartOfAccountsState::menuItems() const {
  QList<std::pair<QString, QString>> items;
  if (isAdmin()) {
    items.append({QStringLiteral("Edit"), QString::fromLatin1(kEdit)});
    items.append({QStringLiteral("Delete"), QString::fromLatin1(kDelete)});
  }
  items.append({QStringLiteral("View Details"), QString::fromLatin1(kView)});
  return items;
}

// The add buttons pass no account, Edit passes one, and View Details passes one with isReadOnly
// set. Returns null, without a signal, when the dialog may not open.
AccountDialogState* ChartOfAccountsState::_showAddAccountDialog(std::optional<Account> accountToEdit, bool isReadOnly) {
  // Only a look is open to everyone; writing needs an administrator.
  if (!isReadOnly && !isAdmin()) return nullptr;
  // A read-only dialog without an account would have nothing to show.
  if (isReadOnly && !accountToEdit) return nullptr;
  auto* dialog = new AccountDialogState(*this, std::move(accountToEdit), isReadOnly);
  Q_EMIT dialogOpened(dialog);
  return dialog;
}

// The arguments are taken by value because the coroutine may be suspended for longer than the menu
// that supplied them exists. A value that matches none of the three does nothing.
QCoro::Task<> ChartOfAccountsState::_menuChosen(Account account, QString value) {
  if (value == QLatin1String(kView)) {
    _showAddAccountDialog(std::move(account), true);
  } else if (value == QLatin1String(kEdit)) {
    _showAddAccountDialog(std::move(account), false);
  } else if (value == QLatin1String(kDelete)) {
    // Offered to administrators only; the store has the last word on who may delete.
    auto removing = remove(std::move(account));
    co_await std::move(removing);
  }
}

QCoro::Task<> ChartOfAccountsState::_openJournal() {
  const Route journal = routes::JournalEntries{};
  auto shown = context_.push(journal);
  co_await std::move(shown);
}

QCoro::Task<> ChartOfAccountsState::_openReports() {
  const Route reports = routes::Reports{};
  auto shown = context_.push(reports);
  co_await std::move(shown);
}

QCoro::Task<> ChartOfAccountsState::_newJournalEntry() {
  // The button is put in place when the screen is built, so the role is checked again at the
  // moment of use.
  if (!isAdmin()) co_return;
  const Route editor = routes::JournalEntryEditor{};
  auto shown = context_.push(editor);
  co_await std::move(shown);
}

// An empty answer does not promise that the deletion will succeed: the store still decides when it
// is asked. The first matching line of any entry settles the search.
std::optional<QString> ChartOfAccountsState::refusalBeforeAsking(const QString& accountId) const {
  // The store's own rule, after its role check: an account on any journal line stays.
  if (!store_.isAdmin()) return std::nullopt;
  const QList<JournalEntry> entries = store_.allJournalEntries();
  for (const JournalEntry& entry : entries) {
    for (const JournalLine& line : entry.lines()) {
      if (line.accountId() == accountId) {
        return QStringLiteral("Cannot delete account. This account has active journal entries.");
      }
    }
  }
  return std::nullopt;
}

// Puts the question, the early refusal and the store call into one Deletion and leaves the
// sequence to confirmThenDelete(). The erase callback captures the store pointer and the id by
// value, so it depends neither on this object nor on the account parameter.
QCoro::Task<> ChartOfAccountsState::remove(Account account) {
  MockDbService* store = &store_;
  const QString id = account.id();
  Deletion deletion{
      .refusal = refusalBeforeAsking(id),
      .question = deleteQuestion(QStringLiteral("Delete Account?"),
                                 QStringLiteral("Are you sure you want to delete \"") + account.name() +
                                     QStringLiteral("\"? This may affect ledger balances.")),
      .erase = [store, id] { return store->deleteAccount(id); },
      .failurePrefix = QStringLiteral("Error deleting account: "),
  };
  auto deleting = confirmThenDelete(*this, std::move(deletion));
  co_await std::move(deleting);
}

// ---- the dialog ----

AccountDialogState::AccountDialogState(ChartOfAccountsState& chart, std::optional<Account> account, bool readOnly)
    : DialogState(chart),
      chart_(chart),
      account_(std::move(account)),
      readOnly_(readOnly),
      name_(new ui::TextController(account_ ? account_->name() : QString(), this)),
      code_(new ui::TextController(account_ ? account_->code() : QString(), this)),
      type_(account_ ? account_->type() : AccountType::asset) {}

void AccountDialogState::setType(AccountType type) {
  // Staying silent on an unchanged type means typeChanged is emitted for real changes only.
  if (readOnly_ || type == type_) return;
  type_ = type;
  Q_EMIT typeChanged(type);
}

QString AccountDialogState::title() const {
  return account_ ? QStringLiteral("Edit Account") : QStringLiteral("Add New Account");
}

QString AccountDialogState::closeLabel() const {
  return readOnly_ ? QStringLiteral("Close") : QStringLiteral("Cancel");
}

QString AccountDialogState::saveLabel() const {
  if (readOnly_) return {};
  return account_ ? QStringLiteral("Update") : QStringLiteral("Create");
}

QCoro::Task<> AccountDialogState::_save() {
  // Both the button and Enter in the code field lead here, so a second request during a running
  // save has to be stopped at this point.
  if (readOnly_ || isSaving() || isClosed()) co_return;
  // Spaces count as filled: the texts are kept exactly as typed.
  if (name_->text().isEmpty() || code_->text().isEmpty()) co_return;
  // Taken before the await, since the dialog's state may be destroyed while the store works.
  QPointer<AccountDialogState> self(this);
  MockDbService* store = &chart_.store_;
  const auto& company = store->currentCompany();
  // Built in full before anything is awaited, so it holds the fields as they were when the save
  // began. An edit keeps the account's id and parent; a new account gets a fresh id and no parent.
  const Account account({
      .id = account_ ? account_->id() : ids::make(ids::kNoPrefix),
      .code = code_->text(),
      .name = name_->text(),
      .type = type_,
      .parentAccountId = account_ ? account_->parentAccountId() : std::nullopt,
      .companyId = company ? company->id() : QString(),
  });
  setSaving(true);
  auto adding = store->addAccount(account);
  auto settling = outcomeOf(*this, std::move(adding), QStringLiteral("Error saving account: "));
  const StoreOutcome outcome = co_await std::move(settling);
  // The order matters: self is tested first because isClosed() would otherwise be called on a
  // destroyed object.
  if (!self || !outcome.isShown() || isClosed()) co_return;
  // outcomeOf() has already shown the refusal or error. The dialog stays open with its fields as
  // they were, ready for another try.
  if (!outcome.isDone()) {
    setSaving(false);
    co_return;
  }
  finish();
}

}  // namespace venquil
