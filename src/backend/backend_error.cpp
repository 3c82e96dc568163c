#include "backend/backend_error.h"

namespace venquil::backend {

BackendError::BackendError(QStringView code, const QString& text)
    : std::runtime_error(text.toStdString()), code_(code.toString()) {}

bool isPermissionDenied(const std::exception& error) {
  if (const auto* backend = dynamic_cast<const BackendError*>(&error)) {
    if (backend->code() == codes::kPermissionDenied) return true;
  }
  return errorText(error).contains(u"permission-denied");
}

}  // namespace venquil::backend
