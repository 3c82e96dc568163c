#pragma once
// What the company selection knows and does: the owner's companies, opening
// one for the staff login, log-out, and the create-company dialog that also
// makes the company's first staff profile.
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

#include "models/company.h"
#include "screens/dialog_state.h"
#include "screens/kit/record_list_model.h"
#include "services/auth_service.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

class CreateCompanyState;

class CompanySelectionState : public ScreenState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state.
  CompanySelectionState(ScreenContext& context, AuthService auth, MockDbService& store, QString userEmail,
                        QObject* parent = nullptr);

  [[nodiscard]] const QString& userEmail() const { return userEmail_; }
  // The user's companies as the store holds them now, in its order.
  [[nodiscard]] const QList<Company>& companies() const { return model_->records(); }
  // The same as a model for the page's list; it belongs to this state.
  [[nodiscard]] BoundRecordList<Company>* model() const { return model_; }
  [[nodiscard]] bool isLoading() const { return loading_; }
  // Whether a company is being opened behind the modal spinner.
  [[nodiscard]] bool isOpening() const { return opening_; }
  // isBusy(): whether a company is being opened at all; taps wait until it
  // is done.

  // Run when the screen is made, after a company was created and after the
  // staff login closes back to this screen.
  QCoro::Task<> _loadCompanies();
  // A tap on a company's card.
  QCoro::Task<> _selectCompany(Company company);
  // The title bar's log-out button.
  QCoro::Task<> _logout();
  // The "New Company" button: a fresh dialog state, also announced through
  // createCompanyOpened. It belongs to this state; the dialog closes it.
  // Null while the list loads or a company opens.
  CreateCompanyState* _createCompany();

 Q_SIGNALS:
  // Companies came, went or changed.
  void companiesChanged();
  void loadingChanged(bool loading);
  void openingChanged(bool opening);
  void createCompanyOpened(venquil::CreateCompanyState* dialog);

 private:
  friend class CreateCompanyState;
  void setLoading(bool loading);
  void setOpening(bool opening);

  ScreenContext& context_;
  AuthService auth_;
  MockDbService& store_;
  QString userEmail_;
  BoundRecordList<Company>* model_;
  bool loading_ = true;
  bool opening_ = false;
};

// The create-company dialog, made fresh each time it opens. Steps: -1
// authorisation (only when the owner already has companies), 0 the company's
// name, 1 the first profile, 2 its PIN. It is busy while the authorisation
// PIN is checked and saving while the company is created.
class CreateCompanyState : public DialogState {
  Q_OBJECT
 public:
  static constexpr int kAuthorizationStep = -1;
  static constexpr int kCompanyStep = 0;
  static constexpr int kProfileStep = 1;
  static constexpr int kPinStep = 2;
  // The longest PIN the PIN fields take.
  static constexpr int kMaxPinLength = 8;

  CreateCompanyState(CompanySelectionState& screen, bool authorize);

  [[nodiscard]] ui::TextController* companyName() const { return companyName_; }
  [[nodiscard]] ui::TextController* fullName() const { return fullName_; }
  [[nodiscard]] ui::TextController* pin() const { return pin_; }
  [[nodiscard]] ui::TextController* confirmPin() const { return confirmPin_; }
  [[nodiscard]] ui::TextController* authorizationPin() const { return authorizationPin_; }

  // "Owner", "Admin" or "Manager".
  [[nodiscard]] const QString& role() const { return role_; }
  void setRole(const QString& role);
  static QStringList roles();

  [[nodiscard]] int step() const { return step_; }
  [[nodiscard]] int firstStep() const { return firstStep_; }
  [[nodiscard]] int dotCount() const { return firstStep_ == kAuthorizationStep ? 4 : 3; }
  // Which dot is the current one, from 0.
  [[nodiscard]] int dotIndex() const { return step_ - firstStep_; }
  [[nodiscard]] bool showsBack() const { return step_ > firstStep_; }
  [[nodiscard]] static QString stepTitle(int step);
  [[nodiscard]] QString mainLabel() const;
  [[nodiscard]] bool isCreating() const { return isSaving(); }
  // Whether the authorisation PIN is being checked.
  [[nodiscard]] bool isChecking() const { return isBusy(); }

  // The main button: runs the current step's checks and moves on.
  QCoro::Task<> next();
  // "Back".
  void back();

 Q_SIGNALS:
  void stepChanged(int step);
  void roleChanged(const QString& role);

 private:
  QCoro::Task<> authorize();
  QCoro::Task<> create();
  void setStep(int step);

  CompanySelectionState& screen_;
  ui::TextController* companyName_;
  ui::TextController* fullName_;
  ui::TextController* pin_;
  ui::TextController* confirmPin_;
  ui::TextController* authorizationPin_;
  QString role_ = QStringLiteral("Owner");
  int firstStep_;
  int step_;
  // The company an earlier attempt made before it failed; another attempt
  // with the same name gives it its profile instead of making a second one.
  std::optional<Company> created_;
};

}  // namespace venquil
