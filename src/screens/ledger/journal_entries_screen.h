#pragma once
// The journal list: one folding card per entry, newest first. A folded
// card is one row of a tree; unfolding it shows its lines as the row's
// children, so a company's hundred thousand entries cost what the visible
// ones cost and unfolding one touches no other.
#include <QAbstractItemModel>
#include <QTreeView>
#include <QWidget>

#include <functional>

#include "screens/kit/record_views.h"
#include "screens/ledger/journal_entries_screen_state.h"
#include "ui/card_list.h"

namespace venquil::ui {
class FloatingButton;
class IconButton;
class PopupMenu;
}  // namespace venquil::ui

namespace venquil {

// Entries as rows and their lines as each row's children.
class JournalTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  // The debit and credit texts of a line row.
  enum Role : int { debitText = Qt::UserRole + 0x200, creditText };

  explicit JournalTreeModel(JournalEntriesState* state, QObject* parent = nullptr);
  [[nodiscard]] const JournalEntry* entryAt(const QModelIndex& index) const;
  // The state's list changed as a whole.
  void reset() {
    beginResetModel();
    endResetModel();
  }
  // Whether a card is unfolded is the view's to say; its arrow follows.
  void setUnfolded(std::function<bool(const QModelIndex&)> isUnfolded) { isUnfolded_ = std::move(isUnfolded); }
  // A card was folded or unfolded: its arrow turns.
  void foldChanged(const QModelIndex& card);

  [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  [[nodiscard]] bool unfolded(const QModelIndex& card) const;

  JournalEntriesState* state_;
  std::function<bool(const QModelIndex&)> isUnfolded_;
};

// Cards for the entries, rows of three columns for their lines.
class JournalCardDelegate : public ui::CardListDelegate {
  Q_OBJECT
 public:
  static constexpr int kLineHeight = 32;
  static constexpr int kAmountWidth = 100;
  using ui::CardListDelegate::CardListDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class JournalTreeView : public QTreeView {
  Q_OBJECT
 public:
  explicit JournalTreeView(QWidget* parent = nullptr);
  [[nodiscard]] JournalCardDelegate* cardDelegate() const { return delegate_; }
  void setRoomBelow(int pixels) { setViewportMargins(0, 0, 0, pixels); }

 Q_SIGNALS:
  void menuRequested(const QModelIndex& index, const QPoint& globalPos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void toggle(const QModelIndex& index);
  JournalCardDelegate* delegate_;
};

class JournalEntriesScreen : public ListPage {
  Q_OBJECT
 public:
  JournalEntriesScreen(ScreenContext& context, MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] JournalEntriesState* state() const { return state_; }
  [[nodiscard]] JournalTreeView* list() const { return list_; }
  [[nodiscard]] JournalTreeModel* model() const { return model_; }
  [[nodiscard]] bool showsEmptyText() const { return showsEmpty(); }
  // The title bar's reports button (Ctrl+R does the same).
  [[nodiscard]] ui::IconButton* reportsButton() const { return reports_; }
  // Opens the card's menu as a tap on its button does.
  ui::PopupMenu* openMenu(int row, const QPoint& globalPos);

 private:
  void showEntries();

  JournalEntriesState* state_;
  JournalTreeModel* model_;
  JournalTreeView* list_;
  ui::IconButton* reports_ = nullptr;
};

}  // namespace venquil
