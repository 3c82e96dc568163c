// Sets the program's clock for as long as it lives, so ids and "now" are
// known; the system's clock is back when it goes.
#pragma once

#include <cstdint>

#include "core/clock.h"

namespace venquil::test {

class TestClock {
 public:
  explicit TestClock(std::int64_t ms) : ms_(ms) { clock::setFixedMs(ms_); }
  ~TestClock() { clock::setFixedMs(std::nullopt); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  void set(std::int64_t ms) {
    ms_ = ms;
    clock::setFixedMs(ms_);
  }
  void advance(std::int64_t ms) { set(ms_ + ms); }
  [[nodiscard]] std::int64_t ms() const { return ms_; }

 private:
  std::int64_t ms_;
};

}  // namespace venquil::test
