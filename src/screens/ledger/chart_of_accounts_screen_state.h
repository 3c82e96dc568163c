#pragma once
// What the chart of accounts knows and does: the company's accounts grouped
// by type, the account dialog that adds, edits and shows one, deleting, and
// the ways into the journal.
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <optional>

#include "core/text_search.h"
#include "models/account.h"
#include "reports/books.h"
#include "screens/dialog_state.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

class AccountDialogState;

// One row of the chart: a group's heading, or an account under it.
struct ChartRow {
  AccountType type = AccountType::asset;
  std::optional<Account> account;  // none on a heading
  // The account's balance as of today with the sign of its type, or on a
  // heading its group's total; none until the balances are worked out.
  std::optional<reports::Money> balance;

  bool operator==(const ChartRow&) const = default;
  // Whether the two rows stand for the same heading or account.
  [[nodiscard]] bool isSameRowAs(const ChartRow& other) const {
    return type == other.type && account.has_value() == other.account.has_value() &&
           (!account || account->id() == other.account->id());
  }
};

class ChartOfAccountsState : public ScreenState {
  Q_OBJECT
 public:
  static constexpr const char* kEdit = "edit";
  static constexpr const char* kDelete = "delete";
  static constexpr const char* kView = "view";

  // `context` and `store` must outlive this state.
  ChartOfAccountsState(ScreenContext& context, MockDbService& store, QObject* parent = nullptr);

  // The five types in the chart's order.
  static QList<AccountType> typeOrder();
  // ASSET, LIABILITY, ...
  static QString typeText(AccountType type);

  // Read from the store each time: a heading for each type that has
  // accounts, in type order, each followed by its accounts in the store's order.
  // With a filter typed, only the accounts it finds (by name, code, type
  // or balance as shown), under the headings of their types.
  [[nodiscard]] QList<ChartRow> rows() const;
  // Blank shows every account; the view reads rows() again (changed()).
  void setFilter(const QString& typed);
  [[nodiscard]] const search::Query& filter() const { return filter_; }
  [[nodiscard]] bool isAdmin() const { return store_.isAdmin(); }
  // While a restored company's records are still being read.
  [[nodiscard]] bool isLoading() const;
  // Balances are summed on a worker whenever the accounts, the entries or
  // the company change; rows() carries them once they are back. Finishes
  // when the latest sum is in and shown (for tests and benchmarks).
  [[nodiscard]] QFuture<void> balancesDone() const { return balancesDone_; }
  // Labels and values of an account row's menu for the current staff member.
  [[nodiscard]] QList<std::pair<QString, QString>> menuItems() const;

  // Opens the account dialog: for a new account without one.
  AccountDialogState* _showAddAccountDialog(std::optional<Account> accountToEdit = std::nullopt,
                                            bool isReadOnly = false);
  // A row menu's item for the account.
  QCoro::Task<> _menuChosen(Account account, QString value);
  // The title bar's journal buttons; the chart is read again when they close.
  QCoro::Task<> _openJournal();
  QCoro::Task<> _newJournalEntry();
  // The title bar's reports button and its shortcut: open to every member.
  QCoro::Task<> _openReports();

 Q_SIGNALS:
  // The store's accounts, the company or the member changed: the view
  // reads rows() again.
  void changed();
  void dialogOpened(venquil::AccountDialogState* dialog);
  // New balances are in: the view reads rows() again.
  void balancesChanged();

 private:
  friend class AccountDialogState;
  QCoro::Task<> remove(Account account);
  // The store's refusal of deleting the account when what it holds already
  // tells (the account is on a journal line), so that nobody is asked first.
  [[nodiscard]] std::optional<QString> refusalBeforeAsking(const QString& accountId) const;

  void refreshBalances();

  ScreenContext& context_;
  MockDbService& store_;
  std::optional<reports::AccountBalances> balances_;
  search::Query filter_;
  int balanceRound_ = 0;
  QFuture<void> balancesDone_;
};

// The account dialog, made fresh each time it opens.
class AccountDialogState : public DialogState {
  Q_OBJECT
 public:
  AccountDialogState(ChartOfAccountsState& chart, std::optional<Account> account, bool readOnly);

  [[nodiscard]] ui::TextController* name() const { return name_; }
  [[nodiscard]] ui::TextController* code() const { return code_; }
  [[nodiscard]] AccountType type() const { return type_; }
  void setType(AccountType type);
  [[nodiscard]] bool isReadOnly() const { return readOnly_; }
  [[nodiscard]] QString title() const;
  // "Close" when read-only, else "Cancel".
  [[nodiscard]] QString closeLabel() const;
  // "Create" or "Update"; none when read-only.
  [[nodiscard]] QString saveLabel() const;

  // "Create" / "Update": a blank name or code is ignored without a word.
  QCoro::Task<> _save();

 Q_SIGNALS:
  void typeChanged(venquil::AccountType type);

 private:
  ChartOfAccountsState& chart_;
  std::optional<Account> account_;
  bool readOnly_;
  ui::TextController* name_;
  ui::TextController* code_;
  AccountType type_;
};

}  // namespace venquil
