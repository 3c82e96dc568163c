// The time the program reads for new ids and for "now": the system's clock,
// unless a test has set it, so records made in a test have known ids and
// dates.
#pragma once

#include <cstdint>
#include <optional>

namespace venquil::clock {

// Milliseconds since 1970-01-01 UTC.
[[nodiscard]] std::int64_t nowMs();

// Fixes the time at `ms` until it is set again; none goes back to the
// system's clock. For tests.
void setFixedMs(std::optional<std::int64_t> ms);

}  // namespace venquil::clock
