#pragma once
// The staff login: the chosen company's profiles as cards, and the PIN
// dialog that logs the chosen one in.
#include <QPointer>
#include <QWidget>

#include "screens/auth/staff_login_screen_state.h"
#include "screens/kit/record_list_model.h"
#include "ui/dialogs.h"

namespace venquil::ui {
class Button;
class CardListView;
class TextField;
}  // namespace venquil::ui

namespace venquil {

class StaffPinDialog;

class StaffLoginScreen : public QWidget {
  Q_OBJECT
 public:
  StaffLoginScreen(ScreenContext& context, MockDbService& store, Company company, QWidget* parent = nullptr);

  [[nodiscard]] StaffLoginState* state() const { return state_; }

  // For tests and the screenshot tool.
  [[nodiscard]] ui::CardListView* staffList() const { return list_; }
  [[nodiscard]] const RecordListModel<Staff>& staffModel() const { return *model_; }
  [[nodiscard]] StaffPinDialog* pinDialog() const { return dialog_; }

 private:
  StaffLoginState* state_;
  RecordListModel<Staff>* model_;
  ui::CardListView* list_;
  QPointer<StaffPinDialog> dialog_;
};

// "Login as ...": one PIN field. A click outside, Esc or "Cancel" closes it;
// only "Login" submits, Enter in the field does nothing.
class StaffPinDialog : public ui::Dialog {
  Q_OBJECT
 public:
  StaffPinDialog(StaffPinState* state, QWidget* parent);

  [[nodiscard]] StaffPinState* state() const { return state_; }
  [[nodiscard]] ui::TextField* pinField() const { return pin_; }
  [[nodiscard]] ui::Button* loginButton() const { return login_; }
  [[nodiscard]] ui::Button* cancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<StaffPinState> state_;
  ui::TextField* pin_;
  ui::Button* login_;
  ui::Button* cancel_;
};

}  // namespace venquil
