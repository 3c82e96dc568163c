/*
 * Draws the chart of accounts and its account dialog, and passes what the user does on to the
 * state objects. The screen reads the state's rows into a list model whenever the state signals a
 * change, and the delegate paints each row as a heading band or an account card. Buttons,
 * shortcuts and menu items call the state. When the state opens a dialog it emits dialogOpened,
 * and the screen builds the AccountDialog widget around the state object it receives.
 */
#include "screens/ledger/chart_of_accounts_screen.h"

#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "screens/dialog_binding.h"
#include "ui/buttons.h"
#include "ui/menus.h"
#include "ui/navigator.h"
#include "ui/scaffold.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

// Positions in AccountDialog's stacked layout. They must match the order of its addWidget() calls:
// the fields go in first, the spinner second.
constexpr int kFieldsPage = 0;
constexpr int kSavingPage = 1;

// The list stops short of the floating button, so it never covers the last row's menu.
class ChartList : public ui::CardListView {
 public:
  explicit ChartList(bool roomForButton) {
    if (roomForButton) setViewportMargins(0, 0, 0, 72);
  }
};

// Answers one role of one row for the list model. The trailing roles come first because headings
// and accounts share them. An account has no case for kHeadingRole, so it gives an invalid
// QVariant there, which toBool() reads as false; the delegate tells the two sorts of row apart by
// that.
QVariant chartRow(const ChartRow& row, int role) {
  if (role == ui::card_role::trailingText) return row.balance ? reports::moneyText(*row.balance) : QVariant();
  if (role == ui::card_role::trailingTone) {
    // Only an amount below zero gets the danger tone: -1 cent does, while 0 and a balance not yet
    // worked out stay normal.
    return static_cast<int>(row.balance && row.balance->cents < 0 ? ui::RowTone::danger : ui::RowTone::normal);
  }
  if (!row.account) {
    if (role == ChartRowDelegate::kHeadingRole) return true;
    if (role == ui::card_role::title) return ChartOfAccountsState::typeText(row.type);
    return {};
  }
  const Account& account = *row.account;
  switch (role) {
    case ui::card_role::title:
      return account.name();
    case ui::card_role::subtitle:
      return QStringLiteral("Code: ") + account.code();
    case ui::card_role::avatarText:
      // A space keeps the circle when the code is empty (imported data).
      return account.code().isEmpty() ? QStringLiteral(" ") : account.code().left(1);
    case ui::card_role::avatarColor:
      return accountTypeColor(account.type());
    case ui::card_role::hasMenu:
      return true;
    default:
      return {};
  }
}

}  // namespace

QColor accountTypeColor(AccountType type) {
  // The primary shades of the standard palette's colours of those names.
  switch (type) {
    case AccountType::asset:
      return QColor(0x4C, 0xAF, 0x50);
    case AccountType::liability:
      return QColor(0xF4, 0x43, 0x36);
    case AccountType::equity:
      return QColor(0x21, 0x96, 0xF3);
    case AccountType::revenue:
      return QColor(0xFF, 0xC1, 0x07);
    case AccountType::expense:
      // Expense leaves the switch for the last return, which also gives a colour to a value
      // outside the enum. With no default case, compilers can warn when a new type is not handled.
      break;
  }
  return QColor(0xFF, 0x98, 0x00);
}

// ---- the rows ----

QSize ChartRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.data(kHeadingRole).toBool()) return ui::CardListDelegate::sizeHint(option, index);
  // The height is the 40 of the band plus the gap that paint() leaves free above it; change one
  // and the other must follow.
  return {kMargin * 2 + 200, kHeadingHeight + kGap};
}

void ChartRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.data(kHeadingRole).toBool()) {
    ui::CardListDelegate::paint(painter, option, index);
    return;
  }
  // The view paints its rows with one painter, so the pen, brush and render hint set here must be
  // undone before the next row.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The gap stands above a heading, so groups sit apart and a heading stays with its accounts.
  const QRectF band = QRectF(option.rect).adjusted(kMargin, kGap, -kMargin, 0);
  QColor tint = ui::colors().primaryContainer;
  tint.setAlphaF(0.3F);
  painter->setPen(Qt::NoPen);
  painter->setBrush(tint);
  painter->drawRoundedRect(band, 12, 12);
  ui::paintText(*painter, band.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(ui::card_role::title).toString(), ui::text::sectionHeading);
  // The group's total sits where its accounts' balances do.
  const QString total = index.data(ui::card_role::trailingText).toString();
  // Empty until the first balances are in; the heading then shows its title alone.
  if (!total.isEmpty()) {
    ui::paintText(*painter, band.adjusted(16, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, total,
                  ui::text::sectionHeading);
  }
  painter->restore();
}

// ---- the dialog ----

AccountDialog::AccountDialog(AccountDialogState* state, QWidget* parent) : ui::Dialog(parent), state_(state) {
  setTitle(state->title());
  setContentWidth(400);
  auto* content = new QWidget;
  pages_ = new QStackedLayout(content);

  auto* fields = new QWidget;
  auto* layout = new QVBoxLayout(fields);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  name_ = new ui::TextField(QStringLiteral("Account Name (e.g., Petty Cash)"));
  name_->bind(state->name());
  code_ = new ui::TextField(QStringLiteral("Account Code (e.g., 1020)"));
  code_->setInputKind(ui::InputKind::number);
  code_->bind(state->code());
  for (ui::TextField* field : {name_, code_}) {
    field->setReadOnly(state->isReadOnly());
    layout->addWidget(field);
  }
  layout->addSpacing(16);
  category_ = new ui::DropDown(QStringLiteral("Category"));
  QStringList types;
  for (AccountType type : ChartOfAccountsState::typeOrder())
    types << ChartOfAccountsState::typeText(type);
  category_->setItems(types);
  // The items were filled from typeOrder(), so a position in that list stands for a type in both
  // directions: expense selects index 4, and choosing index 4 gives expense back.
  category_->setCurrentIndex(static_cast<int>(ChartOfAccountsState::typeOrder().indexOf(state->type())));
  category_->setEnabled(!state->isReadOnly());
  connect(category_, &ui::DropDown::activated, state,
          [state](int index) { state->setType(ChartOfAccountsState::typeOrder().value(index)); });
  layout->addWidget(category_);
  pages_->addWidget(fields);

  auto* saving = new QWidget;
  saving->setFixedHeight(100);
  auto* savingLayout = new QVBoxLayout(saving);
  savingLayout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
  pages_->addWidget(saving);
  setContent(content);

  close_ = addAction(state->closeLabel());
  connect(close_, &QAbstractButton::clicked, this, [this] { ui::closeDialog(this, QVariant()); });
  // A read-only dialog gets neither the button nor the Enter handlers, so save_ stays null and
  // saveButton() returns null.
  if (!state->isReadOnly()) {
    save_ = addAction(state->saveLabel(), ui::ButtonKind::filled);
    connect(save_, &QAbstractButton::clicked, state, [state] { state->launch(&AccountDialogState::_save); });
    connect(name_, &ui::TextField::submitted, code_, [this] { code_->editor()->setFocus(Qt::TabFocusReason); });
    // Enter in the last field does what the main button does.
    connect(code_, &ui::TextField::submitted, state, [state] { state->launch(&AccountDialogState::_save); });
  }
  connect(state, &AccountDialogState::savingChanged, this, &AccountDialog::showSaving);
  bindDialogState(this, state);
  // Sets the first page through the same function that later changes use.
  showSaving(false);
}

void AccountDialog::showEvent(QShowEvent* event) {
  ui::Dialog::showEvent(event);
  // The first field takes the keys at once, read-only or not (Esc then closes).
  name_->editor()->setFocus(Qt::OtherFocusReason);
}

bool AccountDialog::showsSpinner() const { return pages_->currentIndex() == kSavingPage; }

// Swaps the fields for the spinner while a save runs and blocks the button. The fields keep their
// text, so they come back as typed if the save does not go through.
void AccountDialog::showSaving(bool saving) {
  pages_->setCurrentIndex(saving ? kSavingPage : kFieldsPage);
  if (save_) save_->setEnabled(!saving);
}

// ---- the screen ----

ChartOfAccountsScreen::ChartOfAccountsScreen(ScreenContext& context, MockDbService& store, QWidget* parent)
    : ListPage(new ui::TitleBar(QStringLiteral("Chart of Accounts")), parent),
      state_(new ChartOfAccountsState(context, store, this)) {
  ui::TitleBar* bar = titleBar();
  ui::IconButton* journal = bar->addIconAction(ui::Icon::list, QStringLiteral("View Journal Entries"));
  connect(journal, &QAbstractButton::clicked, state_, [this] { state_->launch(&ChartOfAccountsState::_openJournal); });
  titleButtons_ << journal;
  // Not added to titleButtons_; reportsButton() gives access to it.
  reports_ = bar->addIconAction(ui::Icon::receiptLong, QStringLiteral("Reports (Ctrl+R)"));
  connect(reports_, &QAbstractButton::clicked, state_, [this] { state_->launch(&ChartOfAccountsState::_openReports); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  // The shortcut works only while the focus is on this page or inside it, so it does not claim
  // Ctrl+R for the rest of the window.
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  connect(shortcut, &QShortcut::activated, state_, [this] { state_->launch(&ChartOfAccountsState::_openReports); });
  // Asked once, while the page is built. _showAddAccountDialog() and _newJournalEntry() ask again
  // when they run, which covers a role that has changed since.
  if (state_->isAdmin()) {
    ui::IconButton* entry = bar->addIconAction(ui::Icon::quill, QStringLiteral("New Journal Entry"));
    connect(entry, &QAbstractButton::clicked, state_,
            [this] { state_->launch(&ChartOfAccountsState::_newJournalEntry); });
    ui::IconButton* add = bar->addIconAction(ui::Icon::add, QStringLiteral("Add Account"));
    // A plain call is enough: opening the dialog is not a coroutine, unlike the actions that go
    // through launch().
    connect(add, &QAbstractButton::clicked, state_, [this] { state_->_showAddAccountDialog(); });
    titleButtons_ << entry << add;
    auto* floating = new ui::FloatingButton(ui::Icon::add);
    floating->setToolTip(QStringLiteral("Add Account"));
    connect(floating, &QAbstractButton::clicked, state_, [this] { state_->_showAddAccountDialog(); });
    setAddButton(floating);
    auto* make = new QShortcut(QKeySequence::New, this);
    connect(make, &QShortcut::activated, state_, [this] { state_->_showAddAccountDialog(); });
  }

  model_ = new RecordListModel<ChartRow>(chartRow, this);
  // The same test as for the floating button above, so the margin is there exactly when the button
  // is.
  list_ = new ChartList(state_->isAdmin());
  // A view does not own its delegate, so the list is made its parent. That also keeps the pointer
  // held by the filter callback below valid as long as the list exists.
  auto* rows = new ChartRowDelegate(list_);
  list_->setItemDelegate(rows);
  // Headings are lower than accounts; a chart holds a few hundred rows at most.
  list_->setUniformItemSizes(false);
  list_->setModel(model_);
  // No empty message: an empty chart shows its bare page.
  setRows(list_);
  // The highlight is set first, because setFilter() may emit changed() and so run rebuild(), which
  // should find the delegate already holding the new words.
  addFilter([this, rows](const QString& typed) {
    rows->setHighlight(search::Query(typed));
    state_->setFilter(typed);
  });
  connect(list_, &ui::CardListView::menuRequested, this,
          [this](const QModelIndex& index, const QPoint& pos) { openMenu(index.row(), pos); });

  connect(state_, &ChartOfAccountsState::changed, this, &ChartOfAccountsScreen::rebuild);
  connect(state_, &ChartOfAccountsState::balancesChanged, this, &ChartOfAccountsScreen::rebuild);
  connect(state_, &ChartOfAccountsState::dialogOpened, this, &ChartOfAccountsScreen::openDialog);
  // The state was constructed before these connections existed, so the first fill has to be made
  // by hand.
  rebuild();
}

// Reads all rows afresh and lets the model compare them with those it has. The lambda matches rows
// by identity, not content: an account whose balance goes from 100.00 to 150.00 differs under ==
// but is still the same row.
void ChartOfAccountsScreen::rebuild() {
  model_->update(state_->rows(), [](const ChartRow& a, const ChartRow& b) { return a.isSameRowAs(b); });
  showRows(model_->size(), state_->isLoading());
  // The highlight lives in the delegate and not in the model, so rows with unchanged data need
  // painting again too.
  list_->viewport()->update();
}

// The screen is the dialog's parent, and dialog_ is a QPointer, so dialog() returns null once the
// widget has been destroyed.
void ChartOfAccountsScreen::openDialog(AccountDialogState* state) {
  dialog_ = new AccountDialog(state, this);
  dialog_->open();
}

ui::PopupMenu* ChartOfAccountsScreen::openMenu(int row, const QPoint& globalPos) {
  // Headings carry no account and have no menu. The range is checked first because at() is reached
  // only with a valid row.
  if (row < 0 || row >= model_->size() || !model_->at(row).account) return nullptr;
  // A copy, captured by value below: the model may be rebuilt while the menu is open, and the
  // choice must still apply to the account that was clicked, not to whatever now stands in that
  // row.
  const Account account = *model_->at(row).account;
  auto* menu = new ui::PopupMenu(this);
  for (const auto& [label, value] : state_->menuItems())
    menu->addItem(label, value, ui::Icon::none, value == QLatin1String(ChartOfAccountsState::kDelete));
  connect(menu, &ui::PopupMenu::triggered, state_, [this, account](const QString& value) {
    state_->launch(&ChartOfAccountsState::_menuChosen, account, value);
  });
  // The menu is still emitting closed at this point, so its deletion waits for the event loop.
  // Callers must not keep the returned pointer beyond that.
  connect(menu, &ui::PopupMenu::closed, menu, &QObject::deleteLater);
  menu->popup(globalPos);
  return menu;
}

}  // namespace venquil
