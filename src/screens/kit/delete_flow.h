#pragma once
// The one way a record is deleted from a screen: the store's refusal when
// what it holds already tells (nobody is asked a question only to be told
// no), the question, the store's answer as a StoreOutcome, and the notice
// of the deletion.
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "screens/kit/store_outcome.h"
#include "screens/route.h"
#include "ui/core/notice.h"

namespace venquil {

struct Deletion {
  // Set when the store is known to refuse: shown in red, nothing asked.
  std::optional<QString> refusal;
  // Asked first; none deletes at once (a staff card's own button, an
  // invoice whose deletion can be undone).
  std::optional<routes::Confirm> question;
  // Asks the store; called only once the answer was yes and the screen is
  // still there.
  std::function<QCoro::Task<Refusal>()> erase;
  // Before the error's text when the store fails.
  QString failurePrefix;
  // Shown once the record is gone; none shows nothing.
  std::optional<ui::Notice> deleted;
};

// The question of a plain delete: "Delete <noun>?" with a red Delete.
[[nodiscard]] routes::Confirm deleteQuestion(QString title, QString text);

// Runs the deletion for `screen`: refused (known before asking or said by
// the store), declined, failed, done or gone.
QCoro::Task<StoreOutcome> confirmThenDelete(ScreenState& screen, Deletion deletion);

}  // namespace venquil
