/*
 * Holds the rules of the staff page and the coroutines that remove, add and reset through the
 * store. The page state makes a dialog state for each request and announces it by signal. Both
 * dialog coroutines have the store verify the acting member's PIN before they write, and after
 * each wait they check that the dialog state still exists and is open. A failure shows an error
 * and leaves the dialog open for another try; success finishes the dialog and then shows a notice.
 */
#include "screens/staff/staff_management_screen_state.h"

#include <QPointer>

#include "backend/backend_error.h"
#include "core/ids.h"
#include "screens/kit/delete_flow.h"

namespace venquil {

// ---- the page ----

StaffManagementState::StaffManagementState(ScreenContext& context, MockDbService& store, QObject* parent)
    : ScreenState(context, parent), store_(store), model_(new BoundRecordList<Staff>(store.workspace(), this)) {
  // Found by the texts the row shows; never by the PIN.
  model_->setSearchText([](const Staff& member) { return member.name() + QStringLiteral("\nRole: ") + member.role(); });
  whenRowsChange(
      model_, this, [this] { Q_EMIT staffChanged(); }, true);
}

// The own card is recognised by id. When the store has no current staff member there is no own
// card to leave out, and an administrator may remove any.
bool StaffManagementState::canRemove(const Staff& member) const {
  if (!store_.isAdmin()) return false;
  const std::optional<Staff>& me = store_.currentStaff();
  return !me || me->id() != member.id();
}

bool StaffManagementState::canResetPin(const Staff& member) const {
  if (!store_.isAdmin()) return false;
  const std::optional<Staff>& me = store_.currentStaff();
  if (me && me->id() == member.id()) return false;
  // Reached by administrators on cards other than their own. A manager's card passes on the first
  // test; an owner's card passes only if the store says the acting member is an owner.
  return member.staffRole() != StaffRole::owner || store_.isOwner();
}

// The member is taken by value because the coroutine may outlive the caller's copy. The erase
// callback likewise captures the store pointer and the id, not this state.
QCoro::Task<> StaffManagementState::_remove(Staff member) {
  MockDbService* store = &store_;
  const QString id = member.id();
  Deletion deletion{
      .erase = [store, id] { return store->deleteStaff(id); },
      .failurePrefix = QStringLiteral("Error removing staff: "),
      .deleted = ui::Notice{.message = QStringLiteral("Staff member removed.")},
  };
  auto deleting = confirmThenDelete(*this, std::move(deletion));
  co_await std::move(deleting);
}

AddStaffState* StaffManagementState::_showAddStaffDialog() {
  // Checked here as well as by leaving out the buttons, so other callers are held to the same rule
  // and must expect null.
  if (!isAdmin()) return nullptr;
  auto* dialog = new AddStaffState(*this);
  Q_EMIT addStaffOpened(dialog);
  return dialog;
}

ResetPinState* StaffManagementState::_showResetPinDialog(const Staff& member) {
  if (!canResetPin(member)) return nullptr;
  auto* dialog = new ResetPinState(*this, member);
  Q_EMIT resetPinOpened(dialog);
  return dialog;
}

// ---- the dialog ----

AddStaffState::AddStaffState(StaffManagementState& screen)
    : DialogState(screen),
      screen_(screen),
      adminPin_(new ui::TextController(this)),
      name_(new ui::TextController(this)),
      pin_(new ui::TextController(this)) {}

// The order counts: the drop-down's indexes are positions in this list.
QStringList AddStaffState::roles() {
  return {QStringLiteral("Staff"), QStringLiteral("Manager"), QStringLiteral("Admin")};
}

void AddStaffState::setRole(const QString& role) {
  // Returning on an unchanged role keeps the drop-down and the state from answering each other
  // without end.
  if (role == role_ || !roles().contains(role)) return;
  role_ = role;
  Q_EMIT roleChanged(role_);
}

QCoro::Task<> AddStaffState::_add() {
  // A second press while the PIN is checked or the profile saved would add
  // the member twice.
  if (isBusy() || isSaving() || isClosed()) co_return;
  // After a wait this object may be gone, so the store and context, which outlive it, are kept in
  // locals and self tells whether members may still be touched.
  QPointer<AddStaffState> self(this);
  MockDbService* store = &screen_.store_;
  ScreenContext* context = &this->context();
  const QString entered = adminPin_->text();

  // The store answers for the member who is working, off the UI thread.
  setBusy(true);
  auto check = store->verifyPinOffThread(entered);
  const bool authorized = co_await std::move(check);
  // self has to be tested first, since isClosed() is itself a call on this object.
  if (!self || isClosed()) co_return;
  setBusy(false);
  if (!authorized) {
    context->showError(QStringLiteral("Invalid Admin PIN"));
    co_return;
  }
  // Read after the check, so edits made while it ran are included. There is no wait between
  // setBusy(false) and setSaving(true), so no second press can slip in between.
  const QString newPin = pin_->text();
  if (newPin.size() < kMinPinLength) {
    context->showError(QStringLiteral("PIN must be at least 4 digits."));
    co_return;
  }

  setSaving(true);
  const std::optional<Company>& company = store->currentCompany();
  QString failure;
  try {
    // The member lives in the coroutine's frame and so stays valid for the whole wait on addStaff.
    const Staff member({
        .id = ids::make(ids::kNoPrefix),
        .companyId = company ? company->id() : QString(),
        .name = name_->text(),
        .role = role_,
        .pin = newPin,
    });
    auto adding = store->addStaff(member);
    co_await std::move(adding);
  } catch (const std::exception& error) {
    // Kept as text so that both outcomes pass the check below before any member is used.
    failure = errorText(error);
  }
  if (!self || isClosed()) co_return;
  if (!failure.isEmpty()) {
    setSaving(false);
    context->showError(QStringLiteral("Error adding staff: ") + failure);
    co_return;
  }
  finish();
  context->showNotice(QStringLiteral("Staff member added!"));
}

}  // namespace venquil

namespace venquil {

// ---- resetting a PIN ----

ResetPinState::ResetPinState(StaffManagementState& screen, Staff member)
    : DialogState(screen),
      screen_(screen),
      member_(std::move(member)),
      adminPin_(new ui::TextController(this)),
      pin_(new ui::TextController(this)) {}

QCoro::Task<> ResetPinState::_reset() {
  if (isBusy() || isClosed()) co_return;
  QPointer<ResetPinState> self(this);
  MockDbService* store = &screen_.store_;
  ScreenContext* context = &this->context();
  const QString entered = adminPin_->text();
  // Unlike _add, this reads both PINs before the first wait and tests the length first: a new PIN
  // of 3 characters is refused without verifying the administrator's.
  const QString newPin = pin_->text();
  const QString staffId = member_.id();
  const QString name = member_.name();
  if (newPin.size() < AddStaffState::kMinPinLength) {
    context->showError(QStringLiteral("PIN must be at least 4 digits."));
    co_return;
  }
  setBusy(true);
  auto check = store->verifyPinOffThread(entered);
  const bool authorized = co_await std::move(check);
  if (!self || isClosed()) co_return;
  if (!authorized) {
    setBusy(false);
    context->showError(QStringLiteral("Invalid Admin PIN"));
    co_return;
  }
  // A refusal can come back as the answer or be thrown; both end up in this one variable, and an
  // empty one means the PIN was reset.
  Refusal refusal;
  try {
    auto resetting = store->resetPin(staffId, newPin);
    Refusal answer = co_await std::move(resetting);
    refusal = std::move(answer);
  } catch (const std::exception& error) {
    refusal = errorText(error);
  }
  if (!self || isClosed()) co_return;
  setBusy(false);
  if (refusal) {
    context->showError(QStringLiteral("Error resetting PIN: ") + *refusal);
    co_return;
  }
  finish();
  // Uses only locals, so the notice does not depend on the state after finish().
  context->showNotice(QStringLiteral("PIN reset for ") + name + u'.');
}

}  // namespace venquil
