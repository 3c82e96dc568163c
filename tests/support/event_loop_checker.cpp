#include "support/event_loop_checker.h"

#include <algorithm>

namespace venquil::test {

EventLoopChecker::EventLoopChecker() {
  sinceLast_.start();
  // A queued call rather than a timer: the loop runs zero timers only when
  // it has nothing else to do, and a timer of a millisecond or more may not
  // be due before short work ends.
  QMetaObject::invokeMethod(this, &EventLoopChecker::turn, Qt::QueuedConnection);
}

void EventLoopChecker::turn() {
  if (stopped_) return;
  ++turns_;
  longestGapMs_ = std::max(longestGapMs_, sinceLast_.restart());
  QMetaObject::invokeMethod(this, &EventLoopChecker::turn, Qt::QueuedConnection);
}

void EventLoopChecker::stop() {
  if (stopped_) return;
  stopped_ = true;
  longestGapMs_ = std::max(longestGapMs_, sinceLast_.elapsed());
}

}  // namespace venquil::test
