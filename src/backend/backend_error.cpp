#include "backend/backend_error.h"

namespace venquil::backend {

BackendError::BackendError(QStringView code, const QString& text)
    : std::runtime_error(text.toStdString()), code_(code.toString()) {}

}  // namespace venquil::backend
