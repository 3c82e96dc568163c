/*
 * Keeps the flag that hides the password and runs a sign-in under the busy flag, passing the
 * answer back to the login or sign-up state that asked.
 */
#include "screens/auth/credentials_state.h"

#include <QPointer>

namespace venquil {

CredentialsState::CredentialsState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent)
    : ScreenState(context, parent),
      context_(context),
      auth_(std::move(auth)),
      store_(store),
      email_(new ui::TextController(this)),
      password_(new ui::TextController(this)) {}

void CredentialsState::setHidePassword(bool hide) {
  // Stops the echo: the field reports to this setter, and the signal below sets the field again.
  if (hide == hidePassword_) return;
  hidePassword_ = hide;
  Q_EMIT hidePasswordChanged(hide);
}

QCoro::Task<std::optional<UserCredential>> CredentialsState::awaitCredential(SignInStart start, QString failure) {
  QPointer<CredentialsState> self(this);
  // Taken before the wait, because `context_` is a member and cannot be read once this state is
  // gone.
  ScreenContext& context = context_;
  setBusy(true);
  QCoro::Task<std::optional<UserCredential>> signIn = start();
  std::optional<UserCredential> result = co_await std::move(signIn);
  // Told even when the sign-in has already replaced this screen.
  if (result && result->notice) context.showNotice(*result->notice, ui::NoticeStyle::error);
  if (!self) co_return std::nullopt;
  setBusy(false);
  if (!result) context_.showNotice(failure);
  co_return result;
}

}  // namespace venquil
