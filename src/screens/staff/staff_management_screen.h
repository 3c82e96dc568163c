#pragma once
// The staff management page, pushed over the shell: the company's staff as
// cards with "Reset PIN" and a delete button for administrators, and the
// add-staff and reset-PIN dialogs.
#include <QPointer>
#include <QWidget>

#include "screens/kit/record_list_model.h"
#include "screens/kit/record_views.h"
#include "screens/staff/staff_management_screen_state.h"
#include "ui/dialogs.h"

namespace venquil::ui {
class Button;
class CardListView;
class DropDown;
class FloatingButton;
class IconButton;
class TextField;
class TitleBar;
}  // namespace venquil::ui

namespace venquil {

// A modal dialog that a click outside closes; it ends its state when it closes.
class AddStaffDialog : public ui::Dialog {
  Q_OBJECT
 public:
  AddStaffDialog(AddStaffState* state, QWidget* parent);

  [[nodiscard]] AddStaffState* state() const { return state_; }
  [[nodiscard]] ui::TextField* adminPinField() const { return adminPin_; }
  [[nodiscard]] ui::TextField* nameField() const { return name_; }
  [[nodiscard]] ui::DropDown* roleField() const { return role_; }
  [[nodiscard]] ui::TextField* pinField() const { return pin_; }
  [[nodiscard]] ui::Button* cancelButton() const { return cancel_; }
  [[nodiscard]] ui::Button* addButton() const { return add_; }
  [[nodiscard]] bool showsSpinner() const;

 private:
  void showState();
  void submit();

  QPointer<AddStaffState> state_;
  QWidget* fields_;
  QWidget* saving_;
  ui::TextField* adminPin_;
  ui::TextField* name_;
  ui::DropDown* role_;
  ui::TextField* pin_;
  ui::Button* cancel_;
  ui::Button* add_;
};

// "Reset PIN" for one member; like the add-staff dialog, it ends its state
// when it closes.
class ResetPinDialog : public ui::Dialog {
  Q_OBJECT
 public:
  ResetPinDialog(ResetPinState* state, QWidget* parent);

  [[nodiscard]] ResetPinState* state() const { return state_; }
  [[nodiscard]] ui::TextField* adminPinField() const { return adminPin_; }
  [[nodiscard]] ui::TextField* pinField() const { return pin_; }
  [[nodiscard]] ui::Button* resetButton() const { return reset_; }

 private:
  void showState();
  void submit();

  QPointer<ResetPinState> state_;
  ui::TextField* adminPin_;
  ui::TextField* pin_;
  ui::Button* reset_;
};

class StaffManagementScreen : public ListPage {
  Q_OBJECT
 public:
  // `context` and `store` must outlive the screen.
  StaffManagementScreen(ScreenContext& context, MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] StaffManagementState* state() const { return state_; }
  [[nodiscard]] ui::CardListView* list() const { return list_; }
  [[nodiscard]] const RecordListModel<Staff>& model() const { return *model_; }
  // Null for a member who is not an administrator.
  [[nodiscard]] ui::IconButton* addAction() const { return addAction_; }
  [[nodiscard]] AddStaffDialog* dialog() const { return dialog_; }
  [[nodiscard]] ResetPinDialog* resetPinDialog() const { return resetDialog_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void openDialog(AddStaffState* state);
  void removeAt(const QModelIndex& index);
  void actOn(const QModelIndex& index, int action);
  void openResetPinDialog(ResetPinState* state);

  ScreenContext& context_;
  StaffManagementState* state_;
  BoundRecordList<Staff>* model_;
  ui::CardListView* list_;
  ui::IconButton* addAction_ = nullptr;
  QPointer<AddStaffDialog> dialog_;
  QPointer<ResetPinDialog> resetDialog_;
};

}  // namespace venquil
