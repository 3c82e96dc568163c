/*
 * Builds the widgets that list and editor pages share and routes their keys. A list page stacks
 * its rows, empty message, loading line and no-match panel, and showRows picks one from the row
 * count, the loading flag and the filter text. Typing in the filter calls the page's own function
 * first and then showRows again. The record list adds a row menu whose choices, like Enter and
 * Delete on a row, end in act. An editor page collects its fields as they are made, and finish
 * then adds the save button, the Tab order and the Enter handling.
 */
#include "screens/kit/record_views.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedLayout>

#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

// These are positions in pages_, so they must match the order of the addWidget calls: setRows adds
// the first three and addFilter the fourth. A page without a filter has no index 3.
constexpr int kListPage = 0;
constexpr int kEmptyPage = 1;
constexpr int kLoadingPage = 2;
constexpr int kNoMatchesPage = 3;

QWidget* loadingState() {
  auto* line = new ui::Label(QStringLiteral("Loading records…"), ui::text::mutedLine);
  line->setAlignment(Qt::AlignCenter);
  return line;
}

// Leaves room under the last card, so the floating button never covers its menu.
class PaddedCardList : public ui::CardListView {
 public:
  using QAbstractScrollArea::setViewportMargins;
};

}  // namespace

// The widget has no parent until the caller puts it into a layout, and its text stays empty until
// setNoMatchesText.
NoMatchesPanel makeNoMatchesPanel() {
  NoMatchesPanel panel;
  panel.widget = new QWidget;
  auto* layout = new QVBoxLayout(panel.widget);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  layout->addStretch(1);
  auto* mark = new ui::IconLabel(ui::Icon::search, 80, &ui::ColorScheme::onSurfaceVariant);
  mark->setOpacity(0.5);
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  panel.text = new ui::Label(QString(), ui::text::emptyMessage);
  panel.text->setAlignment(Qt::AlignHCenter);
  panel.text->setWordWrap(true);
  layout->addWidget(panel.text);
  panel.clear = new ui::Button(QStringLiteral("Clear filter"), ui::ButtonKind::text);
  layout->addWidget(panel.clear, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return panel;
}

void setNoMatchesText(const NoMatchesPanel& panel, const QString& typed) {
  panel.text->setText(QStringLiteral("No matches for \u201c") + typed + QStringLiteral("\u201d"));
}

// True tells the calling event filter to swallow the key. Esc in an empty field gives false, so it
// travels on and can serve the page or window around it; Down and Enter do the same while there
// are no rows.
bool filterFieldKey(const QKeyEvent& event, ui::TextField& field, QAbstractScrollArea* rows, int rowCount) {
  if (event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier && !field.text().isEmpty()) {
    field.setText(QString());
    return true;
  }
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  if ((event.key() == Qt::Key_Down || enter) && event.modifiers() == Qt::NoModifier && rows != nullptr &&
      rowCount > 0) {
    // Rows that are not an item view only get the focus. In a view, a current row left from an
    // earlier visit is kept, and only without one is the first row marked.
    if (auto* view = qobject_cast<QAbstractItemView*>(rows); view != nullptr && view->model() != nullptr) {
      if (!view->currentIndex().isValid()) view->setCurrentIndex(view->model()->index(0, 0));
    }
    rows->setFocus(Qt::TabFocusReason);
    return true;
  }
  return false;
}

void addFindShortcut(QWidget* page, ui::TextField* field) {
  // A page pushed over `page` hides it, and a hidden page's keys do not fire.
  auto* find = new QShortcut(QKeySequence::Find, page);
  // The field is the context object, so the connection ends with the field even if the page lives
  // on.
  QObject::connect(find, &QShortcut::activated, field, [field] {
    field->editor()->setFocus(Qt::ShortcutFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(field->editor())) line->selectAll();
  });
}

// ---- the list page ----

ListPage::ListPage(ui::TitleBar* bar, QWidget* parent) : QWidget(parent), scaffold_(pageScaffold(this)), bar_(bar) {
  scaffold_->setTitleBar(bar_);
}

QWidget* ListPage::emptyMessage(ui::Icon icon, ui::ColorRole color, const QString& text) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  layout->addStretch(1);
  auto* mark = new ui::IconLabel(icon, 80, color);
  mark->setOpacity(0.5);
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  auto* message = new ui::Label(text, ui::text::emptyMessage);
  message->setAlignment(Qt::AlignHCenter);
  message->setWordWrap(true);
  layout->addWidget(message);
  layout->addStretch(1);
  return box;
}

// Must run before addBar and addFilter, which return at once while column_ is null. Until the
// stack exists, showRows only stores its arguments.
void ListPage::setRows(QAbstractScrollArea* rows, QWidget* empty) {
  rows_ = rows;
  auto* body = new QWidget;
  column_ = new QVBoxLayout(body);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto* stack = new QWidget;
  pages_ = new QStackedLayout(stack);
  pages_->addWidget(rows);
  // A page that says nothing for no rows keeps showing the (empty) list.
  pages_->addWidget(empty != nullptr ? empty : new QWidget);
  pages_->addWidget(loadingState());
  column_->addWidget(stack, 1);
  scaffold_->setBody(body);
}

void ListPage::addBar(QWidget* bar) {
  if (column_ == nullptr) return;
  // The stack is the last item of the column, so count - 1 is the place just above it. With the
  // filter bar and the stack the count is 2 and the new bar goes to 1, between them; later bars
  // land below earlier ones.
  column_->insertWidget(column_->count() - 1, bar);
}

void ListPage::addFilter(std::function<void(const QString& typed)> filter) {
  // A second call is ignored, and the first filter function stays in force.
  if (column_ == nullptr || filter_ != nullptr) return;
  applyFilter_ = std::move(filter);
  filter_ = new ui::TextField;
  filter_->setHint(QStringLiteral("Filter"));
  filter_->setLeadingIcon(ui::Icon::search);
  auto* bar = new QWidget;
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(16, 8, 16, 4);
  barLayout->addWidget(filter_);
  // Index 0 keeps the field on top even when addBar was called before.
  column_->insertWidget(0, bar);

  noMatches_ = makeNoMatchesPanel();
  connect(noMatches_.clear, &QAbstractButton::clicked, this, [this] {
    clearFilter();
    // Clearing may hide the panel together with the button just clicked, so the focus is sent to
    // the field by hand.
    filter_->editor()->setFocus(Qt::OtherFocusReason);
  });
  pages_->addWidget(noMatches_.widget);

  connect(filter_, &ui::TextField::textChanged, this, [this](const QString& typed) {
    // The filter runs first because it may change the rows and, through the page's showRows, also
    // rowCount_. The page is then picked again even if the count stayed the same: going from "ab"
    // to "abc" with 0 rows both times still has to change the message.
    applyFilter_(typed);
    showRows(rowCount_, loading_);
  });
  // The inner editor is watched, not the field around it, because the editor is what receives the
  // key presses.
  filter_->editor()->installEventFilter(this);
  addFindShortcut(this, filter_);
}

QString ListPage::filterText() const { return filter_ != nullptr ? filter_->text() : QString(); }

void ListPage::clearFilter() {
  if (filter_ != nullptr) filter_->setText(QString());
}

bool ListPage::showsNoMatches() const { return pages_ != nullptr && pages_->currentIndex() == kNoMatchesPage; }

bool ListPage::eventFilter(QObject* watched, QEvent* event) {
  if (filter_ != nullptr && watched == filter_->editor() && event->type() == QEvent::KeyPress &&
      filterFieldKey(*static_cast<QKeyEvent*>(event), *filter_, rows_, rowCount_)) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ListPage::setAddButton(ui::FloatingButton* button) {
  add_ = button;
  scaffold_->setFloatingButton(button);
}

bool ListPage::showsEmpty() const { return pages_ != nullptr && pages_->currentIndex() == kEmptyPage; }

bool ListPage::showsLoading() const { return pages_ != nullptr && pages_->currentIndex() == kLoadingPage; }

// Rows win over loading, loading over no matches, and no matches over the empty message. With 0
// rows, loading done and " ab " typed, the panel names "ab"; with only spaces typed, the empty
// message shows.
void ListPage::showRows(int rowCount, bool loading) {
  // Both values are kept, even before setRows, so that a change of the filter text can pick the
  // page again.
  rowCount_ = rowCount;
  loading_ = loading;
  if (pages_ == nullptr) return;
  if (rowCount > 0) {
    pages_->setCurrentIndex(kListPage);
  } else if (loading) {
    pages_->setCurrentIndex(kLoadingPage);
  } else if (noMatches_.text != nullptr && !filterText().trimmed().isEmpty()) {
    setNoMatchesText(noMatches_, filterText().trimmed());
    pages_->setCurrentIndex(kNoMatchesPage);
  } else {
    pages_->setCurrentIndex(kEmptyPage);
  }
}

// ---- the record list page ----

RecordListPage::RecordListPage(const Look& look, bool canAdd, QWidget* parent)
    : ListPage(new ui::TitleBar(look.title), parent), menu_(new ui::PopupMenu(this)) {
  titleBar()->setStyle(ui::TitleBarStyle::flat);
  auto* list = new PaddedCardList;
  list_ = list;
  setRows(list_, emptyMessage(look.emptyIcon, look.emptyColor, look.emptyText));
  connect(list_, &ui::CardListView::menuRequested, this, &RecordListPage::showMenu);

  if (canAdd) {
    auto* add = new ui::FloatingButton(look.addIcon, look.addLabel);
    // add is virtual and runs only on a click, when the subclass is complete.
    connect(add, &QAbstractButton::clicked, this, [this] { this->add(); });
    setAddButton(add);
    // This goes through the local pointer because setViewportMargins is protected in
    // QAbstractScrollArea and only PaddedCardList makes it public.
    list->setViewportMargins(0, 0, 0, 72);
  }
  // The keys of a row: Enter opens it, Delete deletes it where the member
  // may (asking first); the menu key and Shift+F10 are the list's own.
  list_->installEventFilter(this);
  // Ctrl+N makes a new record while the page shows.
  auto* make = new QShortcut(QKeySequence::New, this);
  connect(make, &QShortcut::activated, this, [this] {
    // The button stands for the right to add: without one the shortcut does nothing.
    if (addButton() != nullptr) this->add();
  });
  connect(menu_, &ui::PopupMenu::triggered, this, [this](const QString& value) {
    // The row is taken and reset before act runs, so one opening of the menu serves one choice.
    // Rows may have gone while the menu was open, hence the check against the present count: row 4
    // is dropped when only 4 rows are left.
    const int row = menuRow_;
    menuRow_ = -1;
    if (list_->model() == nullptr || row < 0 || row >= list_->model()->rowCount()) return;
    // The value is the action's number as text, written by fillRowMenu. A page that overrides
    // fillRowMenu has to write its values the same way.
    act(static_cast<RowAction>(value.toInt()), row);
  });
}

void RecordListPage::setListModel(QAbstractItemModel* model) {
  list_->setModel(model);
  // This passes loading as false, so a page whose records are still arriving has to call
  // showRows(true) after it.
  showRows();
}

void RecordListPage::addFilter(std::function<void(const QString& typed)> filter) {
  // The caller's filter narrows the rows first, then the same text is marked in those that remain.
  // The repaint is asked for by hand because a row that stays may need new marks although its data
  // did not change.
  ListPage::addFilter([this, filter = std::move(filter)](const QString& typed) {
    filter(typed);
    list_->cardDelegate()->setHighlight(search::Query(typed));
    list_->viewport()->update();
  });
}

void RecordListPage::showRows(bool loading) {
  const QAbstractItemModel* model = list_->model();
  ListPage::showRows(model != nullptr ? model->rowCount() : 0, loading);
  // Rows are described when painted: what they read may have changed.
  list_->viewport()->update();
}

void RecordListPage::openRowMenu(int row) {
  if (list_->model() == nullptr) return;
  const QModelIndex index = list_->model()->index(row, 0);
  if (!index.isValid()) return;
  // Scrolling comes first because showMenu places the menu by the row's visible rectangle.
  list_->scrollTo(index);
  showMenu(index, QPoint());
}

void RecordListPage::openRow(int row) {
  if (list_->model() == nullptr || row < 0 || row >= list_->model()->rowCount()) return;
  const QList<RowAction> offered = rowActions();
  if (offered.contains(RowAction::edit)) {
    act(RowAction::edit, row);
  } else if (offered.contains(RowAction::view)) {
    act(RowAction::view, row);
  }
}

bool RecordListPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = list_->currentIndex();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (current.isValid() && key->modifiers() == Qt::NoModifier && enter) {
      openRow(current.row());
      return true;
    }
    if (current.isValid() && key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
      // Delete on a current row is swallowed even when removing is not offered, so it never
      // reaches the list.
      if (rowActions().contains(RowAction::remove)) act(RowAction::remove, current.row());
      return true;
    }
  }
  // The filter field's editor is watched by this same object, so its keys have to be passed on to
  // ListPage here or they would stop working.
  return ListPage::eventFilter(watched, event);
}

void RecordListPage::showMenu(const QModelIndex& index, const QPoint&) {
  if (!index.isValid()) return;
  // Remembered for the triggered handler, which learns only the chosen value and not the row.
  menuRow_ = index.row();
  list_->setCurrentIndex(index);
  // Refilled at each opening, so the entries follow what rowActions returns at that moment.
  menu_->clear();
  fillRowMenu(*menu_);
  // The menu key on a row that offers nothing opens nothing.
  if (menu_->entries().isEmpty()) {
    menuRow_ = -1;
    return;
  }
  // Under the row's menu button, right edges aligned: the button sits at
  // the page's right edge, and a menu opening rightwards would leave it.
  const QRect button = list_->cardDelegate()->menuRect(list_->visualRect(index));
  // QRect::right() is left + width - 1, hence the + 1. A button at 300 that is 40 wide has right()
  // 339; a menu 160 wide then starts at 340 - 160 = 180 and ends level with the button.
  const QPoint corner(button.right() + 1 - menu_->sizeHint().width(), button.bottom());
  menu_->popup(list_->viewport()->mapToGlobal(corner));
}

void RecordListPage::fillRowMenu(ui::PopupMenu& menu) const {
  // Delete stands in the error colour in every row menu, as it does on the
  // invoices page and in the ledger.
  for (RowAction action : rowActions())
    menu.addItem(rowActionLabel(action), QString::number(static_cast<int>(action)), ui::Icon::none,
                 action == RowAction::remove);
}

// ---- the editor page ----

RecordEditorPage::RecordEditorPage(RecordEditorState* state, const QString& title, const QString& saveLabel,
                                   QWidget* parent)
    : QWidget(parent), state_(state) {
  state->setParent(this);
  auto* scaffold = pageScaffold(this);
  bar_ = backTitleBar(title);
  connect(bar_, &ui::TitleBar::backClicked, state, &RecordEditorState::leave);
  scaffold->setTitleBar(bar_);
  auto* body = new ui::ScrollColumn(600, 16);
  column_ = body->column();
  column_->setSpacing(16);
  scaffold->setBody(body);
  // An empty label means view mode without saving: save_ stays null, which the other methods test
  // for. The button is placed only in finish.
  if (!saveLabel.isEmpty()) save_ = new ui::Button(saveLabel);

  // The page takes the focus when none of its fields has it, so Esc still reaches it.
  setFocusPolicy(Qt::ClickFocus);
  connect(state, &RecordEditorState::errorsChanged, this, &RecordEditorPage::showErrors);
  connect(state, &RecordEditorState::busyChanged, this, &RecordEditorPage::showSaving);
}

// Makes and registers the field but does not place it; the caller hands it to addRow or addPair.
// The order of these calls becomes the order of Tab and Enter, so it should match the order on
// screen.
ui::TextField* RecordEditorPage::field(const QString& label, ui::TextController* text) {
  auto* field = new ui::TextField(label);
  field->bind(text);
  field->setReadOnly(state_->isReadOnly());
  fields_.append(field);
  return field;
}

void RecordEditorPage::addRow(QWidget* widget) { column_->addWidget(widget); }

void RecordEditorPage::addPair(QWidget* left, QWidget* right) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->setAlignment(Qt::AlignTop);
  // Equal stretch gives both halves the same share of the width, and the top alignment keeps them
  // level when their heights differ.
  layout->addWidget(left, 1, Qt::AlignTop);
  layout->addWidget(right, 1, Qt::AlignTop);
  column_->addWidget(row);
}

// A field made after this call would be left out of the Tab order and the Enter handling, and a
// second call would connect the save button twice.
void RecordEditorPage::finish() {
  if (save_ != nullptr) {
    column_->addSpacing(8);
    save_->setFullWidth(true);
    save_->setFixedHeight(48);
    ui::Notices::keepClear(save_);
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    column_->addWidget(save_);
  }
  // Takes up the spare height, so the fields stay together at the top of a tall page.
  column_->addStretch(1);
  // The fields were made before the rows that hold them: the order of Tab
  // is set here, in reading order.
  QWidget* previous = nullptr;
  for (ui::TextField* field : fields_) {
    // Qt links only widgets of the same window, so each field must already sit in a row.
    if (previous != nullptr) QWidget::setTabOrder(previous, field->editor());
    previous = field->editor();
  }
  if (save_ != nullptr && previous != nullptr) QWidget::setTabOrder(previous, save_);
  // The first field starts with the focus, read-only or not, so the keys
  // (Esc among them) work at once.
  if (!fields_.isEmpty()) fields_.first()->editor()->setFocus();
  // In view mode submitted stays unconnected, so Enter neither moves on nor saves.
  if (state_->isReadOnly()) return;
  // Enter in a one-line field goes to the next field; in the last field it saves.
  for (qsizetype i = 0; i < fields_.size(); ++i) {
    // With three fields, i = 0 gives fields_[1] and i = 2 gives null, which makes the last field
    // save.
    ui::TextField* next = i + 1 < fields_.size() ? fields_[i + 1] : nullptr;
    connect(fields_[i], &ui::TextField::submitted, this, [this, next] {
      if (next != nullptr) {
        next->editor()->setFocus(Qt::TabFocusReason);
      } else {
        save();
      }
    });
  }
}

void RecordEditorPage::keyPressEvent(QKeyEvent* event) {
  // What the fields leave alone comes up here: Esc leaves, Ctrl+Enter saves
  // from anywhere (the multi-line fields included).
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Esc is swallowed even when the state is already gone.
    if (state_) state_->launch(&RecordEditorState::_leaveAsking);
    return;
  }
  // Control only has to be among the modifiers, so Ctrl+Shift+Enter saves too. Without a save
  // button the key goes on to QWidget.
  if (enter && (event->modifiers() & Qt::ControlModifier) && save_ != nullptr) {
    save();
    return;
  }
  QWidget::keyPressEvent(event);
}

void RecordEditorPage::showErrors() {
  if (!state_) return;
  // Every field is set again at each change, not only the faulty ones, so a message whose cause is
  // gone is replaced as well.
  for (ui::TextField* field : fields_)
    field->setErrorText(state_->errorOf(field->controller()));
}

void RecordEditorPage::showSaving(bool saving) {
  if (save_ == nullptr) return;
  save_->setBusy(saving);
  // A disabled button takes no second click while a save runs; it is enabled again when the busy
  // flag falls, whether or not the save succeeded.
  save_->setEnabled(!saving);
}

}  // namespace venquil
