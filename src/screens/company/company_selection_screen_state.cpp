#include "screens/company/company_selection_screen_state.h"

#include <QDateTime>

#include "backend/backend_error.h"
#include "core/ids.h"
#include "core/log.h"

namespace venquil {
namespace {

// The rest of a company's records load while the staff login is shown; a
// failure there leaves the lists as they were, which the pages show. The
// store logs its own failures; the console carries no other lines.
QCoro::Task<> loadInBackground(MockDbService* store, QString companyId) {
  try {
    auto load = store->loadCompanyData(companyId, true);
    co_await std::move(load);
  } catch (const std::exception&) {
  }
}

}  // namespace

// ---- the screen ----

CompanySelectionState::CompanySelectionState(ScreenContext& context, AuthService auth, MockDbService& store,
                                             QString userEmail, QObject* parent)
    : ScreenState(context, parent),
      context_(context),
      auth_(std::move(auth)),
      store_(store),
      userEmail_(std::move(userEmail)),
      model_(new BoundRecordList<Company>(
          store.workspace(),
          [email = MockDbService::normalizedEmail(userEmail_)](const Company& company) {
            return MockDbService::normalizedEmail(company.ownerEmail()) == email;
          },
          this)) {
  model_->setSearchText([](const Company& company) { return company.name(); });
  whenRowsChange(
      model_, this, [this] { Q_EMIT companiesChanged(); }, true);
}

void CompanySelectionState::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  Q_EMIT loadingChanged(loading);
}

void CompanySelectionState::setOpening(bool opening) {
  if (opening == opening_) return;
  opening_ = opening;
  Q_EMIT openingChanged(opening);
}

QCoro::Task<> CompanySelectionState::_loadCompanies() {
  QPointer<CompanySelectionState> self(this);
  MockDbService* store = &store_;
  const QString email = userEmail_;
  if (!model_->records().isEmpty()) {
    setLoading(false);
    co_return;
  }
  setLoading(true);
  try {
    auto load = store->loadCloudData(email);
    co_await std::move(load);
  } catch (const std::exception&) {
    // What the store holds now is shown, possibly nothing; the store has
    // logged the failure.
  }
  if (!self) co_return;
  // The store's notice of the load comes at the next turn; the list shows
  // it now, so the empty message never flashes before it.
  model_->refill();
  setLoading(false);
}

QCoro::Task<> CompanySelectionState::_selectCompany(Company company) {
  // A second tap while one company opens would push a second staff login,
  // possibly of another company than the one the store then holds.
  if (isBusy()) co_return;
  QPointer<CompanySelectionState> self(this);
  MockDbService* store = &store_;
  ScreenContext* context = &context_;
  const QString companyId = company.id();
  setBusy(true);
  const bool staffInMemory = !store->getStaffForCompany(companyId).isEmpty();
  if (!staffInMemory) {
    setOpening(true);
    QString failure;
    try {
      auto load = store->loadCompanyData(companyId, true);
      co_await std::move(load);
    } catch (const std::exception& error) {
      failure = errorText(error);
    }
    if (!self) co_return;
    setOpening(false);
    // Without its staff the company cannot be logged into: say why and stay.
    if (!failure.isEmpty()) {
      setBusy(false);
      context->showError(QStringLiteral("Could not open the company: ") + failure);
      co_return;
    }
  }
  store->setCurrentCompany(company);
  QString unsaved;
  try {
    auto save = store->saveSession();
    co_await std::move(save);
  } catch (const std::exception& error) {
    unsaved = errorText(error);
  }
  if (!self) co_return;
  // The background load starts only now: on a one-connection engine its
  // queries would otherwise hold up the session write and the staff login.
  if (staffInMemory) coro::detach(loadInBackground(store, companyId));
  // The company is open in memory either way; only the next start is affected.
  if (!unsaved.isEmpty()) {
    context->showError(QStringLiteral("This workspace will not reopen by itself next time: ") + unsaved);
  }
  const Route staffLogin = routes::StaffLogin{.company = company};
  auto shown = context->push(staffLogin);
  setBusy(false);
  co_await std::move(shown);
  if (!self) co_return;
  auto reload = _loadCompanies();
  co_await std::move(reload);
}

QCoro::Task<> CompanySelectionState::_logout() {
  if (isBusy()) co_return;
  QPointer<CompanySelectionState> self(this);
  MockDbService* store = &store_;
  AuthService auth = auth_;
  ScreenContext* context = &context_;
  QString failure;
  try {
    auto clear = store->clearSession();
    co_await std::move(clear);
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  // A session left behind would let the next sign-in of this account skip
  // the staff login: the user stays signed in and is told why.
  if (!failure.isEmpty()) {
    if (self) context->showError(QStringLiteral("Could not log out: ") + failure);
    co_return;
  }
  auto signOut = auth.signOut();
  co_await std::move(signOut);
  if (!self) co_return;
  const Route next = routes::AppStartup{};
  coro::detach(context->replaceAll(next));
}

CreateCompanyState* CompanySelectionState::_createCompany() {
  // Whether the dialog asks for an owner's PIN first depends on the list,
  // which is not known before the first load ends.
  if (loading_ || isBusy()) return nullptr;
  auto* dialog = new CreateCompanyState(*this, !model_->records().isEmpty());
  Q_EMIT createCompanyOpened(dialog);
  return dialog;
}

// ---- the dialog ----

CreateCompanyState::CreateCompanyState(CompanySelectionState& screen, bool authorize)
    : DialogState(screen),
      screen_(screen),
      companyName_(new ui::TextController(this)),
      fullName_(new ui::TextController(this)),
      pin_(new ui::TextController(this)),
      confirmPin_(new ui::TextController(this)),
      authorizationPin_(new ui::TextController(this)),
      firstStep_(authorize ? kAuthorizationStep : kCompanyStep),
      step_(firstStep_) {}

QStringList CreateCompanyState::roles() {
  return {QStringLiteral("Owner"), QStringLiteral("Admin"), QStringLiteral("Manager")};
}

void CreateCompanyState::setRole(const QString& role) {
  if (role == role_ || !roles().contains(role)) return;
  role_ = role;
  Q_EMIT roleChanged(role_);
}

QString CreateCompanyState::stepTitle(int step) {
  switch (step) {
    case kAuthorizationStep:
      return QStringLiteral("Verify Authorization");
    case kCompanyStep:
      return QStringLiteral("New Company");
    case kProfileStep:
      return QStringLiteral("Create Profile");
    default:
      return QStringLiteral("Set Your PIN");
  }
}

QString CreateCompanyState::mainLabel() const {
  if (isSaving()) return {};
  return step_ == kPinStep ? QStringLiteral("Create Company") : QStringLiteral("Next \u2192");
}

void CreateCompanyState::setStep(int step) {
  if (step == step_) return;
  step_ = step;
  Q_EMIT stepChanged(step);
}

void CreateCompanyState::back() {
  if (isSaving() || isBusy() || !showsBack()) return;
  setStep(step_ - 1);
}

QCoro::Task<> CreateCompanyState::next() {
  // A press while a check or the creation runs would start a second one.
  if (isSaving() || isBusy() || isClosed()) co_return;
  switch (step_) {
    case kAuthorizationStep: {
      auto check = authorize();
      co_await std::move(check);
      co_return;
    }
    case kCompanyStep:
      if (!companyName_->text().trimmed().isEmpty()) setStep(kProfileStep);
      co_return;
    case kProfileStep:
      if (!fullName_->text().trimmed().isEmpty()) setStep(kPinStep);
      co_return;
    default: {
      auto creation = create();
      co_await std::move(creation);
      co_return;
    }
  }
}

QCoro::Task<> CreateCompanyState::authorize() {
  QPointer<CreateCompanyState> self(this);
  MockDbService& store = screen_.store_;
  QStringList companyIds;
  for (const Company& company : screen_.companies())
    companyIds.append(company.id());
  const QString entered = authorizationPin_->text();
  setBusy(true);
  auto check = store.verifyOwnerOrAdminPin(companyIds, entered);
  const bool authorized = co_await std::move(check);
  if (!self || isClosed()) co_return;
  setBusy(false);
  if (authorized) {
    setStep(kCompanyStep);
  } else {
    screen_.context_.showError(QStringLiteral("Invalid PIN. Authorization failed."));
  }
}

QCoro::Task<> CreateCompanyState::create() {
  QPointer<CreateCompanyState> self(this);
  QPointer<CompanySelectionState> screen(&screen_);
  MockDbService* store = &screen_.store_;
  ScreenContext* context = &screen_.context_;
  const QString pin = pin_->text();
  if (pin.size() < 4) {
    context->showNotice(QStringLiteral("PIN must be at least 4 digits."));
    co_return;
  }
  if (pin != confirmPin_->text()) {
    context->showNotice(QStringLiteral("PINs do not match. Please try again."));
    co_return;
  }
  setSaving(true);
  const QString companyName = companyName_->text().trimmed();
  const QString fullName = fullName_->text().trimmed();
  const QString role = role_.toLower();
  const QString ownerEmail = screen_.userEmail();
  std::optional<Company> earlier = created_;
  if (earlier && earlier->name() != companyName) earlier.reset();
  std::optional<Company> company;
  QString failure;
  bool denied = false;
  try {
    if (earlier) {
      company = earlier;
    } else {
      logLine(QStringLiteral("[Flow] 1. Creating Company document..."));
      auto creation = store->createCompany(companyName, ownerEmail);
      Company made = co_await std::move(creation);
      company = made;
      if (self) created_ = made;
    }
    logLine(QStringLiteral("[Flow] 2. Creating Staff profile..."));
    const Staff owner({
        .id = ids::make(ids::kFirstStaffPrefix),
        .companyId = company->id(),
        .name = fullName,
        .role = role,
        .pin = pin,
        .ownerUid = company->ownerUid(),
    });
    auto adding = store->addStaff(owner);
    co_await std::move(adding);
    if (self) created_.reset();
    logLine(QStringLiteral("[Flow] 3. Reloading workspaces..."));
    if (screen) {
      auto reload = screen->_loadCompanies();
      co_await std::move(reload);
    }
  } catch (const std::exception& error) {
    failure = errorText(error);
    denied = isPermissionDenied(error);
  }
  if (!failure.isEmpty()) {
    logLine(QStringLiteral("--- ERROR DURING COMPANY CREATION FLOW ---"));
    logLine(QStringLiteral("Details: ") + failure);
    if (!self || isClosed()) co_return;
    setSaving(false);
    const QString message =
        denied ? QStringLiteral("Access Denied: Please apply the NEW rules and try again. Technical code: ") + failure
               : failure;
    const auto showDetails = [context, failure] {
      const Route details = routes::Message{.title = QStringLiteral("Error Details"), .text = failure};
      coro::detach(context->showDialog(details));
    };
    context->showNotice(ui::Notice{
        .message = message,
        .style = ui::NoticeStyle::error,
        .duration = std::chrono::seconds(10),
        .action = ui::NoticeAction{.label = QStringLiteral("Details"), .onPressed = showDetails, .color = Qt::white},
    });
    co_return;
  }
  if (!self || isClosed()) co_return;
  const QString name = company->name();
  finish();
  context->showNotice(QStringLiteral("\u2705 \"") + name + QStringLiteral("\" created! You can now log in."));
}

}  // namespace venquil
