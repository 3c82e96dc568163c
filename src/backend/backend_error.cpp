/*
 * Builds backend errors and recognises two kinds of them, by code and, for permission refusals,
 * also by text.
 */
#include "backend/backend_error.h"

namespace venquil::backend {

BackendError::BackendError(QStringView code, const QString& text)
    : std::runtime_error(text.toStdString()), code_(code.toString()) {}

bool isPermissionDenied(const std::exception& error) {
  if (const auto* backend = dynamic_cast<const BackendError*>(&error)) {
    if (backend->code() == codes::kPermissionDenied) return true;
  }
  // Also catches errors of other types, and backend errors with another code, whose text names the
  // refusal.
  return errorText(error).contains(u"permission-denied");
}

BackendError alreadyExists(const QString& collection, const QString& id) {
  return {codes::kAlreadyExists, QStringLiteral("A \"%1\" document \"%2\" already exists.").arg(collection, id)};
}

bool isAlreadyExists(const std::exception& error) {
  const auto* backendError = dynamic_cast<const BackendError*>(&error);
  return backendError != nullptr && backendError->code() == codes::kAlreadyExists;
}

}  // namespace venquil::backend
