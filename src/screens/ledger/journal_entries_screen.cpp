/*
 * Shows a company's journal entries as a two-level tree, cards above and their debit and credit
 * lines below, and turns clicks, keys and menu choices into calls on the state. The model keeps no
 * entries; it reads the state's shown rows at each call, so the state's paired signals must reach
 * it around each change. The view knows which cards are unfolded: the model asks it through a
 * callback to pick the arrow, and the view's expanded and collapsed signals get that arrow
 * redrawn.
 */
#include "screens/ledger/journal_entries_screen.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

#include "core/date_time.h"
#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/scaffold.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

// The children of entry r carry r + 1; the entries themselves 0.
constexpr quintptr kTopLevel = 0;

// An invalid index is not a line either, so a caller that means a card has to test validity as
// well.
bool isLine(const QModelIndex& index) { return index.isValid() && index.internalId() != kTopLevel; }

}  // namespace

// ---- the model ----

JournalTreeModel::JournalTreeModel(JournalEntriesState* state, QObject* parent)
    : QAbstractItemModel(parent), state_(state) {
  // The state emits the first signal of a pair before it touches its list and the second after,
  // which is the order Qt's begin and end calls need. The empty parent index says that a whole
  // card goes or comes.
  connect(state, &JournalEntriesState::entryRemoving, this, [this](int row) { beginRemoveRows({}, row, row); });
  connect(state, &JournalEntriesState::entryRemoved, this, [this] { endRemoveRows(); });
  connect(state, &JournalEntriesState::entryInserting, this, [this](int row) { beginInsertRows({}, row, row); });
  connect(state, &JournalEntriesState::entryInserted, this, [this] { endInsertRows(); });
}

const JournalEntry* JournalTreeModel::entryAt(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  const int row = isLine(index) ? static_cast<int>(index.internalId() - 1) : index.row();
  if (row < 0 || row >= state_->entries().size()) return nullptr;
  return &state_->entries().at(row);
}

// Lines of the card in row 3 get id 4. Without the + 1, the lines of row 0 would carry 0 and pass
// for cards.
QModelIndex JournalTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  if (!parent.isValid()) return createIndex(row, column, kTopLevel);
  return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

// Takes back the 1 that index() added, so id 4 leads to the card in row 3.
QModelIndex JournalTreeModel::parent(const QModelIndex& child) const {
  if (!isLine(child)) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kTopLevel);
}

int JournalTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(state_->entries().size());
  // The tree ends at the lines, and by Qt's convention only column 0 of a card has children.
  if (isLine(parent) || parent.column() != 0) return 0;
  return static_cast<int>(state_->entries().at(parent.row()).lines().size());
}

int JournalTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant JournalTreeModel::data(const QModelIndex& index, int role) const {
  const JournalEntry* entry = entryAt(index);
  if (!entry) return {};
  if (isLine(index)) {
    // A line index kept across a move of its entry may name a row the
    // entry now in its place does not have.
    if (index.row() >= entry->lines().size()) return {};
    const JournalLine& line = entry->lines().at(index.row());
    switch (role) {
      case Qt::DisplayRole:
        return line.accountName();
      // A zero amount comes back as an empty text, so a line with 1250 debit cents and no credit
      // fills the debit column alone.
      case debitText:
        return state_->amountText(line.debitCents());
      case creditText:
        return state_->amountText(line.creditCents());
      default:
        return {};
    }
  }
  switch (role) {
    case ui::card_role::title:
      return JournalEntriesState::titleOf(*entry);
    case ui::card_role::subtitle:
      return screenDate(entry->date());
    case ui::card_role::avatarIcon:
      return static_cast<int>(ui::Icon::quill);
    case ui::card_role::hasMenu:
      return true;
    // Says that the card unfolds, or folds again; a click on it does what a
    // click on the card does.
    case ui::card_role::actions:
      // Asked of the view each time and not stored, so foldChanged has to announce a new state or
      // the old arrow stays on screen.
      return QVariantList{static_cast<int>(unfolded(index) ? ui::Icon::expandLess : ui::Icon::expandMore)};
    case ui::card_role::actionTips:
      return QStringList{unfolded(index) ? QStringLiteral("Hide Lines") : QStringLiteral("Show Lines")};
    default:
      return {};
  }
}

// Until setUnfolded has handed over a callback, each card counts as folded.
bool JournalTreeModel::unfolded(const QModelIndex& card) const { return isUnfolded_ && isUnfolded_(card); }

// Names just the two roles that depend on the fold. Both clicks and keys end here, because it
// hangs on the view's own signals.
void JournalTreeModel::foldChanged(const QModelIndex& card) {
  if (card.isValid() && !isLine(card))
    Q_EMIT dataChanged(card, card, {ui::card_role::actions, ui::card_role::actionTips});
}

// ---- the delegate ----

QSize JournalCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!isLine(index)) return ui::CardListDelegate::sizeHint(option, index);
  // The last line of an entry is taller by kGap, which sets the open card apart from the next one.
  const bool last = index.row() == index.model()->rowCount(index.parent()) - 1;
  return {kMargin * 2 + 200, kLineHeight + (last ? kGap : 0)};
}

void JournalCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!isLine(index)) {
    ui::CardListDelegate::paint(painter, option, index);
    return;
  }
  painter->save();
  const QRect row = option.rect.adjusted(kMargin, 0, -kMargin, 0);
  // The band has the fixed line height, not that of the row, so the extra gap under the last line
  // stays unfilled.
  const QRect band(row.left(), row.top(), row.width(), kLineHeight);
  painter->fillRect(band, ui::colors().surfaceContainerLow);
  const QRect text = band.adjusted(16, 0, -16, 0);
  // The columns are laid out from the right, and the name gets what is left. QRect::right() is the
  // last pixel inside, hence the + 1: with text starting at 100 and 500 wide, right() is 599,
  // credit starts at 500, debit at 400, and the name gets 400 - 100 - 8 = 292.
  const QRect credit(text.right() - kAmountWidth + 1, text.top(), kAmountWidth, text.height());
  const QRect debit(credit.left() - kAmountWidth, text.top(), kAmountWidth, text.height());
  const QRect name(text.left(), text.top(), debit.left() - text.left() - 8, text.height());
  ui::paintText(*painter, name, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString(),
                ui::text::mutedLine);
  const ui::TextStyle amount = ui::text::moneyColumn.textStyle();
  ui::paintText(*painter, debit, Qt::AlignRight | Qt::AlignVCenter, index.data(JournalTreeModel::debitText).toString(),
                amount, ui::toneColor(ui::RowTone::success));
  ui::paintText(*painter, credit, Qt::AlignRight | Qt::AlignVCenter,
                index.data(JournalTreeModel::creditText).toString(), amount, ui::toneColor(ui::RowTone::danger));
  painter->restore();
}

// ---- the view ----

JournalTreeView::JournalTreeView(QWidget* parent) : QTreeView(parent), delegate_(new JournalCardDelegate(this)) {
  setItemDelegate(delegate_);
  ui::trackFocusVisibility(this);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setIndentation(0);
  setExpandsOnDoubleClick(false);
  setFrameShape(QFrame::NoFrame);
  // Nothing gets selected, but the current index still moves, and keyPressEvent works from that.
  setSelectionMode(QAbstractItemView::NoSelection);
  setMouseTracking(true);
  // Heights differ between cards and lines; only the rows in sight are measured.
  setUniformRowHeights(false);
  // Scrolling by rows takes the scroll range from the number of rows; scrolling by pixels would
  // need the height of each one.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  viewport()->setAutoFillBackground(false);
}

void JournalTreeView::toggle(const QModelIndex& index) {
  if (!index.isValid() || isLine(index)) return;
  setExpanded(index, !isExpanded(index));
}

// The base handler is not called, so a press neither folds nor selects. It makes the card current
// for the keys that follow, also when the press lands on one of its lines; the release does the
// rest.
void JournalTreeView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) setCurrentIndex(isLine(index) ? index.parent() : index);
  event->accept();
}

// Qt sends press, release, double click, release. Each release acts by itself, so a double click
// on a card's body unfolds and folds it again.
void JournalTreeView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void JournalTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  if (!index.isValid() || isLine(index)) return;
  const QRect rect = visualRect(index);
  const auto hit = delegate_->hitTest(rect, index, pos);
  if (hit.kind == ui::CardListDelegate::Hit::Kind::menu) {
    // The delegate works in viewport coordinates, as visualRect does, while a popup needs global
    // ones.
    Q_EMIT menuRequested(index, viewport()->mapToGlobal(delegate_->menuRect(rect).bottomLeft()));
  } else if (hit.kind != ui::CardListDelegate::Hit::Kind::none) {
    toggle(index);
  }
}

void JournalTreeView::keyPressEvent(QKeyEvent* event) {
  QModelIndex current = currentIndex();
  // The arrow keys can make a line current; the keys below then act on its card.
  if (isLine(current)) current = current.parent();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      toggle(current);
      return;
    case Qt::Key_Menu:
      if (current.isValid()) {
        Q_EMIT menuRequested(current, viewport()->mapToGlobal(delegate_->menuRect(visualRect(current)).bottomLeft()));
      }
      return;
    default:
      QTreeView::keyPressEvent(event);
  }
}

// ---- the screen ----

JournalEntriesScreen::JournalEntriesScreen(ScreenContext& context, MockDbService& store, QWidget* parent)
    : ListPage(backTitleBar(QStringLiteral("Journal Entries")), parent),
      state_(new JournalEntriesState(context, store, this)) {
  connect(titleBar(), &ui::TitleBar::backClicked, this, [&context] { context.pop(); });

  reports_ = titleBar()->addIconAction(ui::Icon::receiptLong, QStringLiteral("Reports (Ctrl+R)"));
  // The state is the receiver, so the connection ends with it. The shortcut below launches the
  // same task.
  connect(reports_, &QAbstractButton::clicked, state_, [this] { state_->launch(&JournalEntriesState::_openReports); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  // Ctrl+R works only while the focus is in this screen or one of its children.
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  connect(shortcut, &QShortcut::activated, state_, [this] { state_->launch(&JournalEntriesState::_openReports); });

  model_ = new JournalTreeModel(state_, this);
  list_ = new JournalTreeView;
  // The list stops short of the floating button, so it never covers the last card's menu.
  if (state_->isAdmin()) list_->setRoomBelow(72);
  list_->setModel(model_);
  // The model may be asked after the view is gone; the QPointer is null by then and the card
  // counts as folded.
  model_->setUnfolded(
      [list = QPointer<JournalTreeView>(list_)](const QModelIndex& card) { return list && list->isExpanded(card); });
  connect(list_, &QTreeView::expanded, model_, &JournalTreeModel::foldChanged);
  connect(list_, &QTreeView::collapsed, model_, &JournalTreeModel::foldChanged);
  auto* empty = new ui::Label(QStringLiteral("No journal entries found."), ui::text::mutedLine);
  empty->setAlignment(Qt::AlignCenter);
  setRows(list_, empty);
  // A query equal to the last one makes setFilter emit nothing, so no reset follows; the explicit
  // update repaints the highlight in that case too.
  addFilter([this](const QString& typed) {
    state_->setFilter(typed);
    list_->cardDelegate()->setHighlight(search::Query(typed));
    list_->viewport()->update();
  });

  if (state_->isAdmin()) {
    auto* add = new ui::FloatingButton(ui::Icon::add);
    add->setToolTip(QStringLiteral("New Journal Entry"));
    connect(add, &QAbstractButton::clicked, state_, [this] { state_->launch(&JournalEntriesState::_newEntry); });
    setAddButton(add);
    auto* make = new QShortcut(QKeySequence::New, this);
    connect(make, &QShortcut::activated, state_, [this] { state_->launch(&JournalEntriesState::_newEntry); });
  }

  // The view emits this for cards only, so the row is a row of the state's shown entries.
  connect(list_, &JournalTreeView::menuRequested, this,
          [this](const QModelIndex& index, const QPoint& pos) { openMenu(index.row(), pos); });
  connect(state_, &JournalEntriesState::entriesChanged, this, &JournalEntriesScreen::showEntries);
  const auto showPage = [this] { showRows(static_cast<int>(state_->entries().size()), state_->isLoading()); };
  // The model connected to these signals when it was built, and Qt calls slots in the order of
  // connection, so it has finished its row change before the page counts the rows.
  connect(state_, &JournalEntriesState::entryRemoved, this, showPage);
  connect(state_, &JournalEntriesState::entryInserted, this, showPage);
  // The state read its list in its constructor, before anything here was connected, so the first
  // showing is done by hand.
  showEntries();
}

void JournalEntriesScreen::showEntries() {
  // The model reads the state's list in place: a reset is all it needs.
  model_->reset();
  showRows(static_cast<int>(state_->entries().size()), state_->isLoading());
}

ui::PopupMenu* JournalEntriesScreen::openMenu(int row, const QPoint& globalPos) {
  if (row < 0 || row >= state_->entries().size()) return nullptr;
  // A copy, because the list may change while the menu is open and the row may then hold another
  // entry.
  const JournalEntry entry = state_->entries().at(row);
  auto* menu = new ui::PopupMenu(this);
  // The last argument is true for the delete item alone.
  for (const auto& [label, value] : state_->menuItems())
    menu->addItem(label, value, ui::Icon::none, value == QLatin1String(JournalEntriesState::kDelete));
  connect(menu, &ui::PopupMenu::triggered, state_,
          [this, entry](const QString& value) { state_->launch(&JournalEntriesState::_menuChosen, entry, value); });
  // The deletion waits for the event loop, so a handler still running for this menu can finish.
  // The pointer returned below is good only until then.
  connect(menu, &ui::PopupMenu::closed, menu, &QObject::deleteLater);
  menu->popup(globalPos);
  return menu;
}

}  // namespace venquil
