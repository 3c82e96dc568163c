#include "app/app_startup_state.h"

#include <exception>

#include "core/error_text.h"
#include "core/log.h"

namespace venquil {
namespace {

// Nobody waits for the clearing, so its failure ends here, in the store's
// log: the next sign-in overwrites the saved session anyway.
QCoro::Task<> clearSession(MockDbService* store) {
  QString failure;
  try {
    auto task = store->clearSession();
    co_await std::move(task);
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!failure.isEmpty()) logLine(QStringLiteral("[MockDbService] clearSession failed: ") + failure);
}

}  // namespace

AppStartupState::AppStartupState(backend::SignInService* signIn, MockDbService* store, QObject* parent)
    : QObject(parent),
      signIn_(signIn),
      store_(store),
      phase_(signIn != nullptr && store != nullptr ? Phase::waiting : Phase::unavailable) {}

void AppStartupState::start() {
  if (signIn_.isNull() || store_ == nullptr) return;
  signIn_->subscribe(this, [this](const std::optional<backend::User>& user) { onSignInState(user); });
}

void AppStartupState::setPhase(Phase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  Q_EMIT phaseChanged(phase);
}

void AppStartupState::onSignInState(const std::optional<backend::User>& user) {
  if (phase_ == Phase::unavailable) return;
  if (!user) {
    uid_.reset();
    email_.clear();
    restoreResult_.reset();
    ++generation_;
    // Started, not awaited: the login screen need not wait for it.
    (void)clearSession(store_);
    setPhase(Phase::signedOut);
    return;
  }
  if (uid_ != user->uid()) {
    uid_ = user->uid();
    email_ = MockDbService::normalizedEmail(backend::accountEmail(*user));
    restoreResult_.reset();
    const quint64 generation = ++generation_;
    store_->setCurrentUserEmail(email_);
    setPhase(Phase::restoring);
    // The shell shows as soon as the company and member are known; its
    // pages fill in as the records arrive.
    QCoro::Task<bool> restore = store_->restoreSession(email_, MockDbService::SessionRecords::inBackground);
    QCoro::connect(std::move(restore), this, [this, generation](bool restored) { onRestored(generation, restored); });
    return;
  }
  // The same account again: the restore already started (or finished) stands.
  if (restoreResult_) setPhase(*restoreResult_ ? Phase::restored : Phase::notRestored);
}

void AppStartupState::onRestored(quint64 generation, bool restored) {
  if (generation != generation_) return;
  restoreResult_ = restored;
  setPhase(restored ? Phase::restored : Phase::notRestored);
}

}  // namespace venquil
