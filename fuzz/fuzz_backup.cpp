// Any bytes through the backup reader. It either refuses the text with a
// json::Error or gives lists; lists read whole write out in both forms and
// read back the same.
#include "core/json.h"
#include "services/backup_document.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace venquil;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  backup::ReadBackup read;
  try {
    read = backup::read(text);
  } catch (const json::Error&) {
    return 0;
  }
  if (!read.hasCompaniesAndStaff) {
    if (read.lists.recordCount() != 0) std::abort();
    return 0;
  }
  if (read.failedKind) {
    if (read.failure.isEmpty()) std::abort();
    return 0;
  }
  const QString when = QStringLiteral("2025-03-05T10:00:00.000");
  for (const std::string& written :
       {backup::encodeFileForm(read.lists, when), backup::encodeDriveForm(read.lists, when)}) {
    const backup::ReadBackup again = backup::read(written);
    if (!again.hasCompaniesAndStaff || again.failedKind || !(again.lists == read.lists)) std::abort();
  }
  return 0;
}
