// The backup document: the record lists as one JSON object, written in
// two forms (the file form, pretty, with "version" and "exportedAt" first; the
// Drive form, compact, with "timestamp" last) and read back by one reader
// that accepts either. Qt Core and the records only, so the reader can be
// fuzzed on its own.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "services/workspace_lists.h"

namespace venquil::backup {

inline const QString kFileVersion = QStringLiteral("1.0");

// Two-space indented, "version" and "exportedAt" before the lists. Written a
// record at a time: the text is the only large thing it holds.
std::string encodeFileForm(const WorkspaceLists& lists, const QString& exportedAt);
// The same text handed to `sink` a piece at a time (pieces of about a
// megabyte), so that a large workspace can go to a file without the whole
// text in memory. `sink` returns false to stop; this then returns false.
// Compact leaves out the indentation (a sixth of the size of a large
// workspace), for the program's own copies.
enum class Layout { pretty, compact };
bool writeFileForm(const WorkspaceLists& lists, const QString& exportedAt,
                   const std::function<bool(std::string_view piece)>& sink, Layout layout = Layout::pretty);
// Compact: the first seven lists, "timestamp", then the lists of the kinds
// added since, so every key an older Drive backup had keeps its place.
std::string encodeDriveForm(const WorkspaceLists& lists, const QString& timestamp);

// A document as read. The lists are read in table order; the first element
// that does not read stops the reading: its list holds the elements before
// it, and the lists after it stay empty.
struct ReadBackup {
  // "companies" and "staff" are both there and not null.
  bool hasCompaniesAndStaff = false;
  WorkspaceLists lists;
  // The kind whose element did not read, and why (where in the document
  // included).
  std::optional<std::size_t> failedKind;
  QString failure;
  // When the backup was made, as it writes it: "exportedAt" of the file
  // form, else "timestamp" of the Drive form; empty when neither is a text.
  QString madeAt;
  // Records left out because a later one of the same kind had the same id:
  // the database would keep only the last, so the lists do too.
  qsizetype duplicatesDropped = 0;
};

// Throws json::Error, with a text a user can read, when the text is not
// JSON, its top level is not an object, or a list's key holds something
// other than an array or null: all before any record is read. A document
// without "companies" or "staff" gives hasCompaniesAndStaff false and
// nothing read.
ReadBackup read(std::string_view utf8);
// The same from a parsed document (json::parse or json::parseInPlace).
ReadBackup read(const json::Document& root);

}  // namespace venquil::backup
