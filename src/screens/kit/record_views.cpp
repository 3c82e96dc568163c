#include "screens/kit/record_views.h"

#include <QHBoxLayout>
#include <QKeyEvent>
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

constexpr int kListPage = 0;
constexpr int kEmptyPage = 1;
constexpr int kLoadingPage = 2;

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

void ListPage::setRows(QAbstractScrollArea* rows, QWidget* empty) {
  if (empty == nullptr) {
    scaffold_->setBody(rows);
    return;
  }
  auto* body = new QWidget;
  pages_ = new QStackedLayout(body);
  pages_->addWidget(rows);
  pages_->addWidget(empty);
  pages_->addWidget(loadingState());
  scaffold_->setBody(body);
}

void ListPage::setAddButton(ui::FloatingButton* button) {
  add_ = button;
  scaffold_->setFloatingButton(button);
}

bool ListPage::showsEmpty() const { return pages_ != nullptr && pages_->currentIndex() == kEmptyPage; }

bool ListPage::showsLoading() const { return pages_ != nullptr && pages_->currentIndex() == kLoadingPage; }

void ListPage::showRows(int rowCount, bool loading) {
  if (pages_ == nullptr) return;
  if (rowCount > 0) {
    pages_->setCurrentIndex(kListPage);
  } else {
    pages_->setCurrentIndex(loading ? kLoadingPage : kEmptyPage);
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
    connect(add, &QAbstractButton::clicked, this, [this] { this->add(); });
    setAddButton(add);
    list->setViewportMargins(0, 0, 0, 72);
  }
  connect(menu_, &ui::PopupMenu::triggered, this, [this](const QString& value) {
    const int row = menuRow_;
    menuRow_ = -1;
    if (list_->model() == nullptr || row < 0 || row >= list_->model()->rowCount()) return;
    act(static_cast<RowAction>(value.toInt()), row);
  });
}

void RecordListPage::setListModel(QAbstractItemModel* model) {
  list_->setModel(model);
  showRows();
}

void RecordListPage::showRows(bool loading) {
  const QAbstractItemModel* model = list_->model();
  ListPage::showRows(model != nullptr ? model->rowCount() : 0, loading);
}

void RecordListPage::openRowMenu(int row) {
  if (list_->model() == nullptr) return;
  const QModelIndex index = list_->model()->index(row, 0);
  if (!index.isValid()) return;
  list_->scrollTo(index);
  showMenu(index, QPoint());
}

void RecordListPage::showMenu(const QModelIndex& index, const QPoint&) {
  if (!index.isValid()) return;
  menuRow_ = index.row();
  list_->setCurrentIndex(index);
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
  if (!saveLabel.isEmpty()) save_ = new ui::Button(saveLabel);

  // The page takes the focus when none of its fields has it, so Esc still reaches it.
  setFocusPolicy(Qt::ClickFocus);
  connect(state, &RecordEditorState::errorsChanged, this, &RecordEditorPage::showErrors);
  connect(state, &RecordEditorState::busyChanged, this, &RecordEditorPage::showSaving);
}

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
  layout->addWidget(left, 1, Qt::AlignTop);
  layout->addWidget(right, 1, Qt::AlignTop);
  column_->addWidget(row);
}

void RecordEditorPage::finish() {
  if (save_ != nullptr) {
    column_->addSpacing(8);
    save_->setFullWidth(true);
    save_->setFixedHeight(48);
    ui::Notices::keepClear(save_);
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    column_->addWidget(save_);
  }
  column_->addStretch(1);
  // The fields were made before the rows that hold them: the order of Tab
  // is set here, in reading order.
  QWidget* previous = nullptr;
  for (ui::TextField* field : fields_) {
    if (previous != nullptr) QWidget::setTabOrder(previous, field->editor());
    previous = field->editor();
  }
  if (save_ != nullptr && previous != nullptr) QWidget::setTabOrder(previous, save_);
  // The first field starts with the focus, read-only or not, so the keys
  // (Esc among them) work at once.
  if (!fields_.isEmpty()) fields_.first()->editor()->setFocus();
  if (state_->isReadOnly()) return;
  // Enter in a one-line field goes to the next field; in the last field it saves.
  for (qsizetype i = 0; i < fields_.size(); ++i) {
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
    if (state_) state_->leave();
    return;
  }
  if (enter && (event->modifiers() & Qt::ControlModifier) && save_ != nullptr) {
    save();
    return;
  }
  QWidget::keyPressEvent(event);
}

void RecordEditorPage::showErrors() {
  if (!state_) return;
  for (ui::TextField* field : fields_)
    field->setErrorText(state_->errorOf(field->controller()));
}

void RecordEditorPage::showSaving(bool saving) {
  if (save_ == nullptr) return;
  save_->setBusy(saving);
  save_->setEnabled(!saving);
}

}  // namespace venquil
