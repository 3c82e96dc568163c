// Staff PINs are stored as "pbkdf2-sha256$<count>$<salt hex>$<key hex>".
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace venquil {

// OWASP's figure for PBKDF2-HMAC-SHA256. Each stored value records its own
// count, so changing this leaves older values readable.
inline constexpr int kPinHashIterations = 600'000;
// Stored values also come from cloud documents and backup files, and each
// check runs the count it names: above this a value is not checked at all
// rather than holding a check for seconds (a count of ten million took 2.9 s,
// and an authorisation over sixteen owners 37 s). A fixed figure, not one
// tied to kPinHashIterations, so raising that never locks out a stored PIN.
inline constexpr int kMaxPinHashIterations = 2'000'000;
static_assert(kPinHashIterations <= kMaxPinHashIterations);
inline constexpr int kPinSaltBytes = 16;
inline constexpr int kPinKeyBytes = 32;
inline constexpr QStringView kPinHashScheme = u"pbkdf2-sha256";

// A hash form taken apart; none when the value is not a well-formed hash form
// (a count outside 1..kMaxPinHashIterations included).
struct PinHashParts {
  int iterations = 0;
  QByteArray salt;
  QByteArray key;
};
std::optional<PinHashParts> parsePinHash(const QString& storedPin);

// The hash form of a PIN with a fresh random salt. About a tenth of a second
// or more: keep it off the UI thread where several run in a row.
QString hashPin(const QString& pin, int iterations = kPinHashIterations);

// Whether `pin` is the PIN a stored value stands for. A stored value that
// does not begin with "pbkdf2-sha256$" is a legacy PIN in clear and must
// equal `pin` exactly; a hash form that does not split into a count, a
// 32-digit salt and a 64-digit key never matches. Never throws.
bool pinMatches(const QString& storedPin, const QString& pin);

// Whether a stored value is in hash form (begins with the scheme word and "$").
bool isPinHash(const QString& storedPin);

// A hash form well made but for a count above kMaxPinHashIterations: it is
// never checked, and only a new PIN set by an administrator replaces it.
bool pinHashAboveCap(const QString& storedPin);
inline const QString kPinMustBeResetText = QStringLiteral("This PIN must be reset by an administrator.");

// Whether a stored value that has just matched should be stored again as
// hashPin(pin): a PIN in clear, or a hash of another count than this
// build's, so that every check costs what this build means it to.
bool pinNeedsRehash(const QString& storedPin);

// PBKDF2-HMAC-SHA256; empty when the library refuses.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyBytes);

}  // namespace venquil
