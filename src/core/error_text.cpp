/*
 * Decodes an exception's what() as UTF-8, replacing invalid bytes rather than failing.
 */
#include "core/error_text.h"

namespace venquil {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace venquil
