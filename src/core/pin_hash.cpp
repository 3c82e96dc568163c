/*
 * Creates, parses and checks stored PINs, using OpenSSL for key derivation, random salts and
 * comparison. A new hash carries its own count and salt, which parsing recovers so that a check
 * can derive the same key from the typed PIN. The prefix test decides first whether a value is a
 * hash or clear text, and the strict parser runs before any derivation, so a malformed value costs
 * no hashing.
 */
#include "core/pin_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <QStringList>
#include <stdexcept>

namespace venquil {
namespace {

bool isDecimal(QStringView text) {
  for (const QChar c : text) {
    if (c.unicode() < u'0' || c.unicode() > u'9') return false;
  }
  return !text.isEmpty();
}

bool isLowerOrUpperHex(QStringView text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) return false;
  }
  return true;
}

}  // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyBytes) {
  QByteArray key(keyBytes, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), keyBytes, reinterpret_cast<unsigned char*>(key.data())) != 1) {
    return {};
  }
  return key;
}

// The "$" is part of the test: a bare "pbkdf2-sha256" counts as a PIN in clear.
bool isPinHash(const QString& storedPin) { return storedPin.startsWith(u"pbkdf2-sha256$"); }

QString hashPin(const QString& pin, int iterations) {
  // A value no check would accept must not be stored.
  if (iterations < 1 || iterations > kMaxPinHashIterations) throw std::invalid_argument("PIN hash count out of range");
  QByteArray salt(kPinSaltBytes, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kPinSaltBytes) != 1) {
    // Without a secure random source no PIN may be stored at all.
    throw std::runtime_error("the system's secure random source failed");
  }
  const QByteArray key = pbkdf2Sha256(pin.toUtf8(), salt, iterations, kPinKeyBytes);
  if (key.isEmpty()) throw std::runtime_error("the PIN could not be hashed");
  return kPinHashScheme.toString() + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toHex()) +
         u'$' + QString::fromLatin1(key.toHex());
}

std::optional<PinHashParts> parsePinHash(const QString& storedPin) {
  if (!isPinHash(storedPin)) return std::nullopt;
  const QStringList parts = storedPin.split(u'$');
  if (parts.size() != 4) return std::nullopt;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  // Digits only: toInt would also take a sign or blanks.
  if (!ok || iterations < 1 || iterations > kMaxPinHashIterations || !isDecimal(parts[1])) return std::nullopt;
  // Length and digits are checked before decoding because fromHex skips characters that are not
  // hex, which would give a shorter salt or key instead of an error. 16 salt bytes take 32 digits.
  if (parts[2].size() != 2 * kPinSaltBytes || !isLowerOrUpperHex(parts[2])) return std::nullopt;
  if (parts[3].size() != 2 * kPinKeyBytes || !isLowerOrUpperHex(parts[3])) return std::nullopt;
  return PinHashParts{.iterations = iterations,
                      .salt = QByteArray::fromHex(parts[2].toLatin1()),
                      .key = QByteArray::fromHex(parts[3].toLatin1())};
}

bool pinHashAboveCap(const QString& storedPin) {
  if (!isPinHash(storedPin)) return false;
  const QStringList parts = storedPin.split(u'$');
  if (parts.size() != 4 || !isDecimal(parts[1])) return false;
  // Any length of digits: a count too long for an int is above the cap too.
  QStringView digits = parts[1];
  // Leading zeros must not count towards the length: "0000000000005" is 5, not a thirteen-digit
  // number.
  while (digits.size() > 1 && digits.front() == u'0')
    digits = digits.mid(1);
  // More than ten digits without leading zeros is above the cap whatever they are; up to ten
  // always fit in 64 bits, so the conversion cannot overflow.
  const bool above = digits.size() > 10 || digits.toLongLong() > kMaxPinHashIterations;
  return above && parts[2].size() == 2 * kPinSaltBytes && isLowerOrUpperHex(parts[2]) &&
         parts[3].size() == 2 * kPinKeyBytes && isLowerOrUpperHex(parts[3]);
}

bool pinNeedsRehash(const QString& storedPin) {
  if (!isPinHash(storedPin)) return true;
  const std::optional<PinHashParts> parts = parsePinHash(storedPin);
  // A malformed or over-cap hash gives false, since it cannot have matched. A count above the
  // current one asks for a rehash just as a lower one does.
  return parts && parts->iterations != kPinHashIterations;
}

bool pinMatches(const QString& storedPin, const QString& pin) {
  if (!isPinHash(storedPin)) return storedPin == pin;
  const std::optional<PinHashParts> parts = parsePinHash(storedPin);
  if (!parts) return false;
  const QByteArray actual = pbkdf2Sha256(pin.toUtf8(), parts->salt, parts->iterations, kPinKeyBytes);
  // A failed derivation returns an empty array, so it ends here as a mismatch.
  if (actual.size() != parts->key.size()) return false;
  // Takes the same time wherever the first difference lies, so the duration does not reveal how
  // much of the key agreed.
  return CRYPTO_memcmp(actual.constData(), parts->key.constData(), static_cast<std::size_t>(actual.size())) == 0;
}

}  // namespace venquil
