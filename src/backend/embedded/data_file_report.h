// A read-only report on a data file for developers and support: accounts
// (never their passwords), the signed-in account, companies with the number
// of records of each kind, and the preference keys.
#pragma once

#include <QString>

namespace venquil::backend::embedded {

// Plain text, one item a line. Opens the file read-only and changes nothing.
// Throws BackendError when the file cannot be read or is not a data file.
QString describeDataFile(const QString& path);

}  // namespace venquil::backend::embedded
