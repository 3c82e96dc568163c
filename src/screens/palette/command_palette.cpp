/*
 * Shows the state's results under a text field and turns typing, keys and row activation into
 * calls on that state. Typed text goes to the state, which answers with resultsChanged, and the
 * model is then filled anew. A choice goes to the state as a row number, and its done signal
 * accepts the dialog. The list's current index is the only record of which row is marked.
 */
#include "screens/palette/command_palette.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/card_list.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

ui::Icon iconOf(CommandPaletteState::Kind kind) {
  switch (kind) {
    case CommandPaletteState::Kind::action:
      return ui::Icon::arrowForward;
    case CommandPaletteState::Kind::client:
      return ui::Icon::group;
    case CommandPaletteState::Kind::item:
      return ui::Icon::shoppingBag;
    case CommandPaletteState::Kind::invoice:
      return ui::Icon::receipt;
    case CommandPaletteState::Kind::account:
      return ui::Icon::accountBalance;
    case CommandPaletteState::Kind::entry:
      return ui::Icon::quill;
  }
  return ui::Icon::none;
}

constexpr int kShownRows = 6;

}  // namespace

CommandPalette::CommandPalette(CommandPaletteState* state, QWidget* parent)
    : ui::Dialog(parent), state_(state), field_(new ui::TextField), list_(new ui::CardListView) {
  state->setParent(this);
  setTitle(QStringLiteral("Go to or do"));
  setContentWidth(560);
  setContentScrollable(false);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  field_->setHint(QStringLiteral("Type a name, a number or an action"));
  field_->setLeadingIcon(ui::Icon::search);
  layout->addWidget(field_);
  model_ = new RecordListModel<CommandPaletteState::Result>(
      [](const CommandPaletteState::Result& result, int role) -> QVariant {
        switch (role) {
          case ui::card_role::title:
            return result.title;
          case ui::card_role::subtitle:
            return result.detail;
          case ui::card_role::avatarIcon:
            return static_cast<int>(iconOf(result.kind));
          case ui::card_role::avatarTone:
            return static_cast<int>(result.kind == CommandPaletteState::Kind::action
                                        ? ui::AvatarTone::tertiaryContainer
                                        : ui::AvatarTone::secondaryContainer);
          default:
            return {};
        }
      },
      this);
  list_->setModel(model_);
  // The field keeps the focus; the list only shows which row Enter takes.
  list_->setFocusPolicy(Qt::NoFocus);
  ui::markCurrentRow(list_);
  list_->setFixedHeight(kShownRows * ui::CardListDelegate::kCardHeight);
  layout->addWidget(list_);
  setContent(content);

  // setQuery emits resultsChanged before it returns, so the rows are already the new ones when the
  // highlight is set from the same text.
  connect(field_, &ui::TextField::textChanged, state_, [this](const QString& typed) {
    state_->setQuery(typed);
    list_->cardDelegate()->setHighlight(search::Query(typed));
  });
  connect(state_, &CommandPaletteState::resultsChanged, this, &CommandPalette::showResults);
  connect(state_, &CommandPaletteState::done, this, &QDialog::accept);
  connect(list_, &ui::CardListView::rowActivated, this,
          [this](const QModelIndex& index) { state_->choose(index.row()); });
  // Key presses go to the inner editor, which has the focus, so they are caught there before it
  // handles them.
  field_->editor()->installEventFilter(this);
  // The state ran its first, empty query in its own constructor, before anything was connected
  // here, so those results are fetched directly.
  showResults();
}

int CommandPalette::currentRow() const { return list_->currentIndex().isValid() ? list_->currentIndex().row() : -1; }

void CommandPalette::showResults() {
  model_->setRecords(state_->results());
  // Each new set of results marks its first row again, so Enter takes the top result unless the
  // member moves.
  if (model_->size() > 0) list_->setCurrentIndex(model_->index(0));
}

void CommandPalette::moveBy(int rows) {
  // With no rows the upper bound below would be -1, and std::clamp must not get an upper bound
  // under its lower one.
  if (model_->size() == 0) return;
  // Moves stop at the ends: with 4 rows and row 1 marked, a page down asks for 7 and gets 3.
  const int row = std::clamp(currentRow() + rows, 0, model_->size() - 1);
  list_->setCurrentIndex(model_->index(row));
  list_->scrollTo(model_->index(row));
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_->editor() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Down:
        moveBy(1);
        return true;
      case Qt::Key_Up:
        moveBy(-1);
        return true;
      case Qt::Key_PageDown:
        moveBy(kShownRows);
        return true;
      case Qt::Key_PageUp:
        moveBy(-kShownRows);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // With nothing marked this passes -1, which choose() ignores.
        state_->choose(currentRow());
        return true;
      default:
        break;
    }
  }
  return ui::Dialog::eventFilter(watched, event);
}

}  // namespace venquil
