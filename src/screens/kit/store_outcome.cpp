/*
 * Both overloads turn one awaited store call into a StoreOutcome. The result, or an exception
 * caught on the way, fills in the kind and text, and settled() then either shows the error or
 * answers that the screen has gone. The screen is watched through a QPointer and its context
 * fetched before the await, because the screen may be destroyed while the call runs.
 */
#include "screens/kit/store_outcome.h"

#include <QPointer>

#include "backend/backend_error.h"
#include "screens/screen_state.h"

namespace venquil {
namespace {

// The notice goes out only while the screen is there to own it.
StoreOutcome settled(const QPointer<ScreenState>& self, ScreenContext* context, StoreOutcome outcome,
                     const QString& failurePrefix) {
  if (!self) {
    return StoreOutcome{
        .kind = StoreOutcome::Kind::gone,
        .text = outcome.text,
        .doneWhileGone = outcome.isDone(),
    };
  }
  if (outcome.kind == StoreOutcome::Kind::refused) context->showError(outcome.text);
  if (outcome.kind == StoreOutcome::Kind::failed) context->showError(failurePrefix + outcome.text);
  return outcome;
}

}  // namespace

QCoro::Task<StoreOutcome> outcomeOf(ScreenState& screen, QCoro::Task<Refusal> call, QString failurePrefix) {
  const QPointer<ScreenState> self(&screen);
  ScreenContext* context = &screen.context();
  StoreOutcome outcome;
  try {
    const Refusal refusal = co_await std::move(call);
    // The kind depends on whether a refusal is present, so one with an empty text still counts as
    // refused.
    outcome.kind = refusal ? StoreOutcome::Kind::refused : StoreOutcome::Kind::done;
    outcome.text = refusal.value_or(QString());
  } catch (const std::exception& error) {
    // The kind needs no setting here: it starts as failed.
    outcome.text = errorText(error);
  }
  const StoreOutcome answer = settled(self, context, outcome, failurePrefix);
  co_return answer;
}

QCoro::Task<StoreOutcome> outcomeOf(ScreenState& screen, QCoro::Task<> call, QString failurePrefix) {
  const QPointer<ScreenState> self(&screen);
  ScreenContext* context = &screen.context();
  StoreOutcome outcome;
  try {
    co_await std::move(call);
    outcome.kind = StoreOutcome::Kind::done;
  } catch (const std::exception& error) {
    outcome.text = errorText(error);
  }
  const StoreOutcome answer = settled(self, context, outcome, failurePrefix);
  co_return answer;
}

}  // namespace venquil
