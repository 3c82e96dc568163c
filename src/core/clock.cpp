#include "core/clock.h"

#include <QDateTime>
#include <atomic>

namespace venquil::clock {
namespace {

// One word, so a reader on another thread sees the old or the new time,
// never half of one. The lowest value stands for "not fixed": no test needs
// that instant.
constexpr std::int64_t kSystem = INT64_MIN;
std::atomic<std::int64_t> fixed{kSystem};

}  // namespace

std::int64_t nowMs() {
  const std::int64_t ms = fixed.load(std::memory_order_relaxed);
  return ms == kSystem ? QDateTime::currentMSecsSinceEpoch() : ms;
}

void setFixedMs(std::optional<std::int64_t> ms) { fixed.store(ms.value_or(kSystem), std::memory_order_relaxed); }

}  // namespace venquil::clock
