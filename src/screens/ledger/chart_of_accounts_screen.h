#pragma once
// The "Ledger" area of the shell: the chart of accounts grouped by type, the
// account dialog, and the ways into the journal.
#include <QPointer>
#include <QWidget>

#include "screens/kit/record_list_model.h"
#include "screens/kit/record_views.h"
#include "screens/ledger/chart_of_accounts_screen_state.h"
#include "ui/card_list.h"
#include "ui/dialogs.h"

namespace venquil::ui {
class Button;
class DropDown;
class FloatingButton;
class IconButton;
class PopupMenu;
class TextField;
}  // namespace venquil::ui

class QStackedLayout;

namespace venquil {

// The colour of an account type's avatars.
QColor accountTypeColor(AccountType type);

// Group headings as tinted bands, accounts as cards under them.
class ChartRowDelegate : public ui::CardListDelegate {
  Q_OBJECT
 public:
  // Set on a heading row.
  static constexpr int kHeadingRole = Qt::UserRole + 0x300;
  static constexpr int kHeadingHeight = 40;
  using ui::CardListDelegate::CardListDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class AccountDialog : public ui::Dialog {
  Q_OBJECT
 public:
  AccountDialog(AccountDialogState* state, QWidget* parent = nullptr);
  [[nodiscard]] AccountDialogState* state() const { return state_; }
  [[nodiscard]] ui::TextField* nameField() const { return name_; }
  [[nodiscard]] ui::TextField* codeField() const { return code_; }
  [[nodiscard]] ui::DropDown* categoryField() const { return category_; }
  [[nodiscard]] ui::Button* saveButton() const { return save_; }
  [[nodiscard]] ui::Button* closeButton() const { return close_; }
  [[nodiscard]] bool showsSpinner() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showSaving(bool saving);

  AccountDialogState* state_;
  QStackedLayout* pages_;
  ui::TextField* name_;
  ui::TextField* code_;
  ui::DropDown* category_;
  ui::Button* close_;
  ui::Button* save_ = nullptr;
};

class ChartOfAccountsScreen : public ListPage {
  Q_OBJECT
 public:
  ChartOfAccountsScreen(ScreenContext& context, MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] ChartOfAccountsState* state() const { return state_; }
  [[nodiscard]] ui::CardListView* list() const { return list_; }
  [[nodiscard]] RecordListModel<ChartRow>* model() const { return model_; }
  // The title bar's buttons in their order; the floating button.
  [[nodiscard]] QList<ui::IconButton*> titleButtons() const { return titleButtons_; }
  // The reports button, after the journal's (Ctrl+R does the same).
  [[nodiscard]] ui::IconButton* reportsButton() const { return reports_; }
  [[nodiscard]] AccountDialog* dialog() const { return dialog_; }
  ui::PopupMenu* openMenu(int row, const QPoint& globalPos);

 private:
  void rebuild();
  void openDialog(AccountDialogState* state);

  ChartOfAccountsState* state_;
  RecordListModel<ChartRow>* model_;
  ui::CardListView* list_;
  QList<ui::IconButton*> titleButtons_;
  ui::IconButton* reports_ = nullptr;
  QPointer<AccountDialog> dialog_;
};

}  // namespace venquil
