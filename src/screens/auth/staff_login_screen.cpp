#include "screens/auth/staff_login_screen.h"

#include <QVBoxLayout>

#include "screens/dialog_binding.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"

namespace venquil {

StaffLoginScreen::StaffLoginScreen(ScreenContext& context, MockDbService& store, Company company, QWidget* parent)
    : QWidget(parent), state_(new StaffLoginState(context, store, std::move(company), this)) {
  auto* scaffold = new ui::Scaffold;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold);

  auto* bar = new ui::TitleBar(state_->company().name());
  bar->setCentered(true);
  bar->setStyle(ui::TitleBarStyle::elevated);
  bar->setBackButton(true);
  ScreenContext* pages = &context;
  connect(bar, &ui::TitleBar::backClicked, this, [pages] { pages->pop(); });
  scaffold->setTitleBar(bar);

  auto* body = new ui::ScrollColumn(600, 24);
  scaffold->setBody(body);
  body->addWidget(new ui::Label(QStringLiteral("Who is logging in?"), &ui::Typography::headlineSmall));
  body->addWidget(new ui::Label(QStringLiteral("Select your staff profile"), &ui::Typography::bodyMedium,
                                &ui::ColorScheme::onSurfaceVariant));
  body->addSpacing(16);
  for (const Staff& member : state_->staff()) {
    auto* card = new ui::Card;
    auto* row = new ui::ListRow(member.name(), QStringLiteral("Role: ") + member.role());
    row->setTitleBold(true);
    row->setClickable(true);
    auto* avatar = new ui::Avatar(20);
    // A profile without a name still gets a recognisable circle.
    if (member.name().isEmpty())
      avatar->setIcon(ui::Icon::person);
    else
      avatar->setInitials(member.name().left(1).toUpper());
    row->setLeading(avatar);
    row->addTrailing(new ui::IconLabel(ui::Icon::login, 20));
    connect(row, &QAbstractButton::clicked, state_, [this, member] { state_->_showPinDialog(member); });
    card->contentLayout()->addWidget(row);
    body->addWidget(card);
    rows_.append(row);
  }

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
  pin_->setHelperText(kSamplePinHint.toString());
  pin_->bind(state->pin());
  setContent(pin_);
  cancel_ = addAction(QStringLiteral("Cancel"));
  login_ = addAction(QStringLiteral("Login"), ui::ButtonKind::filled);
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(login_, &QAbstractButton::clicked, this, [this] {
    if (state_) state_->launch(&StaffPinState::_login);
  });
  connect(state, &StaffPinState::busyChanged, login_, [this](bool checking) { login_->setBusy(checking); });
  bindDialogState(this, state);
}

void StaffPinDialog::showEvent(QShowEvent* event) {
  ui::Dialog::showEvent(event);
  pin_->editor()->setFocus(Qt::OtherFocusReason);
}

}  // namespace venquil
