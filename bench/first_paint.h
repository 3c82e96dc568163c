// The first painted frame of a window, timed from the launch of its process:
// the driver puts the monotonic clock's reading just before it started the
// process in VENQUIL_LAUNCH_NS, so the time covers loading the libraries,
// which the process cannot see from inside.
#pragma once

#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace venquil::bench {

inline double msSinceLaunch() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double nowNs = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
  const QByteArray launch = qgetenv("VENQUIL_LAUNCH_NS");
  if (launch.isEmpty()) return -1;
  return (nowNs - launch.toDouble()) / 1e6;
}

// Watches the first paint of a widget inside a T, by an event filter on the
// whole application, so that nothing the window paints first is missed.
template <typename T>
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::function<void(double)> seen) : seen_(std::move(seen)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Paint) {
      for (QObject* o = watched; o != nullptr; o = o->parent()) {
        if (qobject_cast<T*>(o) != nullptr) {
          done_ = true;
          const double ms = msSinceLaunch();
          QTimer::singleShot(0, this, [this, ms] { seen_(ms); });
          break;
        }
      }
    }
    return false;
  }

 private:
  std::function<void(double)> seen_;
  bool done_ = false;
};

// Prints the time for the driver and ends at once: the teardown is not
// part of what is measured and would only slow the runs.
[[noreturn]] inline void printFirstFrame(double ms) {
  std::printf("first_frame_ms %.3f\n", ms);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace venquil::bench
