#pragma once
// The frames every list and editor page stands on: a list page (title bar,
// the rows or the empty message or a quiet loading line, the floating add
// button), the record list page over it (cards with a row menu: clients,
// products, invoices), and an editor page (back arrow, a column of fields,
// the full-width save button with its spinner, and the keyboard walk
// through the fields).
#include <QPointer>
#include <QWidget>
#include <functional>

#include "screens/kit/record_editor_state.h"
#include "ui/icons.h"
#include "ui/text_styles.h"

class QAbstractItemModel;
class QAbstractScrollArea;
class QKeyEvent;
class QStackedLayout;
class QVBoxLayout;

namespace venquil::ui {
class Button;
class CardListView;
class Label;
class FloatingButton;
class PopupMenu;
class Scaffold;
class TextField;
class TitleBar;
}  // namespace venquil::ui

namespace venquil {

// What a list shows where its filter leaves no row: the search mark, "No
// matches for …" and a button that empties the filter. Set the text with
// setNoMatchesText.
struct NoMatchesPanel {
  QWidget* widget = nullptr;
  ui::Label* text = nullptr;
  ui::Button* clear = nullptr;
};
[[nodiscard]] NoMatchesPanel makeNoMatchesPanel();
void setNoMatchesText(const NoMatchesPanel& panel, const QString& typed);

// A list's filter field and its rows share these keys: Esc in the field
// empties it; Down or Enter goes on to the rows (the first one marked if
// none is) where there are any. Whether `event` was one of them.
bool filterFieldKey(const QKeyEvent& event, ui::TextField& field, QAbstractScrollArea* rows, int rowCount);
// Ctrl+F (anywhere in the window while `page` shows) puts the focus in the
// field, its text selected.
void addFindShortcut(QWidget* page, ui::TextField* field);

class ListPage : public QWidget {
  Q_OBJECT
 public:
  [[nodiscard]] ui::TitleBar* titleBar() const { return bar_; }
  // The filter field over the rows; null on a page without one.
  [[nodiscard]] ui::TextField* filterField() const { return filter_; }
  [[nodiscard]] QString filterText() const;
  // Empties the filter field, so every row shows again.
  void clearFilter();
  // Whether "No matches for …" shows instead of the rows.
  [[nodiscard]] bool showsNoMatches() const;
  // Null for a member who may not add, and on pages without one.
  [[nodiscard]] ui::FloatingButton* addButton() const { return add_; }
  // Whether the empty message shows instead of the rows.
  [[nodiscard]] bool showsEmpty() const;
  // Whether the quiet loading line shows instead of the empty message.
  [[nodiscard]] bool showsLoading() const;

 protected:
  // The page's scaffold with `bar` on top; the body comes with setRows.
  ListPage(ui::TitleBar* bar, QWidget* parent);

  // The rows fill the page; `empty` (when given) stands in for them while
  // there are none, a quiet "Loading records…" while they are on their way.
  // A list under a floating button leaves room below its last row itself.
  void setRows(QAbstractScrollArea* rows, QWidget* empty = nullptr);
  void setAddButton(ui::FloatingButton* button);
  // A row of the page's own controls over the rows (and under the filter
  // field), after setRows.
  void addBar(QWidget* bar);
  // A filter field over the rows, after setRows: each change of its text
  // goes to `filter`. Ctrl+F puts the focus in it, Esc in it empties it,
  // Down goes on to the rows. While the filter leaves no row, "No matches
  // for …" shows with a button that empties it.
  void addFilter(std::function<void(const QString& typed)> filter);
  // The rows, or with none the empty message (with a filter typed, "No
  // matches for …"), or while the company's records are still on their
  // way the loading line.
  void showRows(int rowCount, bool loading = false);

  // Icon and text in the middle of the page, where a list has no rows.
  static QWidget* emptyMessage(ui::Icon icon, ui::ColorRole color, const QString& text);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ui::Scaffold* scaffold_;
  ui::TitleBar* bar_;
  QAbstractScrollArea* rows_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QStackedLayout* pages_ = nullptr;
  ui::FloatingButton* add_ = nullptr;
  ui::TextField* filter_ = nullptr;
  std::function<void(const QString&)> applyFilter_;
  NoMatchesPanel noMatches_;
  int rowCount_ = 0;
  bool loading_ = false;
};

class RecordListPage : public ListPage {
  Q_OBJECT
 public:
  [[nodiscard]] ui::CardListView* list() const { return list_; }
  [[nodiscard]] ui::PopupMenu* rowMenu() const { return menu_; }
  // Opens the row menu of `row` under its menu button, as a click would.
  void openRowMenu(int row);
  // What Enter on a row does: edits it where the member may, else shows it.
  void openRow(int row);

 protected:
  struct Look {
    QString title;
    ui::Icon emptyIcon;
    ui::ColorRole emptyColor;
    QString emptyText;
    ui::Icon addIcon;
    QString addLabel;
  };
  // The subclass gives the list its model (setListModel) and calls
  // showRows() whenever rows come or go.
  RecordListPage(const Look& look, bool canAdd, QWidget* parent);

  // The model belongs to the caller (a state binds it to the workspace).
  void setListModel(QAbstractItemModel* model);
  // The page's filter (ListPage::addFilter), with the typed words marked
  // in the rows it leaves.
  void addFilter(std::function<void(const QString& typed)> filter);
  // As ListPage's, counting the list's rows.
  void showRows(bool loading = false);
  // The row menu: the actions offered for `row`, and what a choice does.
  virtual QList<RowAction> rowActions() const = 0;
  // The entries of the row menu, each valued by its RowAction's number;
  // one plain entry per action unless a page words them otherwise.
  virtual void fillRowMenu(ui::PopupMenu& menu) const;
  virtual void act(RowAction action, int row) = 0;
  virtual void add() = 0;

 private:
  void showMenu(const QModelIndex& index, const QPoint& globalPos);
  bool eventFilter(QObject* watched, QEvent* event) override;

  ui::CardListView* list_;
  ui::PopupMenu* menu_;
  int menuRow_ = -1;
};

class RecordEditorPage : public QWidget {
  Q_OBJECT
 public:
  [[nodiscard]] ui::TitleBar* titleBar() const { return bar_; }
  // Null in view mode.
  [[nodiscard]] ui::Button* saveButton() const { return save_; }
  // The text fields in reading order.
  [[nodiscard]] const QList<ui::TextField*>& fields() const { return fields_; }

 protected:
  // The state belongs to this page.
  RecordEditorPage(RecordEditorState* state, const QString& title, const QString& saveLabel, QWidget* parent);

  // A field bound to `text`, read-only in view mode, with its "Required".
  ui::TextField* field(const QString& label, ui::TextController* text);
  // Adds a widget, or two side by side 16 px apart, to the column.
  void addRow(QWidget* widget);
  void addPair(QWidget* left, QWidget* right);
  // Adds the save button under the fields and wires the keyboard; called
  // once all fields are in.
  void finish();
  virtual void save() = 0;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showErrors();
  void showSaving(bool saving);

  QPointer<RecordEditorState> state_;
  ui::TitleBar* bar_;
  QVBoxLayout* column_;
  QList<ui::TextField*> fields_;
  ui::Button* save_ = nullptr;
};

}  // namespace venquil
