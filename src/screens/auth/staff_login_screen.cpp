/*
 * Shows a company's staff profiles as cards and asks for the PIN of the one chosen. A click on a
 * card goes to the state's _showPinDialog, and the pinDialogOpened signal brings a StaffPinState,
 * around which the screen opens a StaffPinDialog. The PIN is checked by that state's _login; the
 * widgets here pass on input and show progress.
 */
#include "screens/auth/staff_login_screen.h"

#include <QVBoxLayout>

#include "screens/dialog_binding.h"
#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

// One card row of a profile: its initial, name and role, and a login mark.
QVariant staffRow(const Staff& member, int role) {
  switch (role) {
    case ui::card_role::title:
      return member.name();
    case ui::card_role::subtitle:
      return QStringLiteral("Role: ") + member.role();
    // A profile without a name still gets a recognisable circle.
    case ui::card_role::avatarText:
      // Exactly one of this role and avatarIcon gives a value: "ann" yields the letter "A" and no
      // icon, an empty name yields the person icon and no letter.
      return member.name().isEmpty() ? QVariant() : QVariant(member.name().left(1).toUpper());
    case ui::card_role::avatarIcon:
      return member.name().isEmpty() ? QVariant(static_cast<int>(ui::Icon::person)) : QVariant();
    case ui::card_role::actions:
      return QVariantList{static_cast<int>(ui::Icon::login)};
    case ui::card_role::actionTips:
      return QStringList{QStringLiteral("Login")};
    default:
      return {};
  }
}

}  // namespace

StaffLoginScreen::StaffLoginScreen(ScreenContext& context, MockDbService& store, Company company, QWidget* parent)
    : QWidget(parent), state_(new StaffLoginState(context, store, std::move(company), this)) {
  auto* scaffold = pageScaffold(this);

  // The name is read from the state because `company` was moved into it above and can no longer be
  // relied on.
  auto* bar = backTitleBar(state_->company().name());
  bar->setCentered(true);
  ScreenContext* pages = &context;
  connect(bar, &ui::TitleBar::backClicked, this, [pages] { pages->pop(); });
  scaffold->setTitleBar(bar);

  auto* body = new ui::ScrollColumn(600, 24);
  scaffold->setBody(body);
  body->addWidget(new ui::Label(QStringLiteral("Who is logging in?"), ui::text::screenTitle));
  body->addWidget(new ui::Label(QStringLiteral("Select your staff profile"), ui::text::mutedLine));
  body->addSpacing(16);
  model_ = state_->model();
  model_->setDescribe(staffRow);
  list_ = new ui::CardListView;
  list_->setModel(model_);
  // The page scrolls, not the list: it is as tall as its cards.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Measured once, without a real row, so every card is taken to be equally tall. With a height of
  // 70, three profiles make the list 210 pixels high and an empty model makes it 0.
  const int rowHeight = list_->cardDelegate()->sizeHint(QStyleOptionViewItem(), QModelIndex()).height();
  const auto fitRows = [this, rowHeight] { list_->setFixedHeight(model_->rowCount() * rowHeight); };
  whenRowsChange(model_, this, fitRows);
  // The connection only reacts to later changes; this call sizes the list for the rows already in
  // the model.
  fitRows();
  const auto choose = [this](const QModelIndex& index) {
    // The profile is looked up by row at the moment of the click, so it matches the model as it
    // then stands.
    if (index.isValid()) state_->_showPinDialog(model_->at(index.row()));
  };
  connect(list_, &ui::CardListView::rowActivated, this, choose);
  // The login mark is the only action on a card, so clicking it does the same as choosing the
  // card, and the slot need not ask which action it was.
  connect(list_, &ui::CardListView::actionClicked, this, choose);
  body->addWidget(list_);

  // Each opening makes a new dialog around the state it is handed, and `dialog_` points to the
  // latest one. open() returns at once, so the page does not wait here for the PIN.
  connect(state_, &StaffLoginState::pinDialogOpened, this, [this](StaffPinState* pinState) {
    dialog_ = new StaffPinDialog(pinState, this);
    dialog_->open();
  });
}

StaffPinDialog::StaffPinDialog(StaffPinState* state, QWidget* parent) : ui::Dialog(parent), state_(state) {
  setTitle(QStringLiteral("Login as ") + state->member().name());
  pin_ = new ui::TextField(QStringLiteral("Enter PIN Code"));
  pin_->setObscured(true);
  pin_->setInputKind(ui::InputKind::number);
  pin_->setHelperText(state->pinHint());
  pin_->bind(state->pin());
  setContent(pin_);
  cancel_ = addAction(QStringLiteral("Cancel"));
  login_ = addAction(QStringLiteral("Login"), ui::ButtonKind::filled);
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(login_, &QAbstractButton::clicked, this, [this] {
    if (state_) state_->launch(&StaffPinState::_login);
  });
  // Enter in the PIN field logs in, as the button does.
  connect(pin_, &ui::TextField::submitted, this, [this] {
    // A key press does not go through the button, so a check already running is looked for here
    // before another starts.
    if (state_ && !state_->isBusy()) state_->launch(&StaffPinState::_login);
  });
  connect(state, &StaffPinState::busyChanged, login_, [this](bool checking) { login_->setBusy(checking); });
  bindDialogState(this, state);
}

// The base class handles the event first; then the cursor goes to the PIN field, so that the user
// can type without clicking.
void StaffPinDialog::showEvent(QShowEvent* event) {
  ui::Dialog::showEvent(event);
  pin_->editor()->setFocus(Qt::OtherFocusReason);
}

}  // namespace venquil
