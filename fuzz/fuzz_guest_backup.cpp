// Any text as the guest's stored backup: it reads, whole or marked damaged,
// without crashing, and what it reads writes back to a text that reads the
// same and whole.
#include "services/guest_backup.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using venquil::GuestBackup;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const venquil::DecodedGuestBackup decoded = GuestBackup::decode(text);
  const std::string written = GuestBackup::encode(decoded.lists);
  const venquil::DecodedGuestBackup again = GuestBackup::decode(written);
  if (again.damaged) std::abort();
  if (GuestBackup::encode(again.lists) != written) std::abort();
  return 0;
}
