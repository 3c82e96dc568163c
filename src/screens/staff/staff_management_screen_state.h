#pragma once
// What the staff management page knows and does: the current company's
// staff profiles, removing one, and the add-staff dialog that asks for the
// acting administrator's own PIN before it makes a profile.
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include "models/staff.h"
#include "screens/dialog_state.h"
#include "screens/kit/record_list_model.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

class AddStaffState;
class ResetPinState;

class StaffManagementState : public ScreenState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state. The list is loaded at once.
  StaffManagementState(ScreenContext& context, MockDbService& store, QObject* parent = nullptr);

  // The current company's staff in the store's order, as the store holds them now.
  [[nodiscard]] const QList<Staff>& staff() const { return model_->records(); }
  // The same as a model for the page's list; it belongs to this state.
  [[nodiscard]] BoundRecordList<Staff>* model() const { return model_; }
  // Whether the add buttons show.
  [[nodiscard]] bool isAdmin() const { return store_.isAdmin(); }
  // Whether the member's card has a delete button: administrators, on every
  // card but their own.
  [[nodiscard]] bool canRemove(const Staff& member) const;
  // Whether the member's card has "Reset PIN": administrators, on every card
  // but their own (they change their own), and the owner's card only for
  // the owner.
  [[nodiscard]] bool canResetPin(const Staff& member) const;

  // A card's delete button. There is no question first: the store refuses
  // what the member may not do.
  QCoro::Task<> _remove(Staff member);
  // The add buttons: a fresh dialog state, also announced through
  // addStaffOpened; null for a member who may not add.
  AddStaffState* _showAddStaffDialog();
  // A card's "Reset PIN": a fresh dialog state, also announced through
  // resetPinOpened; null where canResetPin is false.
  ResetPinState* _showResetPinDialog(const Staff& member);

 Q_SIGNALS:
  // Members came, went or changed.
  void staffChanged();
  void addStaffOpened(venquil::AddStaffState* dialog);
  void resetPinOpened(venquil::ResetPinState* dialog);

 private:
  friend class AddStaffState;
  friend class ResetPinState;

  MockDbService& store_;
  BoundRecordList<Staff>* model_;
};

// The add-staff dialog, made fresh each time it opens. isBusy() while the
// acting administrator's PIN is checked, isSaving() while the profile is added.
class AddStaffState : public DialogState {
  Q_OBJECT
 public:
  // The shortest PIN a new profile may have: a shorter one (an empty one
  // above all) would be a profile anyone can log into.
  static constexpr int kMinPinLength = 4;

  explicit AddStaffState(StaffManagementState& screen);

  [[nodiscard]] ui::TextController* adminPin() const { return adminPin_; }
  [[nodiscard]] ui::TextController* name() const { return name_; }
  [[nodiscard]] ui::TextController* pin() const { return pin_; }

  // "Staff", "Manager" and "Admin": stored exactly so.
  static QStringList roles();
  [[nodiscard]] const QString& role() const { return role_; }
  // A text outside roles() is ignored.
  void setRole(const QString& role);

  // "Add Staff".
  QCoro::Task<> _add();

 Q_SIGNALS:
  void roleChanged(const QString& role);

 private:
  StaffManagementState& screen_;
  ui::TextController* adminPin_;
  ui::TextController* name_;
  ui::TextController* pin_;
  QString role_ = QStringLiteral("Staff");
};

// The reset-PIN dialog: the acting administrator's own PIN, then the
// member's new one. isBusy() while either is worked on.
class ResetPinState : public DialogState {
  Q_OBJECT
 public:
  ResetPinState(StaffManagementState& screen, Staff member);

  [[nodiscard]] const Staff& member() const { return member_; }
  [[nodiscard]] ui::TextController* adminPin() const { return adminPin_; }
  [[nodiscard]] ui::TextController* pin() const { return pin_; }

  // "Reset PIN".
  QCoro::Task<> _reset();

 private:
  StaffManagementState& screen_;
  Staff member_;
  ui::TextController* adminPin_;
  ui::TextController* pin_;
};

}  // namespace venquil
