#pragma once
// What became of a state's call to the store, in one value: done, refused
// with the store's words, failed with an error, or the screen went while
// the call ran. The store answers a refusal as a text and a failure by
// throwing; a state decides by the kind, never by looking at texts.
#include <QCoro/QCoroTask>
#include <QString>

#include "services/mock_db_service.h"

namespace venquil {

class ScreenState;

struct StoreOutcome {
  enum class Kind {
    done,
    refused,   // the store said no; `text` is its reason, worded for the user
    failed,    // the call threw; `text` is the error's text
    declined,  // the user answered no to the question before it: nothing was asked of the store
    gone,      // the screen went meanwhile: nothing of it may be touched
  };
  Kind kind = Kind::failed;
  QString text;
  // Gone, yet the store did it: what must follow a done call whoever
  // watches (the sign-out after a deleted company) still follows.
  bool doneWhileGone = false;

  [[nodiscard]] bool isDone() const { return kind == Kind::done; }
  // Done, whether or not the screen is still there.
  [[nodiscard]] bool storeDidIt() const { return isDone() || doneWhileGone; }
  // The screen is still there, however the call went.
  [[nodiscard]] bool isShown() const { return kind != Kind::gone; }
  bool operator==(const StoreOutcome&) const = default;
};

// Awaits the store's answer for `screen`. A refusal shows its text in red,
// a failure "<failurePrefix><error text>"; once the screen has gone nothing
// shows and the outcome is gone. The caller checks isShown() before it
// touches the screen again.
QCoro::Task<StoreOutcome> outcomeOf(ScreenState& screen, QCoro::Task<Refusal> call, QString failurePrefix);
// The same for a call that cannot refuse: done, failed or gone.
QCoro::Task<StoreOutcome> outcomeOf(ScreenState& screen, QCoro::Task<> call, QString failurePrefix);

}  // namespace venquil
