/*
 * Declares the page widget over a JournalEntryEditorState: the state holds the entry, the page
 * holds the widgets. The public accessors hand out the live widgets, and the private show...
 * methods copy the state into them when it signals a change. The row methods take positions that
 * match the state's lines, so rows_ must follow each line added or removed.
 */
#pragma once
// The page on which a journal entry is written, changed or looked at.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/journal_entry.h"
#include "screens/ledger/journal_entry_editor_state.h"

class QStackedLayout;
class QVBoxLayout;

namespace venquil::ui {
class Button;
class DropDown;
class FloatingButton;
class IconButton;
class Label;
class TextField;
class ListRow;
}  // namespace venquil::ui

namespace venquil {

class AddJournalEntryScreen : public QWidget {
  Q_OBJECT
 public:
  AddJournalEntryScreen(ScreenContext& context, MockDbService& store, std::optional<JournalEntry> entry, bool readOnly,
                        QWidget* parent = nullptr);

  [[nodiscard]] JournalEntryEditorState* state() const { return state_; }
  [[nodiscard]] ui::Button* postButton() const { return post_; }
  [[nodiscard]] ui::FloatingButton* addLineButton() const { return addLine_; }
  // `row` must be below the number of rows; at() does not accept anything else.
  [[nodiscard]] ui::DropDown* accountField(int row) const { return rows_.at(row).account; }
  [[nodiscard]] ui::TextField* debitField(int row) const { return rows_.at(row).debit; }
  [[nodiscard]] ui::TextField* creditField(int row) const { return rows_.at(row).credit; }
  [[nodiscard]] ui::TextField* descriptionField() const { return description_; }
  [[nodiscard]] ui::ListRow* dateRow() const { return date_; }
  // The texts of the status column, top to bottom, as shown.
  [[nodiscard]] QStringList statusTexts() const;

 protected:
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The widgets of one line. `widget` is the parent of the others, so deleting it takes the whole
  // row; `remove` is null on a read-only page.
  struct Row {
    QWidget* widget;
    ui::DropDown* account;
    ui::TextField* debit;
    ui::TextField* credit;
    ui::IconButton* remove;
  };
  QWidget* makeHeader();
  QWidget* makeSummary();
  void insertRow(int row);
  void removeRow(int row);
  void showAccount(int row);
  void showAccounts();
  void showAmountErrors(int row);
  void goToAmount(const ui::TextController* text);
  void showTotals();
  void showSaving(bool saving);
  void pickDate();
  void showDate();
  // Tab walks the header, then the lines in their order, then the buttons.
  [[nodiscard]] QList<QWidget*> tabChain() const;

  // A child of this page, made in the constructor and never replaced.
  JournalEntryEditorState* state_;
  QStackedLayout* header_ = nullptr;
  ui::TextField* description_ = nullptr;
  ui::ListRow* date_ = nullptr;
  QVBoxLayout* lines_ = nullptr;
  // In the order of the state's lines, which is also their order in lines_.
  QList<Row> rows_;
  ui::Label* debits_ = nullptr;
  ui::Label* credits_ = nullptr;
  QWidget* balanced_ = nullptr;
  ui::Label* outOfBalance_ = nullptr;
  ui::Label* accountMissing_ = nullptr;
  ui::Label* zero_ = nullptr;
  // This and addLine_ stay null on a read-only page.
  ui::Button* post_ = nullptr;
  ui::FloatingButton* addLine_ = nullptr;
};

}  // namespace venquil
