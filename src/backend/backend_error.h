// The one error type of the backend layer. Callers show text() after a prefix
// of their own ("Error saving invoice: ") and test code() where they must
// react to one kind of refusal.
#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

#include "core/error_text.h"

namespace venquil::backend {

// Codes shared by every implementation, so a caller never needs to know
// which backend refused.
namespace codes {
inline constexpr QStringView kPermissionDenied = u"permission-denied";
inline constexpr QStringView kInvalidArgument = u"invalid-argument";
inline constexpr QStringView kNotFound = u"not-found";
inline constexpr QStringView kUnavailable = u"unavailable";               // busy, locked, unreachable
inline constexpr QStringView kDataLoss = u"data-loss";                    // damaged file or document
inline constexpr QStringView kResourceExhausted = u"resource-exhausted";  // disk full
inline constexpr QStringView kReadOnly = u"read-only";
inline constexpr QStringView kInternal = u"internal";
// A create found a document with that id already there, whoever holds it.
inline constexpr QStringView kAlreadyExists = u"already-exists";
// A write conditional on the document as it was read found it changed since.
inline constexpr QStringView kFailedPrecondition = u"failed-precondition";
// Sign-in refusals.
inline constexpr QStringView kEmailAlreadyInUse = u"email-already-in-use";
inline constexpr QStringView kUserNotFound = u"user-not-found";
inline constexpr QStringView kWrongPassword = u"wrong-password";
inline constexpr QStringView kInvalidEmail = u"invalid-email";
inline constexpr QStringView kWeakPassword = u"weak-password";
inline constexpr QStringView kInvalidCredential = u"invalid-credential";
inline constexpr QStringView kOperationNotAllowed = u"operation-not-allowed";
inline constexpr QStringView kUserDisabled = u"user-disabled";
inline constexpr QStringView kTooManyRequests = u"too-many-requests";
}  // namespace codes

class BackendError : public std::runtime_error {
 public:
  // The text is a sentence a user can read; code is one of codes::.
  BackendError(QStringView code, const QString& text);

  [[nodiscard]] const QString& code() const { return code_; }
  [[nodiscard]] QString text() const { return errorText(*this); }

 private:
  QString code_;
};

// Whether the failure is an access refusal of the document database; the
// code settles it even when a backend's sentence leaves it out.
bool isPermissionDenied(const std::exception& error);

// The refusal of a create whose id is taken (codes::kAlreadyExists).
BackendError alreadyExists(const QString& collection, const QString& id);
bool isAlreadyExists(const std::exception& error);

}  // namespace venquil::backend

namespace venquil {
// Every layer above says isPermissionDenied(error) without naming this one.
using backend::isPermissionDenied;
}  // namespace venquil
