#pragma once
// What the company settings know and do: the current company's details as
// typed, the logo and currency picked but not yet saved, the save, and the
// owner's deletion of the company behind three dialogs.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

#include "screens/dialog_state.h"
#include "screens/kit/picture_pick.h"
#include "services/auth_service.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

class DeleteCompanyState;
class FileDialogs;

class CompanySettingsState : public ScreenState {
  Q_OBJECT
 public:
  // `context`, `store` and `files` (which may be null: no logo can then be
  // picked) must outlive this state. The values are read from the store's
  // current company now, once.
  CompanySettingsState(ScreenContext& context, AuthService auth, MockDbService& store, FileDialogs* files,
                       QObject* parent = nullptr);

  // Without a current company the screen says so and offers nothing.
  [[nodiscard]] bool hasCompany() const { return company_.has_value(); }
  // The danger zone is the owner's alone.
  [[nodiscard]] bool showsDangerZone() const { return owner_; }
  [[nodiscard]] QString companyName() const { return company_ ? company_->name() : QString(); }

  [[nodiscard]] ui::TextController* name() const { return name_; }
  [[nodiscard]] ui::TextController* address() const { return address_; }
  [[nodiscard]] ui::TextController* phone() const { return phone_; }
  [[nodiscard]] ui::TextController* taxId() const { return taxId_; }
  [[nodiscard]] ui::TextController* invoicePrefix() const { return invoicePrefix_; }
  static constexpr int kMostInvoicePrefixCharacters = 12;
  // Why a typed prefix cannot be saved, or none.
  [[nodiscard]] static std::optional<QString> invoicePrefixProblem(const QString& prefix);
  [[nodiscard]] ui::TextController* customTerms() const { return customTerms_; }

  [[nodiscard]] const QString& currencyCode() const { return currencyCode_; }
  [[nodiscard]] const QString& currencySymbol() const { return currencySymbol_; }
  // "USD - $".
  [[nodiscard]] QString currencyText() const { return currencyCode_ + QStringLiteral(" - ") + currencySymbol_; }
  [[nodiscard]] const std::optional<QString>& logo() const { return logo_; }

  // The currency picker's answer; stored only by the save.
  void pickCurrency(const QString& code, const QString& symbol);
  // The logo box or its camera button.
  QCoro::Task<> _pickLogo();
  // "Save Company Details".
  QCoro::Task<> _saveCompanyDetails();
  // "Delete This Company": the first of the three dialogs, announced through
  // deleteOpened. Null for a member who is not the owner or while a
  // deletion runs.
  DeleteCompanyState* _initiateDeleteCompany();

 Q_SIGNALS:
  void currencyChanged();
  void logoChanged();
  void saved();
  void deleteOpened(venquil::DeleteCompanyState* dialog);

 private:
  friend class DeleteCompanyState;
  // The last dialog's "Delete Forever".
  QCoro::Task<> _finalPinConfirmation(QString pin);

  ScreenContext& context_;
  AuthService auth_;
  MockDbService& store_;
  FileDialogs* files_;
  std::optional<Company> company_;
  bool owner_ = false;
  ui::TextController* name_;
  ui::TextController* address_;
  ui::TextController* phone_;
  ui::TextController* taxId_;
  ui::TextController* invoicePrefix_;
  ui::TextController* customTerms_;
  QString currencyCode_;
  QString currencySymbol_;
  std::optional<QString> logo_;
  PicturePick logoPick_;
  QPointer<DeleteCompanyState> deletion_;
};

// The deletion's three dialogs, one after the other: the warning, the
// company's name typed exactly, the owner's PIN. Each starts empty.
class DeleteCompanyState : public DialogState {
  Q_OBJECT
 public:
  enum class Step { warning, typeName, pin };

  explicit DeleteCompanyState(CompanySettingsState& screen);

  [[nodiscard]] Step step() const { return step_; }
  [[nodiscard]] const QString& companyName() const { return companyName_; }
  [[nodiscard]] ui::TextController* typedName() const { return typedName_; }
  [[nodiscard]] ui::TextController* pin() const { return pin_; }
  // Exactly the stored name: letter case and blanks count, nothing trimmed.
  [[nodiscard]] bool canConfirmName() const { return typedName_->text() == companyName_; }

  // "I understand, proceed".
  void proceed();
  // "Confirm", when the name matches.
  void confirmName();
  // "Delete Forever": the dialog shows its spinner until the store answers,
  // then closes whatever the answer.
  void deleteForever();

 Q_SIGNALS:
  void stepChanged(venquil::DeleteCompanyState::Step step);
  void nameMatchChanged(bool matches);

 private:
  void setStep(Step step);

  CompanySettingsState& screen_;
  QString companyName_;
  ui::TextController* typedName_;
  ui::TextController* pin_;
  Step step_ = Step::warning;
};

}  // namespace venquil
