#include "screens/settings/company_settings_state.h"

#include "core/log.h"
#include "screens/kit/store_outcome.h"
#include "services/picture_import.h"

namespace venquil {

// ---- the screen ----

std::optional<QString> CompanySettingsState::invoicePrefixProblem(const QString& prefix) {
  if (prefix.size() > kMostInvoicePrefixCharacters) {
    return QStringLiteral("The invoice number prefix may be at most %1 characters.").arg(kMostInvoicePrefixCharacters);
  }
  // The number is read back from the digits at its end (after a restore):
  // a prefix ending in one would run into them.
  if (!prefix.isEmpty() && prefix.back().isDigit()) {
    return QStringLiteral("The invoice number prefix may not end in a digit.");
  }
  for (const QChar ch : prefix) {
    if (ch.category() == QChar::Other_Control)
      return QStringLiteral("The invoice number prefix has a control character.");
  }
  return std::nullopt;
}

CompanySettingsState::CompanySettingsState(ScreenContext& context, AuthService auth, MockDbService& store,
                                           FileDialogs* files, QObject* parent)
    : ScreenState(context, parent),
      context_(context),
      auth_(std::move(auth)),
      store_(store),
      files_(files),
      company_(store.currentCompany()),
      owner_(company_ && store.isOwner()),
      name_(new ui::TextController(this)),
      address_(new ui::TextController(this)),
      phone_(new ui::TextController(this)),
      taxId_(new ui::TextController(this)),
      invoicePrefix_(new ui::TextController(this)),
      customTerms_(new ui::TextController(this)),
      logoPick_(files, QStringLiteral("Choose a logo"), pictures::kLogoMaxSide, QStringLiteral("Error: ")) {
  if (!company_) return;
  const Company& c = *company_;
  name_->setText(c.name());
  address_->setText(c.address().value_or(QString()));
  phone_->setText(c.phone().value_or(QString()));
  taxId_->setText(c.taxId().value_or(QString()));
  invoicePrefix_->setText(c.invoiceNumberPrefix());
  customTerms_->setText(c.customTerms().value_or(QString()));
  currencyCode_ = c.currency().isEmpty() ? QStringLiteral("USD") : c.currency();
  currencySymbol_ = c.currencySymbol().isEmpty() ? QStringLiteral("$") : c.currencySymbol();
  logo_ = c.logoPath();
}

void CompanySettingsState::pickCurrency(const QString& code, const QString& symbol) {
  if (code.isEmpty()) return;
  currencyCode_ = code;
  currencySymbol_ = symbol.isEmpty() ? code : symbol;
  Q_EMIT currencyChanged();
}

QCoro::Task<> CompanySettingsState::_pickLogo() {
  if (!company_) co_return;
  QPointer<CompanySettingsState> self(this);
  auto picking = logoPick_.pick(*this);
  const std::optional<QString> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  logo_ = *picked;
  Q_EMIT logoChanged();
}

QCoro::Task<> CompanySettingsState::_saveCompanyDetails() {
  if (!company_ || isBusy()) co_return;
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) co_return;
  QPointer<CompanySettingsState> self(this);
  MockDbService* store = &store_;
  ScreenContext* context = &context_;
  const QString companyId = company_->id();
  const QString prefix = invoicePrefix_->text().trimmed();
  if (const std::optional<QString> wrong = invoicePrefixProblem(prefix)) {
    context->showNotice(*wrong);
    co_return;
  }
  MockDbService::CompanyChanges changes;
  // Left as it was, a company without a prefix of its own keeps none, and
  // so follows the default.
  if (prefix != company_->invoiceNumberPrefix()) changes.invoicePrefix = prefix;
  changes.name = name;
  changes.address = address_->text().trimmed();
  changes.phone = phone_->text().trimmed();
  changes.customTerms = customTerms_->text().trimmed();
  changes.taxId = taxId_->text().trimmed();
  changes.currency = currencyCode_;
  changes.currencySymbol = currencySymbol_;
  changes.logoPath = logo_;
  setBusy(true);
  auto update = store->updateCompany(companyId, changes);
  auto settling = outcomeOf(*this, std::move(update), QStringLiteral("Could not save the company: "));
  const StoreOutcome outcome = co_await std::move(settling);
  if (!outcome.isShown()) co_return;
  setBusy(false);
  if (!outcome.isDone()) co_return;
  Q_EMIT saved();
  context->showSuccess(QStringLiteral("✅ Company settings saved."));
}

DeleteCompanyState* CompanySettingsState::_initiateDeleteCompany() {
  if (!company_ || !owner_ || isBusy() || deletion_) return nullptr;
  auto* dialog = new DeleteCompanyState(*this);
  deletion_ = dialog;
  Q_EMIT deleteOpened(dialog);
  return dialog;
}

QCoro::Task<> CompanySettingsState::_finalPinConfirmation(QString pin) {
  if (!company_ || isBusy()) co_return;
  QPointer<CompanySettingsState> self(this);
  // The sign-out may end this state: what is needed after it is held here.
  // The store is guarded too, as the steps below go on without this page.
  QPointer<MockDbService> store(&store_);
  AuthService auth = auth_;
  ScreenContext* context = &context_;
  const QString companyId = company_->id();
  setBusy(true);
  auto deletion = store->deleteCompany(companyId, pin);
  auto settling = outcomeOf(*this, std::move(deletion), QStringLiteral("Could not delete the company: "));
  const StoreOutcome outcome = co_await std::move(settling);
  if (self && deletion_) deletion_->close();
  // Refused or failed: the page is usable again. After a deletion it stays
  // busy until the router replaces it.
  if (!outcome.storeDidIt()) {
    if (self) setBusy(false);
    co_return;
  }
  // The company is gone and the store has forgotten it and its member; the
  // session goes and the user is signed out even if this page went
  // meanwhile, so nothing of the deleted company stays reachable. A session
  // key left behind would only point at nothing: a failure to clear it does
  // not keep the user in a company that no longer exists.
  if (!store) co_return;  // the program is closing
  try {
    auto clear = store->clearSession();
    co_await std::move(clear);
  } catch (const std::exception& error) {
    logLine(QStringLiteral("Could not clear the session after deleting the company: ") + errorText(error));
  }
  auto signOut = auth.signOut();
  co_await std::move(signOut);
  if (!self) co_return;
  context->showError(QStringLiteral("Company permanently deleted."));
  const Route next = routes::AppStartup{};
  coro::detach(context->replaceAll(next));
}

// ---- the deletion's dialogs ----

DeleteCompanyState::DeleteCompanyState(CompanySettingsState& screen)
    : DialogState(screen),
      screen_(screen),
      companyName_(screen.companyName()),
      typedName_(new ui::TextController(this)),
      pin_(new ui::TextController(this)) {
  connect(typedName_, &ui::TextController::textChanged, this, [this] { Q_EMIT nameMatchChanged(canConfirmName()); });
}

void DeleteCompanyState::setStep(Step step) {
  if (step == step_) return;
  step_ = step;
  Q_EMIT stepChanged(step);
}

void DeleteCompanyState::proceed() {
  if (isClosed() || step_ != Step::warning) return;
  setStep(Step::typeName);
}

void DeleteCompanyState::confirmName() {
  if (isClosed() || step_ != Step::typeName || !canConfirmName()) return;
  setStep(Step::pin);
}

void DeleteCompanyState::deleteForever() {
  if (isClosed() || step_ != Step::pin || isSaving() || screen_.isBusy()) return;
  setSaving(true);
  const QString typed = pin_->text();
  screen_.launch(&CompanySettingsState::_finalPinConfirmation, typed);
}

}  // namespace venquil
