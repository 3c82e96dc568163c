#include "support/event_loop_checker.h"

#include <algorithm>

namespace venquil::test {

EventLoopChecker::EventLoopChecker() {
  // Not a zero timer: the loop runs those only when it has nothing else to
  // do, so a loop busy with the work's own events would seem to stand still.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(1);
  connect(&timer_, &QTimer::timeout, this, &EventLoopChecker::turn);
  sinceLast_.start();
  timer_.start();
}

void EventLoopChecker::turn() {
  ++turns_;
  longestGapMs_ = std::max(longestGapMs_, sinceLast_.restart());
}

void EventLoopChecker::stop() {
  if (!timer_.isActive()) return;
  longestGapMs_ = std::max(longestGapMs_, sinceLast_.elapsed());
  timer_.stop();
}

}  // namespace venquil::test
