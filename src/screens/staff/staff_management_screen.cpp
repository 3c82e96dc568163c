/*
 * Builds the staff page and its two dialogs as views over state objects. Text fields are bound to
 * the state's controllers, buttons launch the state's coroutines, and the state's signals decide
 * what is shown. An add or reset click goes to the page state, which makes a dialog state and
 * emits a signal; the page answers that signal by opening the matching dialog around it. The
 * dialogs hold their state in a QPointer and check it before use, so a deleted state turns their
 * actions into no-ops. Permissions are asked of the page state both when a card is described and
 * again when it is clicked.
 */
#include "screens/staff/staff_management_screen.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "screens/dialog_binding.h"
#include "screens/kit/page.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/scaffold.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_styles.h"

namespace venquil {
namespace {

// The card list stops short of the floating button, so it never covers the
// last card's delete button.
class StaffList : public ui::CardListView {
 public:
  // setViewportMargins is protected in QAbstractScrollArea, hence the subclass. The 72 pixels are
  // kept free at the bottom only when there is a floating button, so a member without one gets the
  // full height.
  explicit StaffList(bool roomForButton) {
    if (roomForButton) setViewportMargins(0, 0, 0, 72);
  }
};

// The field comes back without a parent; adding it to a layout hands it over to the dialog's
// widgets. The minimum length is not enforced here but in the states' _add and _reset.
ui::TextField* obscuredPinField(const QString& label) {
  auto* field = new ui::TextField(label);
  field->setLeadingIcon(ui::Icon::lock);
  field->setObscured(true);
  field->setInputKind(ui::InputKind::number);
  return field;
}

}  // namespace

// ---- the dialog ----

AddStaffDialog::AddStaffDialog(AddStaffState* state, QWidget* parent) : ui::Dialog(parent), state_(state) {
  setTitle(QStringLiteral("Add Staff Member"));
  setContentWidth(400);
  // The fields or the spinner, one of them shown, so the card fits the one
  // on show rather than the taller.
  auto* content = new QWidget;
  auto* pages = new QVBoxLayout(content);
  pages->setContentsMargins(0, 0, 0, 0);

  fields_ = new QWidget;
  auto* layout = new QVBoxLayout(fields_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* required = new ui::Label(QStringLiteral("Authorized Admin PIN required."), ui::text::errorLine);
  layout->addWidget(required);
  adminPin_ = obscuredPinField(QStringLiteral("YOUR Admin PIN"));
  // The typed text lives in the state's controller, so _add reads it there and the dialog never
  // copies it over on submit.
  adminPin_->bind(state->adminPin());
  layout->addWidget(adminPin_);
  layout->addWidget(new ui::Divider);
  name_ = new ui::TextField(QStringLiteral("Staff Name"));
  name_->setLeadingIcon(ui::Icon::person);
  name_->bind(state->name());
  layout->addWidget(name_);
  role_ = new ui::DropDown(QStringLiteral("Role"));
  role_->setItems(AddStaffState::roles());
  // The drop-down works with positions and the state with texts; roles() gives the mapping in both
  // directions. The starting role "Staff" is found at 0.
  role_->setCurrentIndex(static_cast<int>(AddStaffState::roles().indexOf(state->role())));
  // value() gives an empty string for an index outside the list, and setRole ignores that. The
  // state is the context object, so the connection ends with it.
  connect(role_, &ui::DropDown::activated, state,
          [state](int index) { state->setRole(AddStaffState::roles().value(index)); });
  // The way back, for a role set on the state: "Manager" selects index 1. This cannot go round in
  // circles, because setRole returns early when the role is already the current one.
  connect(state, &AddStaffState::roleChanged, role_, [this](const QString& role) {
    role_->setCurrentIndex(static_cast<int>(AddStaffState::roles().indexOf(role)));
  });
  layout->addWidget(role_);
  pin_ = obscuredPinField(QStringLiteral("New Staff PIN"));
  pin_->bind(state->pin());
  layout->addWidget(pin_);
  pages->addWidget(fields_);

  saving_ = new QWidget;
  saving_->setFixedHeight(100);
  auto* savingLayout = new QVBoxLayout(saving_);
  savingLayout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
  saving_->hide();
  pages->addWidget(saving_);
  setContent(content);

  cancel_ = addAction(QStringLiteral("Cancel"));
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
  add_ = addAction(QStringLiteral("Add Staff"), ui::ButtonKind::filled);
  connect(add_, &QAbstractButton::clicked, this, &AddStaffDialog::submit);
  // Enter walks the fields top to bottom and adds from the last one.
  connect(adminPin_, &ui::TextField::submitted, this, [this] { name_->editor()->setFocus(Qt::TabFocusReason); });
  connect(name_, &ui::TextField::submitted, this, [this] { pin_->editor()->setFocus(Qt::TabFocusReason); });
  // Enter gets here even while the button is disabled; the check at the top of _add is what stops
  // a second run.
  connect(pin_, &ui::TextField::submitted, this, &AddStaffDialog::submit);

  // Both signals lead to the same method, which reads both flags afresh, so the order in which
  // they arrive does not matter.
  connect(state, &AddStaffState::savingChanged, this, &AddStaffDialog::showState);
  connect(state, &AddStaffState::busyChanged, this, &AddStaffDialog::showState);
  bindDialogState(this, state);
  // The signals only report changes, so the first picture has to be drawn by hand.
  showState();
  adminPin_->editor()->setFocus();
}

// isHidden() looks at the widget's own flag. isVisible() would also be false whenever the dialog
// itself is not on screen.
bool AddStaffDialog::showsSpinner() const { return !saving_->isHidden(); }

void AddStaffDialog::submit() {
  if (state_) state_->launch(&AddStaffState::_add);
}

// Checking the PIN leaves the fields in place with the button busy; saving swaps them for the
// spinner. The button is enabled only when neither is going on.
void AddStaffDialog::showState() {
  if (!state_) return;
  const bool saving = state_->isSaving();
  fields_->setVisible(!saving);
  saving_->setVisible(saving);
  // While the PIN is checked the button turns, so a second press is not
  // taken for a slow first one.
  add_->setBusy(state_->isBusy());
  add_->setEnabled(!saving && !state_->isBusy());
}

// ---- resetting a PIN ----

ResetPinDialog::ResetPinDialog(ResetPinState* state, QWidget* parent) : ui::Dialog(parent), state_(state) {
  setTitle(QStringLiteral("Reset PIN"));
  setContentWidth(400);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* lead = new ui::Label(QStringLiteral("Set a new PIN for ") + state->member().name() +
                             QStringLiteral(". Their current PIN is not needed."));
  lead->setWordWrap(true);
  layout->addWidget(lead);
  auto* required = new ui::Label(QStringLiteral("Authorized Admin PIN required."), ui::text::errorLine);
  layout->addWidget(required);
  adminPin_ = obscuredPinField(QStringLiteral("YOUR Admin PIN"));
  adminPin_->bind(state->adminPin());
  layout->addWidget(adminPin_);
  pin_ = obscuredPinField(QStringLiteral("New PIN"));
  pin_->bind(state->pin());
  layout->addWidget(pin_);
  setContent(content);

  auto* cancel = addAction(QStringLiteral("Cancel"));
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  reset_ = addAction(QStringLiteral("Reset PIN"), ui::ButtonKind::filled);
  connect(reset_, &QAbstractButton::clicked, this, &ResetPinDialog::submit);
  connect(adminPin_, &ui::TextField::submitted, this, [this] { pin_->editor()->setFocus(Qt::TabFocusReason); });
  connect(pin_, &ui::TextField::submitted, this, &ResetPinDialog::submit);

  // One signal is enough here: _reset stays busy from the PIN check to the end of the reset and
  // has no separate saving phase.
  connect(state, &ResetPinState::busyChanged, this, &ResetPinDialog::showState);
  bindDialogState(this, state);
  showState();
  adminPin_->editor()->setFocus();
}

void ResetPinDialog::submit() {
  if (state_) state_->launch(&ResetPinState::_reset);
}

void ResetPinDialog::showState() {
  if (!state_) return;
  reset_->setBusy(state_->isBusy());
  reset_->setEnabled(!state_->isBusy());
}

// ---- the page ----

StaffManagementScreen::StaffManagementScreen(ScreenContext& context, MockDbService& store, QWidget* parent)
    : ListPage(backTitleBar(QStringLiteral("Staff Management")), parent),
      context_(context),
      state_(new StaffManagementState(context, store, this)) {
  connect(titleBar(), &ui::TitleBar::backClicked, this, [&context] { context.pop(); });
  // Read once, when the page is built: a later change of rights neither adds nor removes these
  // buttons. _showAddStaffDialog asks again on each click.
  const bool admin = state_->isAdmin();
  if (admin) {
    addAction_ = titleBar()->addIconAction(ui::Icon::personAdd, QStringLiteral("Add Staff Member"));
    connect(addAction_, &QAbstractButton::clicked, state_, [this] { state_->_showAddStaffDialog(); });
    auto* add = new ui::FloatingButton(ui::Icon::add, QStringLiteral("New Staff"));
    connect(add, &QAbstractButton::clicked, state_, [this] { state_->_showAddStaffDialog(); });
    setAddButton(add);
  }

  StaffManagementState* state = state_;
  model_ = state_->model();
  // The callback captures the state, which owns the model, and not the page.
  model_->setDescribe([state](const Staff& member, int role) -> QVariant {
    switch (role) {
      case ui::card_role::title:
        return member.name();
      case ui::card_role::subtitle:
        return QStringLiteral("Role: ") + member.role();
      case ui::card_role::avatarIcon:
        return static_cast<int>(ui::Icon::person);
      // Icons, tones and tips are parallel lists matched by position, so all three must test the
      // same conditions in the same order. An administrator who is not the owner sees two entries
      // on a manager's card, but only the delete entry, at position 0, on the owner's.
      case ui::card_role::actions: {
        QVariantList icons;
        if (state->canResetPin(member)) icons << static_cast<int>(ui::Icon::lockReset);
        if (state->canRemove(member)) icons << static_cast<int>(ui::Icon::deleteOutline);
        return icons.isEmpty() ? QVariant() : QVariant(icons);
      }
      case ui::card_role::actionTones: {
        QVariantList tones;
        if (state->canResetPin(member)) tones << static_cast<int>(ui::RowTone::normal);
        if (state->canRemove(member)) tones << static_cast<int>(ui::RowTone::danger);
        return tones;
      }
      case ui::card_role::actionTips: {
        QStringList tips;
        if (state->canResetPin(member)) tips << QStringLiteral("Reset PIN");
        if (state->canRemove(member)) tips << QStringLiteral("Remove");
        return tips;
      }
      default:
        return {};
    }
  });
  list_ = new StaffList(admin);
  list_->setModel(model_);
  // No empty message: the member looking is always on the list.
  setRows(list_);
  // The model drops the rows that don't match, while the delegate marks the typed text in those
  // that stay. Staying rows have not changed as data, so the repaint is asked for explicitly.
  addFilter([this](const QString& typed) {
    model_->setFilter(typed);
    list_->cardDelegate()->setHighlight(search::Query(typed));
    list_->viewport()->update();
  });
  whenRowsChange(model_, this, [this] { showRows(model_->size()); });
  // The state loads its list on construction, before the page listens, so the first count is
  // passed on here.
  showRows(model_->size());
  connect(list_, &ui::CardListView::actionClicked, this, &StaffManagementScreen::actOn);

  connect(state_, &StaffManagementState::addStaffOpened, this, &StaffManagementScreen::openDialog);
  connect(state_, &StaffManagementState::resetPinOpened, this, &StaffManagementScreen::openResetPinDialog);
  // The page takes the focus, so Esc leaves at once.
  setFocusPolicy(Qt::StrongFocus);
  setFocus();
}

// The row is checked against the model's present size, as the list may have shrunk since the
// click. The member is copied out, because the deletion goes on after this method returns and the
// rows may move meanwhile.
void StaffManagementScreen::removeAt(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= model_->size()) return;
  const Staff member = model_->at(index.row());
  if (!state_->canRemove(member)) return;
  state_->launch(&StaffManagementState::_remove, member);
}

// The action is a position among the buttons the card really has. With both, 0 resets and 1
// removes; where canResetPin is false, 0 is the delete button and falls through to removeAt.
void StaffManagementScreen::actOn(const QModelIndex& index, int action) {
  if (!index.isValid() || index.row() >= model_->size()) return;
  const Staff member = model_->at(index.row());
  // The card's buttons are Reset PIN (when it may) and then Remove.
  if (action == 0 && state_->canResetPin(member)) {
    state_->_showResetPinDialog(member);
    return;
  }
  removeAt(index);
}

void StaffManagementScreen::openResetPinDialog(ResetPinState* state) {
  resetDialog_ = new ResetPinDialog(state, this);
  // open() returns at once instead of waiting for the dialog to close; the outcome is handled in
  // ResetPinState, not here.
  resetDialog_->open();
}

void StaffManagementScreen::openDialog(AddStaffState* state) {
  dialog_ = new AddStaffDialog(state, this);
  dialog_->open();
}

void StaffManagementScreen::keyPressEvent(QKeyEvent* event) {
  // Only a bare Esc leaves the page; with a modifier held it goes on to the default handling.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    context_.pop();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace venquil
