#pragma once
// How screens put a failure into words.
#include <QString>
#include <exception>

namespace venquil {

// The sentence a failure carries (a backend error's own text).
QString errorText(const std::exception& error);
// Whether the failure is an access refusal of the document database.
bool isPermissionDenied(const std::exception& error);

}  // namespace venquil
