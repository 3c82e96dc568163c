// A recording context whose pushed pages stay open until the test closes
// them, for states that wait for a page to close.
#pragma once

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <chrono>
#include <memory>

#include "support/recording_context.h"

namespace venquil::test {

class GatedContext : public RecordingContext {
 public:
  QCoro::Task<QVariant> push(Route route) override {
    navigations.push_back({Kind::push, std::move(route), {}});
    // Open until closePage(): far longer than any test runs.
    openPage_ = std::make_unique<QTimer>();
    openPage_->setSingleShot(true);
    openPage_->start(std::chrono::hours(1));
    return closed(openPage_.get());
  }

  // Closes the open page from the event loop, as a back arrow does.
  void closePage() { openPage_->start(0); }

 private:
  static QCoro::Task<QVariant> closed(QTimer* page) {
    auto timeout = qCoro(page).waitForTimeout();
    co_await std::move(timeout);
    co_return QVariant();
  }

  std::unique_ptr<QTimer> openPage_;
};

}  // namespace venquil::test
