#pragma once
// What the staff login knows and does: the chosen company's profiles as the
// store holds them, and the PIN dialog that logs one of them in.
#include <QCoro/QCoroTask>
#include <QList>
#include <stop_token>

#include "models/company.h"
#include "models/staff.h"
#include "screens/dialog_state.h"
#include "screens/kit/record_list_model.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

class StaffPinState;

// The sample PINs the dialog suggests in the guest's demo workspace.
inline constexpr QStringView kSamplePinHint = u"(Try 1234, 0000, 1111)";

class StaffLoginState : public ScreenState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state.
  StaffLoginState(ScreenContext& context, MockDbService& store, Company company, QObject* parent = nullptr);

  [[nodiscard]] const Company& company() const { return company_; }
  [[nodiscard]] const QList<Staff>& staff() const { return model_->records(); }
  // The same as a model for the page's list; it belongs to this state.
  [[nodiscard]] BoundRecordList<Staff>* model() const { return model_; }

  // A tap on a profile: a fresh PIN dialog state, also announced through
  // pinDialogOpened. It belongs to this state; the dialog closes it.
  StaffPinState* _showPinDialog(const Staff& member);

 Q_SIGNALS:
  void pinDialogOpened(venquil::StaffPinState* dialog);

 private:
  friend class StaffPinState;
  ScreenContext& context_;
  MockDbService& store_;
  Company company_;
  BoundRecordList<Staff>* model_;
};

// The PIN dialog of one profile. Its field starts empty with every opening;
// it is busy while the PIN is checked.
class StaffPinState : public DialogState {
  Q_OBJECT
 public:
  StaffPinState(StaffLoginState& screen, Staff member);
  ~StaffPinState() override;

  [[nodiscard]] const Staff& member() const { return member_; }
  [[nodiscard]] ui::TextController* pin() const { return pin_; }
  [[nodiscard]] bool isChecking() const { return isBusy(); }
  // The line under the PIN field: the sample PINs in the guest's demo
  // workspace, nothing in a real company, whose PINs guard its books.
  [[nodiscard]] QString pinHint() const;

  // "Login".
  QCoro::Task<> _login();

 protected:
  void onClose() override;

 private:
  StaffLoginState& screen_;
  Staff member_;
  ui::TextController* pin_;
  // Withdraws a check still running when the dialog goes.
  std::stop_source login_;
};

}  // namespace venquil
