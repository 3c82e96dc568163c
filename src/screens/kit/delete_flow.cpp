/*
 * Takes a deletion through refusal, question and erase, in that order, ending at the first that
 * stops it. Until erase runs the outcome is made here; from then on it is the one outcomeOf gives.
 */
#include "screens/kit/delete_flow.h"

#include <QPointer>

#include "screens/screen_state.h"

namespace venquil {

routes::Confirm deleteQuestion(QString title, QString text) {
  return routes::Confirm{
      .title = std::move(title),
      .text = std::move(text),
      .confirmLabel = QStringLiteral("Delete"),
      .destructive = true,
  };
}

QCoro::Task<StoreOutcome> confirmThenDelete(ScreenState& screen, Deletion deletion) {
  const QPointer<ScreenState> self(&screen);
  ScreenContext* context = &screen.context();
  StoreOutcome unasked;
  if (deletion.refusal) {
    context->showError(*deletion.refusal);
    unasked.kind = StoreOutcome::Kind::refused;
    unasked.text = *deletion.refusal;
    co_return unasked;
  }
  if (deletion.question) {
    const Route dialog = *deletion.question;
    auto asking = context->showDialog(dialog);
    const QVariant answer = co_await std::move(asking);
    unasked.kind = !self ? StoreOutcome::Kind::gone : StoreOutcome::Kind::declined;
    // An answer without a value counts as a no.
    if (!self || !answer.isValid() || !answer.toBool()) co_return unasked;
  }
  auto erasing = deletion.erase();
  // Nothing suspends between the check of `self` and this use of it.
  auto settling = outcomeOf(*self, std::move(erasing), deletion.failurePrefix);
  const StoreOutcome outcome = co_await std::move(settling);
  // Uses `context` rather than the screen, so it must outlive both waits.
  if (outcome.isDone() && deletion.deleted) context->showNotice(*deletion.deleted);
  co_return outcome;
}

}  // namespace venquil
