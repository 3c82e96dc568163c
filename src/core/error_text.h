#pragma once
// The one way from a failure to the sentence it carries. Every error this
// program throws (the backend's, the JSON layer's, a file's) is built from a
// sentence a user can read, held as UTF-8 in what(); callers show it after a
// prefix of their own ("Restore error: ") and never convert what() by hand.
#include <QString>
#include <exception>

namespace venquil {

QString errorText(const std::exception& error);

}  // namespace venquil
