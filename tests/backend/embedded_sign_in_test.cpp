/*
 * Drives the embedded backend's sign-in over a database file and checks accounts, refusals, stored
 * hashes, Google tokens and state updates. A test takes a backend from open(), finishes its
 * signIn() calls with await(), and closes and reopens it on the same path to see what a restart
 * keeps. Calls that must fail go through refusal(), whose result carries the code and text to
 * compare. Google tokens are put together by claims() and googleToken() with a subject, address
 * and expiry of the test's choosing.
 */
#include "support/embedded_fixture.h"
#include "support/print.h"

#include <sqlite3.h>
#include <QDateTime>
#include <QEventLoop>

namespace venquil::test {
namespace {

using backend::User;
namespace codes = backend::codes;

class SignIn : public EmbeddedFixture {};

// Joins header, claims and signature as three dotted Base64url parts, the compact JWT form. The
// third part merely encodes the word "signature", so a sign-in with such a token succeeds only as
// long as the backend goes by the claims. The claims are taken as raw bytes, which lets a test
// pass something that is not JSON.
QString googleToken(const QByteArray& claims) {
  const auto part = [](const QByteArray& b) {
    // JWT parts use the URL alphabet and no '=' padding; ordinary Base64 could put '+', '/' or '='
    // into the token.
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  return part(R"({"alg":"RS256","typ":"JWT"})") + u'.' + part(claims) + u'.' + part("signature");
}

// `exp` is in seconds since the epoch, and 0 means an hour from now, so an expiry of exactly 0
// cannot be asked for. `sub` and `email` are pasted in without JSON escaping and must hold no
// quotes or backslashes.
QByteArray claims(const QString& sub, const QString& email, bool verified, qint64 exp = 0) {
  if (exp == 0) exp = QDateTime::currentSecsSinceEpoch() + 3600;
  // The three strings go in through one arg() call, so a marker inside one of them is not filled
  // by the next. The second arg() then fills the lowest marker left, which is %4.
  return QStringLiteral(R"({"iss":"https://accounts.google.com","aud":"client-1","sub":"%1","email":"%2",)"
                        R"("email_verified":%3,"exp":%4})")
      .arg(sub, email, verified ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(exp)
      .toUtf8();
}

TEST_F(SignIn, AccountsSignInAndSignOutAndTheSignedInAccountSurvivesARestart) {
  QString uid;
  {
    // Each block destroys its backend before the next one opens the same path, so what a later
    // block sees has come from the file and not from memory.
    auto backend = open();
    EXPECT_EQ(backend->signIn().currentUser(), std::nullopt);
    const User created = await(backend->signIn().createUserWithEmailAndPassword(QStringLiteral(" Ann@Example.com "),
                                                                                QStringLiteral("secret1")));
    uid = created.uid();
    EXPECT_FALSE(uid.isEmpty());
    EXPECT_EQ(created.email(), QStringLiteral("ann@example.com"));
    // Creating an account also signs it in; no separate sign-in call is made.
    EXPECT_EQ(backend->signIn().currentUser(), created);
  }
  {
    auto backend = open();
    ASSERT_TRUE(backend->signIn().currentUser());
    EXPECT_EQ(backend->signIn().currentUser()->uid(), uid);
    await(backend->signIn().signOut());
    EXPECT_EQ(backend->signIn().currentUser(), std::nullopt);
  }
  {
    // This third run shows that the sign-out was stored too, and did not just clear the state of
    // the second run.
    auto backend = open();
    EXPECT_EQ(backend->signIn().currentUser(), std::nullopt);
    // Any letter case finds the account.
    const User again = await(
        backend->signIn().signInWithEmailAndPassword(QStringLiteral("ANN@example.COM"), QStringLiteral("secret1")));
    EXPECT_EQ(again.uid(), uid);
  }
}

TEST_F(SignIn, RefusalsCarryTheirCodeAndAReadableText) {
  auto backend = open();
  auto& s = backend->signIn();
  // The account stays registered but signed out, so the cases below have an address to collide
  // with and can still expect that nobody is signed in.
  await(s.createUserWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
  await(s.signOut());

  struct Case {
    const char* name;
    std::function<void()> run;
    QStringView code;
    const char* text;
  };
  // Each case is wrong in one respect. "other12" has seven characters, so the taken address is
  // what gets refused; "Secret1" differs from the password in letter case alone; "12345" is one
  // character short of the six required.
  const Case cases[] = {
      {"address already registered, other case",
       [&] { await(s.createUserWithEmailAndPassword(QStringLiteral("ANN@example.com"), QStringLiteral("other12"))); },
       codes::kEmailAlreadyInUse, "already exists"},
      {"unknown address",
       [&] { await(s.signInWithEmailAndPassword(QStringLiteral("bob@example.com"), QStringLiteral("secret1"))); },
       codes::kUserNotFound, "no account"},
      {"wrong password",
       [&] { await(s.signInWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("Secret1"))); },
       codes::kWrongPassword, "password is wrong"},
      {"not an address",
       [&] { await(s.createUserWithEmailAndPassword(QStringLiteral("ann.example.com"), QStringLiteral("secret1"))); },
       codes::kInvalidEmail, "not valid"},
      {"short password",
       [&] { await(s.createUserWithEmailAndPassword(QStringLiteral("cy@example.com"), QStringLiteral("12345"))); },
       codes::kWeakPassword, "at least 6"},
      {"password reset", [&] { await(s.sendPasswordResetEmail(QStringLiteral("ann@example.com"))); },
       codes::kOperationNotAllowed, "cannot be sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = refusal(c.run);
    EXPECT_EQ(e.code(), c.code);
    EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.text), Qt::CaseInsensitive)) << e.text().toStdString();
    // The cases share one backend, so a refused call that signed somebody in would also spoil the
    // cases after it.
    EXPECT_EQ(s.currentUser(), std::nullopt);
  }
}

TEST_F(SignIn, PasswordsAreStoredOnlyAsSaltedHashes) {
  {
    auto backend = open();
    // Both accounts get the same password, so their stored values could be equal if nothing but
    // the password went into them.
    await(
        backend->signIn().createUserWithEmailAndPassword(QStringLiteral("a@example.com"), QStringLiteral("same-pass")));
    await(
        backend->signIn().createUserWithEmailAndPassword(QStringLiteral("b@example.com"), QStringLiteral("same-pass")));
  }
  // Searches the raw bytes of the file, after the block above has closed the backend, so a plain
  // password would be found in whatever table or page it lay.
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("same-pass"));

  sqlite3* db = nullptr;
  // Reads the column through SQLite itself, past the backend, and read-only so that the check
  // cannot change what it looks at.
  ASSERT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT password_hash FROM accounts ORDER BY email", -1, &stmt, nullptr);
  QStringList hashes;
  // The text pointer is valid only until the next step or finalize, so fromUtf8() copies each hash
  // before the loop goes on.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    hashes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  ASSERT_EQ(hashes.size(), 2);
  EXPECT_TRUE(hashes[0].startsWith(u"pbkdf2-sha256$1000$"));
  EXPECT_NE(hashes[0], hashes[1]);  // a salt of its own per account
}

TEST_F(SignIn, GoogleSignInCreatesAnAccountOnFirstUseAndLinksByVerifiedAddress) {
  auto backend = open();
  auto& s = backend->signIn();
  const User first =
      await(s.signInWithGoogle(QStringLiteral("access"), googleToken(claims(u"g-1"_qs, u"Gail@Example.com"_qs, true))));
  EXPECT_EQ(first.email(), QStringLiteral("gail@example.com"));
  const User second =
      await(s.signInWithGoogle(QStringLiteral("access"), googleToken(claims(u"g-1"_qs, u"new@example.com"_qs, true))));
  EXPECT_EQ(second.uid(), first.uid());  // the subject, not the address, names the account
  // The account made by Google has no password, so a password attempt gets a text that points to
  // the Google button instead of a plain "wrong password".
  EXPECT_EQ(refusal([&] {
              await(s.signInWithEmailAndPassword(QStringLiteral("gail@example.com"), QStringLiteral("whatever")));
            }).text(),
            QStringLiteral("This account signs in with Google. Please use \"Sign in with Google\"."));

  // An account made with a password is linked when Google vouches for its address.
  const User pat =
      await(s.createUserWithEmailAndPassword(QStringLiteral("pat@example.com"), QStringLiteral("secret1")));
  // The password for this address was given a moment ago, and still the token is refused, because
  // its email_verified claim is false.
  const auto unverified =
      refusal([&] { await(s.signInWithGoogle({}, googleToken(claims(u"g-2"_qs, u"pat@example.com"_qs, false)))); });
  EXPECT_TRUE(unverified.text().contains(u"not verified"));
  // Linking works at once because creating the account gave its password in this same run; the
  // next test covers a run in which it was not given.
  const User linked = await(s.signInWithGoogle({}, googleToken(claims(u"g-2"_qs, u"PAT@example.com"_qs, true))));
  EXPECT_EQ(linked.uid(), pat.uid());
  // The password still works too.
  EXPECT_EQ(await(s.signInWithEmailAndPassword(QStringLiteral("pat@example.com"), QStringLiteral("secret1"))).uid(),
            pat.uid());
  // The account is tied to subject g-2 by now. Another subject with the same verified address is
  // refused and does not replace that link.
  EXPECT_EQ(refusal([&] {
              await(s.signInWithGoogle({}, googleToken(claims(u"g-3"_qs, u"pat@example.com"_qs, true))));
            }).code(),
            codes::kInvalidCredential);
}

// Anyone can write an unsigned token that names an address: it must not open
// the account that has a password for it, until that password is given.
TEST_F(SignIn, AGoogleTokenLinksToAPasswordAccountOnlyAfterItsPasswordWasGiven) {
  // The account is made in a run of its own, because creating it counts as giving the password and
  // would let the token link straight away.
  QString patUid;
  {
    auto backend = open();
    patUid = await(backend->signIn().createUserWithEmailAndPassword(u"pat@example.com"_qs, u"secret1"_qs)).uid();
    await(backend->signIn().signOut());
  }
  auto backend = open();  // a later run
  auto& s = backend->signIn();
  const QString forged = googleToken(claims(u"g-forged"_qs, u"pat@example.com"_qs, true));
  const auto e = refusal([&] { await(s.signInWithGoogle({}, forged)); });
  EXPECT_EQ(e.code(), codes::kInvalidCredential);
  EXPECT_TRUE(e.text().contains(u"sign in with that e-mail address and its password")) << e.text().toStdString();
  EXPECT_EQ(s.currentUser(), std::nullopt);
  // Nothing was linked: a wrong password proves nothing, and the token is still refused.
  refusal([&] { await(s.signInWithEmailAndPassword(u"pat@example.com"_qs, u"wrong-one"_qs)); });
  EXPECT_EQ(refusal([&] { await(s.signInWithGoogle({}, forged)); }).code(), codes::kInvalidCredential);

  EXPECT_EQ(await(s.signInWithEmailAndPassword(u"pat@example.com"_qs, u"secret1"_qs)).uid(), patUid);
  // Signing out does not take back the proof: the password given in this run still permits the
  // link that follows.
  await(s.signOut());
  // The subject differs from the refused one. Had "g-forged" been linked along the way, this
  // second subject would be turned down, as g-3 is in the test above.
  EXPECT_EQ(await(s.signInWithGoogle({}, googleToken(claims(u"g-pat"_qs, u"pat@example.com"_qs, true)))).uid(), patUid);
}

TEST_F(SignIn, GoogleTokensThatCannotBeUsedAreRefused) {
  // Built with a client id of its own, which gives the audience "client-2" below something to
  // differ from; claims() names "client-1".
  auto backend = std::make_unique<backend::embedded::EmbeddedBackend>(
      backend::embedded::Options{.path = path(), .googleClientIds = {QStringLiteral("client-1")}});
  const qint64 past = QDateTime::currentSecsSinceEpoch() - 10;
  // The handwritten claims have one fault each, so the text shows which check refused them. Their
  // expiry of 9999999999 lies in the year 2286 and does not get in the way.
  const struct {
    const char* name;
    QString token;
    const char* text;
  } cases[] = {
      {"not a JWT", QStringLiteral("abc"), "JWT"},
      {"claims not JSON", googleToken("not json"), "JSON"},
      {"expired", googleToken(claims(u"g"_qs, u"a@b.c"_qs, true, past)), "expired"},
      {"other issuer", googleToken(R"({"iss":"evil.example","aud":"client-1","sub":"g","exp":9999999999})"),
       "not issued by Google"},
      {"other audience", googleToken(R"({"iss":"accounts.google.com","aud":"client-2","sub":"g","exp":9999999999})"),
       "another application"},
      {"no subject", googleToken(R"({"iss":"accounts.google.com","aud":"client-1","exp":9999999999})"),
       "names no Google account"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = refusal([&] { await(backend->signIn().signInWithGoogle({}, c.token)); });
    EXPECT_EQ(e.code(), codes::kInvalidCredential);
    EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.text))) << e.text().toStdString();
  }
  EXPECT_EQ(backend->signIn().currentUser(), std::nullopt);
}

TEST_F(SignIn, StateUpdatesGiveOneValueOnSubscribingAndOneAtEveryChange) {
  {
    auto backend = open();
    // The account is left signed in, so that after the reopening the first value delivered holds a
    // user and differs from the empty state.
    await(
        backend->signIn().createUserWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
  }
  auto backend = open();
  QObject context;
  QList<std::optional<User>> seen;
  // Set while a call that changes the state runs: a subscriber must never
  // hear of the change from inside it.
  bool inCall = false;
  backend->signIn().subscribe(&context, [&](const std::optional<User>& u) {
    EXPECT_FALSE(inCall) << "delivered inside the call that changed the state";
    seen.append(u);
  });
  EXPECT_TRUE(seen.isEmpty());  // never from inside subscribe()
  // Values are delivered from the event loop, so nothing arrives until it turns; this one turn has
  // to bring exactly one.
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 1);
  ASSERT_TRUE(seen[0]);  // the account signed in before the restart
  EXPECT_EQ(seen[0]->email(), QStringLiteral("ann@example.com"));

  // The flag is cleared by the code that runs on in the same turn of the
  // event loop as the call's end, before anything queued.
  auto inside = [&](QCoro::Task<> call) -> QCoro::Task<> {
    inCall = true;
    // The task is moved because a QCoro::Task cannot be copied. The flag stays set across the
    // suspension, so a delivery at any moment before the call's end is noticed.
    co_await std::move(call);
    inCall = false;
  };
  await(inside(backend->signIn().signOut()));
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 2);
  auto signIn =
      backend->signIn().signInWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
  // inside() takes a task without a result, so this coroutine awaits the sign-in and drops its
  // user. The lambda captures nothing and gets the task as a parameter, which lives in the
  // coroutine's frame and outlasts the temporary lambda.
  await(inside([](QCoro::Task<User> task) -> QCoro::Task<> {
    const User user = co_await std::move(task);
    Q_UNUSED(user);
  }(std::move(signIn))));
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[1], std::nullopt);
  EXPECT_TRUE(seen[2]);

  // A change made before the first value is delivered is in that value, and
  // no older state follows it.
  await(backend->signIn().signOut());
  QList<std::optional<User>> late;
  // No events are processed by hand between the sign-out and this subscription. If the new
  // subscriber got both its first value and a notice of that sign-out, `late` would hold two
  // entries.
  backend->signIn().subscribe(&context, [&](const std::optional<User>& u) { late.append(u); });
  QCoreApplication::processEvents();
  ASSERT_EQ(late.size(), 1);
  EXPECT_EQ(late[0], std::nullopt);
}

}  // namespace
}  // namespace venquil::test
