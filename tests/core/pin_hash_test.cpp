/*
 * Checks how PINs are stored as salted PBKDF2 hashes and compared with what is typed. A stored
 * value carries its algorithm name, iteration count, salt and key, parted by "$", so pinMatches
 * can derive the key again from the value alone. Text without that leading form is an older PIN in
 * clear and is compared as it stands. The tests go from the bare key derivation through the stored
 * form to malformed values, the cap on the count and the question whether a value must be stored
 * again. Most of them pass a small count to hashPin to stay quick.
 */
#include "core/pin_hash.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

namespace venquil {
namespace {

TEST(Pbkdf2, PublishedSha256Vectors) {
  // The PBKDF2-HMAC-SHA256 test vectors of RFC 7914, section 11.
  EXPECT_EQ(pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(pbkdf2Sha256("Password", "NaCl", 80000, 64).toHex(),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(PinHash, FreshSaltEachTimeAndBothMatch) {
  const QString a = hashPin(QStringLiteral("1234"));
  const QString b = hashPin(QStringLiteral("1234"));
  // The default count is 600000; the salt is 16 bytes written as 32 hex digits, and the key is 32
  // bytes written as 64.
  const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$600000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"));
  EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, b);
  EXPECT_TRUE(pinMatches(a, QStringLiteral("1234")));
  EXPECT_TRUE(pinMatches(b, QStringLiteral("1234")));
  EXPECT_FALSE(pinMatches(a, QStringLiteral("1235")));
  EXPECT_FALSE(pinMatches(a, QString()));
  EXPECT_TRUE(isPinHash(a));
}

TEST(PinHash, KeyIsPbkdf2OverUtf8WithTheStoredCountAndSalt) {
  const QString stored = hashPin(QStringLiteral("\u00e9t\u00e9"), 1000);
  const QStringList parts = stored.split(u'$');
  ASSERT_EQ(parts.size(), 4);
  EXPECT_EQ(parts[1], QStringLiteral("1000"));
  // The salt goes in as the 16 decoded bytes; the hex text itself would derive a different key.
  const QByteArray key = pbkdf2Sha256(QStringLiteral("\u00e9t\u00e9").toUtf8(),
                                      QByteArray::fromHex(parts[2].toLatin1()), 1000, kPinKeyBytes);
  EXPECT_EQ(QString::fromLatin1(key.toHex()), parts[3]);
  // A value written with another count still matches: the count travels with it.
  EXPECT_TRUE(pinMatches(stored, QStringLiteral("\u00e9t\u00e9")));
}

// In clear, leading zeros and spaces count: nothing is trimmed or read as a number.
TEST(PinHash, LegacyValuesCompareExactly) {
  EXPECT_TRUE(pinMatches(QStringLiteral("1234"), QStringLiteral("1234")));
  EXPECT_FALSE(pinMatches(QStringLiteral("1234"), QStringLiteral("01234")));
  EXPECT_FALSE(pinMatches(QStringLiteral("1234"), QStringLiteral(" 1234")));
  EXPECT_TRUE(pinMatches(QString(), QString()));  // an empty legacy PIN
  EXPECT_FALSE(pinMatches(QString(), QStringLiteral("0")));
  EXPECT_TRUE(pinMatches(QStringLiteral("pbkdf2-sha256"), QStringLiteral("pbkdf2-sha256")));  // no "$": legacy
  EXPECT_FALSE(isPinHash(QStringLiteral("1234")));
}

TEST(PinHash, MalformedHashFormsNeverMatch) {
  const QString good = hashPin(QStringLiteral("1234"), 10);
  const QStringList p = good.split(u'$');
  const QString salt = p[2];
  const QString key = p[3];
  // Each value has the leading "pbkdf2-sha256$" and then breaks one rule: the number of parts, a
  // plain positive count that fits, or the length and digits of salt and key. For example,
  // salt.left(30) is 15 bytes instead of 16, and "+10" is refused although many integer parsers
  // accept it.
  const QString malformed[] = {
      QStringLiteral("pbkdf2-sha256$"),
      QStringLiteral("pbkdf2-sha256$1234"),
      QStringLiteral("pbkdf2-sha256$10$") + salt,
      QStringLiteral("pbkdf2-sha256$10$") + salt + u'$' + key + QStringLiteral("$extra"),
      QStringLiteral("pbkdf2-sha256$ten$") + salt + u'$' + key,
      QStringLiteral("pbkdf2-sha256$0$") + salt + u'$' + key,
      QStringLiteral("pbkdf2-sha256$-10$") + salt + u'$' + key,
      QStringLiteral("pbkdf2-sha256$+10$") + salt + u'$' + key,
      QStringLiteral("pbkdf2-sha256$99999999999$") + salt + u'$' + key,
      QStringLiteral("pbkdf2-sha256$10$") + salt.left(30) + u'$' + key,
      QStringLiteral("pbkdf2-sha256$10$") + salt + u'$' + key.left(62),
      QStringLiteral("pbkdf2-sha256$10$") + salt + u'$' + QString(64, u'z'),
      QStringLiteral("pbkdf2-sha256$10$") + QString(32, u'g') + u'$' + key,
  };
  for (const QString& stored : malformed) {
    EXPECT_FALSE(pinMatches(stored, QStringLiteral("1234"))) << stored.toStdString();
    EXPECT_FALSE(pinMatches(stored, stored)) << stored.toStdString();  // never compared as legacy text
  }
  EXPECT_TRUE(pinMatches(good, QStringLiteral("1234")));
  // Hex digits may be in upper case. toUpper changes the algorithm name as well, so it is put back
  // to leave only the digits altered.
  EXPECT_TRUE(pinMatches(good.toUpper().replace(QStringLiteral("PBKDF2-SHA256"), QStringLiteral("pbkdf2-sha256")),
                         QStringLiteral("1234")));
}

// Counts arrive with cloud documents and backup files: one above the cap is
// never run (ten million took 2.9 s a check); it is told apart from a value
// that is simply broken, since only an administrator can replace it. After a
// match, a value of another count than this build's is to be stored again.
TEST(PinHash, TheCountCapAndWhatIsStoredAgain) {
  const QStringList p = hashPin(QStringLiteral("1234"), 10).split(u'$');
  // Salt and key come from a hash made with count 10. Under another count the value keeps its form
  // but the key no longer fits the PIN, which is enough for checks that look at the form and the
  // count.
  const auto withCount = [&](const char* count) {
    return QStringLiteral("pbkdf2-sha256$") + QString::fromLatin1(count) + u'$' + p[2] + u'$' + p[3];
  };
  EXPECT_EQ(kMaxPinHashIterations, 2'000'000);
  struct Case {
    const char* count;
    bool wellFormed;
    bool aboveCap;
  };
  // A count has three outcomes: usable, above the cap, or broken (neither flag). The cap itself is
  // still usable, and a count too long for 64 bits is above the cap rather than broken.
  const Case cases[] = {{"1", true, false},        {"2000000", true, false},    {"2000001", false, true},
                        {"10000000", false, true}, {"2147483647", false, true}, {"99999999999999999999", false, true},
                        {"0", false, false},       {"-5", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const std::optional<PinHashParts> parts = parsePinHash(withCount(c.count));
    EXPECT_EQ(parts.has_value(), c.wellFormed);
    EXPECT_EQ(pinHashAboveCap(withCount(c.count)), c.aboveCap);
    // Matching is tried on the refused counts alone; the 2000000 row would have to run its full
    // count.
    if (!c.wellFormed) {
      EXPECT_FALSE(pinMatches(withCount(c.count), QStringLiteral("1234")));
    }
  }
  // The count is above the cap, but salt and key are not in the right form, so the value is broken
  // and not reported as above the cap.
  EXPECT_FALSE(pinHashAboveCap(QStringLiteral("pbkdf2-sha256$9000000$short$key")));
  EXPECT_EQ(parsePinHash(withCount("2000000"))->iterations, 2'000'000);
  // A hash above the cap could never be matched again, so hashPin throws instead of making one.
  EXPECT_THROW(hashPin(QStringLiteral("1234"), kMaxPinHashIterations + 1), std::invalid_argument);

  EXPECT_TRUE(pinNeedsRehash(QStringLiteral("1234")));  // in clear
  EXPECT_TRUE(pinNeedsRehash(withCount("10")));
  // A higher count than the default also asks for storing again: the question is whether it
  // differs from 600000, not whether it is lower.
  EXPECT_TRUE(pinNeedsRehash(withCount("2000000")));
  EXPECT_FALSE(pinNeedsRehash(hashPin(QStringLiteral("1234"))));
  EXPECT_FALSE(pinNeedsRehash(withCount("10000000")));  // never matches, so never stored again
}

}  // namespace
}  // namespace venquil
