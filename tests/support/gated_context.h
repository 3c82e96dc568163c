// A recording context whose pushed pages stay open until the test closes
// them, for states that wait for a page to close.
#pragma once

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <memory>

#include "support/recording_context.h"

namespace venquil::test {

class GatedContext : public RecordingContext {
 public:
  QCoro::Task<QVariant> push(Route route) override {
    navigations.push_back({Kind::push, std::move(route), {}});
    // Open until closePage(). A future, not a timer's signal: a signal
    // with a private argument reaches a queued coroutine as a null
    // reference, which the sanitizer build rightly stops at.
    openPage_ = std::make_unique<QPromise<void>>();
    openPage_->start();
    return closed(openPage_->future());
  }

  // Closes the open page; the waiting state hears of it from the event
  // loop, as after a back arrow.
  void closePage() { openPage_->finish(); }

 private:
  static QCoro::Task<QVariant> closed(QFuture<void> page) {
    co_await page;
    co_return QVariant();
  }

  std::unique_ptr<QPromise<void>> openPage_;
};

}  // namespace venquil::test
