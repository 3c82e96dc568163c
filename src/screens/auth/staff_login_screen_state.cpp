/*
 * Lists the profiles of one chosen company and checks the PIN typed for one of them. A tap creates
 * a dialog state and announces it by signal; that state then runs the check as a coroutine against
 * the shared store. The outcome goes to the screen context: replaced routes on success, otherwise
 * a message. Closing or destroying the dialog state requests a stop of the running check.
 */
#include "screens/auth/staff_login_screen_state.h"

#include <QPointer>

#include "backend/backend_error.h"
#include "core/pin_hash.h"

namespace venquil {

StaffLoginState::StaffLoginState(ScreenContext& context, MockDbService& store, Company company, QObject* parent)
    : ScreenState(context, parent),
      context_(context),
      store_(store),
      company_(std::move(company)),
      // Not the current company's: none is current until a member logs in.
      model_(new BoundRecordList<Staff>(
          store.workspace(), [id = company_.id()](const Staff& member) { return member.companyId() == id; }, this)) {}

StaffPinState* StaffLoginState::_showPinDialog(const Staff& member) {
  auto* dialog = new StaffPinState(*this, member);
  Q_EMIT pinDialogOpened(dialog);
  return dialog;
}

StaffPinState::StaffPinState(StaffLoginState& screen, Staff member)
    : DialogState(screen), screen_(screen), member_(std::move(member)), pin_(new ui::TextController(this)) {}

StaffPinState::~StaffPinState() { login_.request_stop(); }

QString StaffPinState::pinHint() const { return screen_.store_.isGuest() ? kSamplePinHint.toString() : QString(); }

void StaffPinState::onClose() { login_.request_stop(); }

QCoro::Task<> StaffPinState::_login() {
  if (isBusy() || isClosed()) co_return;
  QPointer<StaffPinState> self(this);
  // Store and context are held as local pointers, so the steps after the await and after finish()
  // read no member of this object.
  MockDbService* store = &screen_.store_;
  ScreenContext* context = &screen_.context_;
  const QString staffId = member_.id();
  const QString pin = pin_->text();
  // The store saves the session with its current company: make sure that is
  // the company whose profile this is.
  store->setCurrentCompany(screen_.company_);
  setBusy(true);
  // Starting from wrongPin means that a check which throws can never reach the loggedIn branch.
  PinLogin login = PinLogin::wrongPin;
  QString failure;
  try {
    const std::stop_token stop = login_.get_token();
    auto check = store->verifyStaffPin(staffId, pin, stop);
    login = co_await std::move(check);
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  // The dialog may have been closed or deleted during the await; its result is then dropped
  // without a message.
  if (!self || isClosed()) co_return;
  setBusy(false);
  finish();
  if (!failure.isEmpty()) {
    context->showError(QStringLiteral("Could not log in: ") + failure);
  } else if (login == PinLogin::loggedIn) {
    const Route shell = routes::MainShell{};
    coro::detach(context->replaceAll(shell));
  } else if (login == PinLogin::mustBeReset) {
    context->showError(kPinMustBeResetText);
  } else {
    context->showNotice(QStringLiteral("Invalid PIN! Please try again."));
  }
}

}  // namespace venquil
