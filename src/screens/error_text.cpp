#include "screens/error_text.h"

#include "backend/backend_error.h"

namespace venquil {

QString errorText(const std::exception& error) {
  if (const auto* backend = dynamic_cast<const backend::BackendError*>(&error)) return backend->text();
  return QString::fromUtf8(error.what());
}

bool isPermissionDenied(const std::exception& error) {
  // The code settles it even when a backend's sentence leaves it out.
  if (const auto* backend = dynamic_cast<const backend::BackendError*>(&error)) {
    if (backend->code() == backend::codes::kPermissionDenied) return true;
  }
  return errorText(error).contains(u"permission-denied");
}

}  // namespace venquil
