/*
 * Builds the page for one journal entry and keeps its widgets in step with a
 * JournalEntryEditorState, which holds the values and the rules. Input goes from the widgets to
 * the state; the state answers with signals, and the show... methods read it again and repaint.
 * Line widgets live in rows_, in the same order as the state's lines, so a row number means the
 * same on both sides once an added or removed line has been handled. The header, the summary and
 * the first rows are built before the signals are connected, and showTotals() then fills in the
 * first figures. A read-only page has no post, add or remove buttons.
 */
#include "screens/ledger/journal_entry_editor_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cstdlib>

#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/date_picker.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/scaffold.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

// Positions in header_, fixed by the order in which makeHeader() adds its two pages: the fields
// first, the spinner second.
constexpr int kEditingHeader = 0;
constexpr int kSavingHeader = 1;

// The box comes back without a parent; the layout it is added to takes it over.
QWidget* centredSpinner() {
  auto* box = new QWidget;
  box->setFixedHeight(100);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
  return box;
}

}  // namespace

// The state is made in the initialiser list because the building below already asks it for the
// title, the read-only flag and the lines. It is a child of this page and goes with it.
AddJournalEntryScreen::AddJournalEntryScreen(ScreenContext& context, MockDbService& store,
                                             std::optional<JournalEntry> entry, bool readOnly, QWidget* parent)
    : QWidget(parent), state_(new JournalEntryEditorState(context, store, std::move(entry), readOnly, this)) {
  auto* scaffold = pageScaffold(this);

  auto* bar = backTitleBar(state_->title());
  // The back arrow goes straight to leave() and asks nothing, unlike Esc, which runs through
  // _leaveAsking().
  connect(bar, &ui::TitleBar::backClicked, state_, &JournalEntryEditorState::leave);
  scaffold->setTitleBar(bar);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  column->addWidget(new ui::Divider);

  // An entry has a handful of lines: one row of fields each is cheap, and
  // Tab walks them in the order they were made.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* linesHolder = new QWidget;
  auto* linesColumn = new QVBoxLayout(linesHolder);
  linesColumn->setContentsMargins(16, 8, 16, 8);
  linesColumn->setSpacing(8);
  // The rows get a layout of their own, apart from the spacing and the stretch below, so that a
  // position in lines_ is also the row number insertRow() is given.
  lines_ = new QVBoxLayout;
  lines_->setSpacing(8);
  linesColumn->addLayout(lines_);
  // Room under the last line for the floating button.
  linesColumn->addSpacing(state_->isReadOnly() ? 0 : 72);
  // Takes up the spare height, so that a few rows stay at the top instead of spreading over the
  // page.
  linesColumn->addStretch(1);
  scroll->setWidget(linesHolder);
  column->addWidget(scroll, 1);
  scaffold->setBody(body);
  // Below the body, so the floating button stands over the lines, never over the post button.
  scaffold->setBottomBar(makeSummary());

  // A read-only page leaves addLine_ null, which is why the other methods test it before use.
  if (!state_->isReadOnly()) {
    addLine_ = new ui::FloatingButton(ui::Icon::add, QStringLiteral("Add Line"));
    connect(addLine_, &QAbstractButton::clicked, state_, [this] { state_->addLine(); });
    scaffold->setFloatingButton(addLine_);
  }

  // The state made its first rows in its constructor, before anything could listen to lineAdded,
  // so they are fetched here: two blank ones for a new entry, otherwise one for each line of the
  // entry.
  for (int row = 0; row < state_->lineCount(); ++row)
    insertRow(row);
  connect(state_, &JournalEntryEditorState::lineAdded, this, [this](int row) {
    insertRow(row);
    // A new line is where the user goes next.
    rows_.at(row).account->setFocus(Qt::OtherFocusReason);
  });
  connect(state_, &JournalEntryEditorState::lineRemoved, this, &AddJournalEntryScreen::removeRow);
  // A changed account list touches all rows, while lineChanged names a single row to bring up to
  // date.
  connect(state_, &JournalEntryEditorState::accountsChanged, this, &AddJournalEntryScreen::showAccounts);
  connect(state_, &JournalEntryEditorState::lineChanged, this, &AddJournalEntryScreen::showAccount);
  connect(state_, &JournalEntryEditorState::totalsChanged, this, &AddJournalEntryScreen::showTotals);
  connect(state_, &JournalEntryEditorState::dateChanged, this, &AddJournalEntryScreen::showDate);
  connect(state_, &JournalEntryEditorState::busyChanged, this, &AddJournalEntryScreen::showSaving);
  connect(state_, &JournalEntryEditorState::amountErrorsChanged, this, &AddJournalEntryScreen::showAmountErrors);
  connect(state_, &JournalEntryEditorState::postRefusedAt, this, &AddJournalEntryScreen::goToAmount);
  // The sum labels were made with empty texts and the signals report later changes only, so the
  // first state is painted by hand.
  showTotals();
  showSaving(false);
  // The page takes the focus when none of its fields has it, so Esc still
  // reaches it; the description starts with it, read-only or not.
  setFocusPolicy(Qt::ClickFocus);
  description_->editor()->setFocus();
}

// Makes header_, description_ and date_, so it has to run before showDate(), showSaving() or
// tabChain(). The fields and the spinner are stacked pages: swapping them during a save hides the
// fields without destroying them or their bindings.
QWidget* AddJournalEntryScreen::makeHeader() {
  auto* holder = new QWidget;
  header_ = new QStackedLayout(holder);

  auto* editing = new QWidget;
  auto* layout = new QVBoxLayout(editing);
  layout->setContentsMargins(16, 16, 16, 8);
  layout->setSpacing(8);
  description_ = new ui::TextField(QStringLiteral("Description / Memo"));
  // The field and the state share one text controller, so typing needs no signal back to this
  // page.
  description_->bind(state_->description());
  description_->setReadOnly(state_->isReadOnly());
  layout->addWidget(description_);
  date_ = new ui::ListRow;
  date_->addTrailing(new ui::IconLabel(ui::Icon::calendar));
  date_->setClickable(!state_->isReadOnly());
  connect(date_, &QAbstractButton::clicked, this, &AddJournalEntryScreen::pickDate);
  layout->addWidget(date_);
  // dateChanged is connected later and reports changes only; without this call the row would have
  // no title.
  showDate();

  header_->addWidget(editing);
  header_->addWidget(centredSpinner());
  return holder;
}

// Makes the labels that showTotals() fills and, unless the page is read-only, the post button.
// Which of the status labels show is decided there, not here.
QWidget* AddJournalEntryScreen::makeSummary() {
  auto* panel = new ui::Card(ui::CardKind::filled);
  panel->setFillRole(&ui::ColorScheme::surfaceContainerHighest);
  panel->setCornerRadius(0);
  auto* layout = panel->contentLayout();
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(16);

  auto* top = new QHBoxLayout;
  auto* sums = new QVBoxLayout;
  debits_ = new ui::Label(QString(), ui::text::sectionHeading);
  credits_ = new ui::Label(QString(), ui::text::sectionHeading);
  sums->addWidget(debits_);
  sums->addWidget(credits_);
  top->addLayout(sums, 1);

  // The tick and its word sit in one widget, so showTotals() can show or hide them together.
  balanced_ = new QWidget;
  auto* balancedLayout = new QHBoxLayout(balanced_);
  balancedLayout->setContentsMargins(0, 0, 0, 0);
  auto* check = new ui::IconLabel(ui::Icon::checkCircle);
  check->setAccentRole(&ui::AccentColors::success);
  balancedLayout->addWidget(check);
  auto* word = new ui::Label(QStringLiteral("Balanced"), ui::text::statusLine);
  word->setAccentRole(&ui::AccentColors::success);
  balancedLayout->addWidget(word);
  top->addWidget(balanced_, 0, Qt::AlignRight | Qt::AlignVCenter);

  auto* status = new QVBoxLayout;
  status->setSpacing(2);
  outOfBalance_ = new ui::Label(QString(), ui::text::statusLine);
  outOfBalance_->setColorRole(&ui::ColorScheme::error);
  accountMissing_ = new ui::Label(QStringLiteral("\u26A0\uFE0F Account not selected"), ui::text::warningLine);
  zero_ = new ui::Label(QStringLiteral("Entry cannot be zero"), ui::text::errorLine);
  // statusTexts() walks the same three labels in the same order; its top-to-bottom promise rests
  // on both lists agreeing.
  for (ui::Label* label : {outOfBalance_, accountMissing_, zero_}) {
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(label);
  }
  top->addLayout(status);
  layout->addLayout(top);

  if (!state_->isReadOnly()) {
    post_ = new ui::Button;
    post_->setFullWidth(true);
    post_->setFixedHeight(50);
    post_->setCornerRadius(8);
    post_->setTone(ui::ButtonTone::success);
    post_->setTextStyle(ui::text::mainActionLabel.textStyle());
    ui::Notices::keepClear(post_);
    // Ctrl+Enter launches the same _post(), so whatever must hold before posting belongs there and
    // not in this handler.
    connect(post_, &QAbstractButton::clicked, state_, [this] { state_->launch(&JournalEntryEditorState::_post); });
    layout->addWidget(post_);
  }
  // The thin line on top only, in the theme's divider colour.
  auto* holder = new QWidget;
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(new ui::Divider);
  stack->addWidget(panel);
  return holder;
}

// Builds the widgets for a line the state already has at `row`: the texts, the choices and the
// errors are all read from it. The handlers capture the row's widget rather than its number, since
// numbers shift. When row 0 goes, the former row 2 is row 1, and a captured 2 would reach the
// wrong line or none.
void AddJournalEntryScreen::insertRow(int row) {
  auto* widget = new QWidget;
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* account = new ui::DropDown(QStringLiteral("Account"));
  account->setItems(state_->accountChoices());
  account->setEnabled(!state_->isReadOnly());
  layout->addWidget(account, 3);
  auto* debit = new ui::TextField(QStringLiteral("Debit"));
  auto* credit = new ui::TextField(QStringLiteral("Credit"));
  for (ui::TextField* field : {debit, credit}) {
    field->setInputKind(ui::InputKind::number);
    field->setReadOnly(state_->isReadOnly());
    layout->addWidget(field, 1);
  }
  // The state made these controllers with the line's amounts in them and listens to their changes,
  // so an edit here reaches the line and the totals through the controller.
  debit->bind(state_->debitText(row));
  credit->bind(state_->creditText(row));
  // Leaving an amount field judges its text; the mark shows under it.
  for (ui::TextField* field : {debit, credit}) {
    if (auto* line = qobject_cast<QLineEdit*>(field->editor())) {
      connect(line, &QLineEdit::editingFinished, this, [this, widget] {
        for (int i = 0; i < rows_.size(); ++i) {
          if (rows_.at(i).widget == widget) state_->checkAmounts(i);
        }
      });
    }
  }
  // Stays null on a read-only page; tabChain() tests for that.
  ui::IconButton* remove = nullptr;
  if (!state_->isReadOnly()) {
    remove = new ui::IconButton(ui::Icon::deleteOutline, QStringLiteral("Remove Line"));
    remove->setTone(ui::ButtonTone::danger);
    connect(remove, &QAbstractButton::clicked, this, [this, widget] {
      for (int i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).widget == widget) state_->removeLine(i);
      }
    });
    layout->addWidget(remove);
  }
  // The choice goes to the state first. Its lineChanged then calls showAccount(), which finds the
  // index already right and leaves the drop-down alone.
  connect(account, &ui::DropDown::activated, this, [this, widget](int index) {
    for (int i = 0; i < rows_.size(); ++i) {
      if (rows_.at(i).widget == widget) state_->chooseAccount(i, index);
    }
  });
  // A mark under an amount field makes the row taller: the row keeps to its top.
  for (int i = 0; i < layout->count(); ++i)
    layout->itemAt(i)->setAlignment(Qt::AlignTop);
  lines_->insertWidget(row, widget);
  // Now rather than on the next turn of the event loop, so it can take the focus at once.
  if (widget->parentWidget()->isVisible()) widget->show();
  // The row has to be in rows_ before the two calls below, which look it up by number.
  rows_.insert(row, Row{.widget = widget, .account = account, .debit = debit, .credit = credit, .remove = remove});
  showAccount(row);
  showAmountErrors(row);
}

// The signal names the row, not the field, so both fields are set; an empty text takes an old mark
// away.
void AddJournalEntryScreen::showAmountErrors(int row) {
  const Row& shown = rows_.at(row);
  for (ui::TextField* field : {shown.debit, shown.credit})
    field->setErrorText(state_->amountError(field->controller()));
}

// Finds the field by the identity of its controller, which belongs to one amount of one row, then
// gives it the focus and scrolls its row into view. A controller that no row shows changes
// nothing.
void AddJournalEntryScreen::goToAmount(const ui::TextController* text) {
  for (const Row& row : rows_) {
    for (ui::TextField* field : {row.debit, row.credit}) {
      if (field->controller() != text) continue;
      field->editor()->setFocus(Qt::OtherFocusReason);
      if (auto* scroll = findChild<QScrollArea*>()) scroll->ensureWidgetVisible(row.widget);
      return;
    }
  }
}

// The state has dropped its line by the time this runs, so `row` is the old position and asking
// the state about it would answer for the line that followed. Only rows_ may be indexed with it
// here.
void AddJournalEntryScreen::removeRow(int row) {
  const Row gone = rows_.takeAt(row);
  // The fields let go of their controllers before the widget is deleted; the state disposes of the
  // controllers itself once lineRemoved has been handled.
  gone.debit->bind(nullptr);
  gone.credit->bind(nullptr);
  delete gone.widget;
}

// Leaves out the buttons a read-only page does not have. An editable entry with two lines gives 2
// + 2 * 4 + 2 = 12 stops.
QList<QWidget*> AddJournalEntryScreen::tabChain() const {
  QList<QWidget*> chain{description_, date_};
  for (const Row& row : rows_) {
    chain << row.account << row.debit << row.credit;
    if (row.remove) chain << row.remove;
  }
  if (addLine_) chain << addLine_;
  if (post_) chain << post_;
  return chain;
}

bool AddJournalEntryScreen::focusNextPrevChild(bool next) {
  // Rows come and go, and Qt's own chain puts a row added later after
  // everything else: the page walks its own order instead.
  const QList<QWidget*> chain = tabChain();
  QWidget* focused = QApplication::focusWidget();
  int at = -1;
  for (int i = 0; i < chain.size(); ++i) {
    // The focus may sit on an inner editor rather than on the field in the chain, so an ancestor
    // of the focused widget counts as the current stop.
    if (chain.at(i) == focused || chain.at(i)->isAncestorOf(focused)) at = i;
  }
  // The focus is on none of the stops, for instance on the page itself, so there is no place to
  // count from and Qt decides.
  if (at < 0) return QWidget::focusNextPrevChild(next);
  for (int step = 1; step < chain.size(); ++step) {
    // Adding the size keeps the sum above zero when walking back, as `step` stays below the size.
    // With 12 stops, going back from the first gives (0 - 1 + 12) % 12 = 11, the post button.
    QWidget* candidate = chain.at((at + (next ? step : -step) + chain.size()) % chain.size());
    // Skips what cannot take the focus now: the post button while the entry is out of balance, or
    // the description and the date while the spinner covers them.
    if (candidate->isEnabled() && candidate->isVisibleTo(this) && candidate->focusPolicy() & Qt::TabFocus) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return QWidget::focusNextPrevChild(next);
}

void AddJournalEntryScreen::keyPressEvent(QKeyEvent* event) {
  // What the fields leave alone comes up here: Esc leaves (asking first when
  // something was changed), Ctrl+Enter posts from anywhere.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    state_->launch(&JournalEntryEditorState::_leaveAsking);
    return;
  }
  // The Control flag is tested by mask because the keypad's Enter also carries the keypad
  // modifier. _post() checks the balance itself, so the keys cannot get round a disabled button.
  if (enter && (event->modifiers() & Qt::ControlModifier) && post_ != nullptr) {
    state_->launch(&JournalEntryEditorState::_post);
    return;
  }
  QWidget::keyPressEvent(event);
}

// The selection is set again after the items because positions may have moved: a new account 1010
// sorts before 1020 and pushes it from index 0 to 1, though the line still names the same account.
void AddJournalEntryScreen::showAccounts() {
  const QStringList choices = state_->accountChoices();
  for (int row = 0; row < rows_.size(); ++row) {
    rows_.at(row).account->setItems(choices);
    showAccount(row);
  }
}

// An index of -1 stands for a line without an account, or with one that is not in the list.
void AddJournalEntryScreen::showAccount(int row) {
  ui::DropDown* account = rows_.at(row).account;
  const int index = state_->accountIndex(row);
  if (account->currentIndex() != index) account->setCurrentIndex(index);
}

void AddJournalEntryScreen::showDate() { date_->setTitle(QStringLiteral("Date: ") + screenDate(state_->date())); }

void AddJournalEntryScreen::pickDate() {
  if (state_->isReadOnly() || state_->isSaving()) return;
  // The calendar needs the day as the user's own clock has it, so the date is turned to local time
  // before its parts are read.
  const DateTime local = state_->date().toLocal();
  auto* picker = new ui::DatePickerDialog(QDate(local.year(), local.month(), local.day()), QDate(2020, 1, 1),
                                          QDate(2100, 1, 1), this);
  // open() returns at once, so the dialog cannot live on the stack; it frees itself when closed.
  picker->setAttribute(Qt::WA_DeleteOnClose);
  // The picker covers the window: it goes with this page's state.
  connect(state_, &QObject::destroyed, picker, &QObject::deleteLater);
  // The day goes to the state, whose dateChanged then brings showDate() to repaint the row.
  connect(picker, &ui::DatePickerDialog::dateChosen, state_, &JournalEntryEditorState::pickDate);
  picker->open();
}

// Repaints the sums, the status column and, through showSaving(), the post button. With debits of
// 5000 cents and credits of 4500 the column reads out of balance by 500; with 5000 on both sides
// but one line lacking an account, only the account warning shows.
void AddJournalEntryScreen::showTotals() {
  const auto totals = state_->totals();
  debits_->setText(QStringLiteral("Total Debits: ") + state_->money(totals.debits));
  credits_->setText(QStringLiteral("Total Credits: ") + state_->money(totals.credits));
  const bool balanced = totals.isBalanced();
  balanced_->setVisible(balanced);
  const bool uneven = totals.debits != totals.credits;
  // The text is set only while there is a difference; at other times the label is hidden and its
  // old text does not matter.
  if (uneven) {
    const std::int64_t difference =
        totals.debits > totals.credits ? totals.debits - totals.credits : totals.credits - totals.debits;
    outOfBalance_->setText(QStringLiteral("Out of Balance: ") + state_->money(difference));
  }
  outOfBalance_->setVisible(!balanced && uneven);
  accountMissing_->setVisible(!balanced && totals.accountMissing);
  zero_->setVisible(!balanced && totals.isZero());
  showSaving(state_->isSaving());
}

// Called for a change of the totals as well as of the busy flag, since the button depends on both:
// it is enabled only for a balanced entry that is not being saved. The header and the add button
// follow the busy flag alone.
void AddJournalEntryScreen::showSaving(bool saving) {
  header_->setCurrentIndex(saving ? kSavingHeader : kEditingHeader);
  if (addLine_) addLine_->setEnabled(!saving);
  if (!post_) return;
  const bool balanced = state_->totals().isBalanced();
  post_->setBusy(saving, true);
  post_->setEnabled(balanced && !saving);
  post_->setElevation(balanced && !saving ? 4 : 0);
  if (saving) {
    post_->setText(QStringLiteral("POSTING..."));
  } else if (balanced) {
    post_->setText(QStringLiteral("POST JOURNAL ENTRY"));
    post_->setLeadingIcon(ui::Icon::checkCircle);
  } else {
    post_->setText(QStringLiteral("PLEASE BALANCE ENTRY"));
    post_->setLeadingIcon(ui::Icon::lock);
  }
}

QStringList AddJournalEntryScreen::statusTexts() const {
  QStringList texts;
  // isHidden() reports what showTotals() asked for, whereas isVisible() would be false for all of
  // them until the page itself is on screen.
  if (!balanced_->isHidden()) texts << QStringLiteral("Balanced");
  for (ui::Label* label : {outOfBalance_, accountMissing_, zero_}) {
    if (!label->isHidden()) texts << label->text();
  }
  return texts;
}

}  // namespace venquil
