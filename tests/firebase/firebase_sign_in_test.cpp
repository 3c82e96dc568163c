// The sign-in service against the Firebase Authentication emulator, which
// tests/firebase/with_emulators.sh starts around this program.
#include "backend/firebase/firebase_sign_in.h"
#include "backend/backend_error.h"
#include "support/async.h"
#include "support/embedded_fixture.h"
#include "support/print.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

namespace venquil::test {
namespace {

using backend::BackendError;
using backend::User;
using backend::firebase::AuthOptions;
using backend::firebase::FirebaseSignInService;
namespace codes = backend::codes;

QString emulatorHost() { return qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST"); }

// A JWT is three parts joined by dots; section 1 is the middle one, the claims in base64url. The
// signature is not checked, as the tests only read what the token says.
QJsonObject claimsOf(const QString& jwt) {
  const QByteArray payload = QByteArray::fromBase64(jwt.section(u'.', 1, 1).toLatin1(), QByteArray::Base64UrlEncoding);
  return QJsonDocument::fromJson(payload).object();
}

// Builds header, claims and an empty signature. The last dot stays so that there are still three
// parts, and the padding is left off as the JWT format requires. The emulator accepts such
// unsigned tokens.
QString unsignedJwt(const QJsonObject& claims) {
  const auto part = [](const QByteArray& b) {
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(part(R"({"alg":"none","typ":"JWT"})") + '.' +
                             part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.');
}

// Each test starts with no accounts in the emulator and with an empty credential store of its own.
// Services made within one test share that store, so making another one stands for restarting the
// program.
class FirebaseSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    ASSERT_FALSE(emulatorHost().isEmpty()) << "run through tests/firebase/with_emulators.sh";
    admin("DELETE", u"/emulator/v1/projects/demo-test/accounts"_qs);
  }

  std::unique_ptr<FirebaseSignInService> service() {
    AuthOptions options = AuthOptions::emulator(emulatorHost(), u"test-key"_qs);
    // A short first delay keeps a repeated request from slowing the tests down.
    options.http.retry.firstDelay = std::chrono::milliseconds(5);
    return std::make_unique<FirebaseSignInService>(network, secrets, options);
  }

  // The emulator's own endpoints, as the project owner.
  QJsonObject admin(const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
    backend::firebase::HttpRequest request;
    request.method = method;
    request.url = QUrl(u"http://"_qs + emulatorHost() + path);
    request.bearer = "owner";
    // A body passed with GET or DELETE is ignored.
    if (method != "GET" && method != "DELETE") request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const auto reply = await(backend::firebase::exchange(network, request, std::chrono::seconds(10)));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the test goes on with whatever the body held.
    EXPECT_TRUE(reply.succeeded()) << path.toStdString() << " " << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object();
  }

  QNetworkAccessManager network;
  backend::MemorySecretStore secrets;
};

TEST_F(FirebaseSignIn, SignUpSignsInAndEverySubscriberHearsOfIt) {
  auto auth = service();
  QObject context;
  QList<std::optional<User>> seen;
  auth->subscribe(&context, [&](const std::optional<User>& u) { seen.append(u); });
  // The spaces around the address must be dropped: the account below has it without them.
  const User made = await(auth->createUserWithEmailAndPassword(u" ann@example.com "_qs, u"secret1"_qs));
  EXPECT_FALSE(made.uid().isEmpty());
  EXPECT_EQ(made.email(), u"ann@example.com"_qs);
  EXPECT_EQ(auth->currentUser(), made);
  // Gives notifications still waiting in the event queue the chance to arrive before the list is
  // compared.
  QCoreApplication::processEvents();
  // The first entry is the state at the time of subscribing, nobody signed in; the second is the
  // sign-up.
  EXPECT_EQ(seen, (QList<std::optional<User>>{std::nullopt, made}));

  await(auth->signOut());
  EXPECT_FALSE(auth->currentUser());
  const User again = await(auth->signInWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs));
  EXPECT_EQ(again, made);
  // The token names the account, as the database's rules read it.
  const QString token = await(auth->idToken(false));
  EXPECT_EQ(claimsOf(token).value(u"user_id"_qs).toString(), made.uid());
}

TEST_F(FirebaseSignIn, RefusalsBecomeReadableErrors) {
  auto auth = service();
  await(auth->createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs));
  // Signed out before the table runs, so the check after the loop shows that none of the refused
  // calls signed anybody in.
  await(auth->signOut());
  struct Case {
    const char* name;
    // The call is kept as a function because refusal has to run it itself to catch the error.
    std::function<void()> run;
    QStringView code;
    const char* text;
  };
  const Case cases[] = {
      {"duplicate address", [&] { await(auth->createUserWithEmailAndPassword(u"ann@example.com"_qs, u"other1"_qs)); },
       codes::kEmailAlreadyInUse, "The email address is already in use by another account."},
      {"wrong password", [&] { await(auth->signInWithEmailAndPassword(u"ann@example.com"_qs, u"wrong1"_qs)); },
       codes::kWrongPassword, "The password is wrong."},
      {"unknown address", [&] { await(auth->signInWithEmailAndPassword(u"bo@example.com"_qs, u"secret1"_qs)); },
       codes::kUserNotFound, "There is no account for this e-mail address."},
      {"weak password", [&] { await(auth->createUserWithEmailAndPassword(u"cy@example.com"_qs, u"123"_qs)); },
       codes::kWeakPassword, "The password must be at least 6 characters long."},
      {"bad address", [&] { await(auth->createUserWithEmailAndPassword(u"not-an-address"_qs, u"secret1"_qs)); },
       codes::kInvalidEmail, "The e-mail address is not valid."},
  };
  for (const Case& c : cases) {
    const BackendError e = refusal(c.run);
    EXPECT_EQ(e.code(), c.code) << c.name;
    EXPECT_EQ(e.text(), QString::fromUtf8(c.text)) << c.name;
  }
  EXPECT_FALSE(auth->currentUser());

  // With e-mail enumeration protection on, as new projects have it.
  QJsonObject privacy;
  // With this setting the server no longer says whether the address or the password was wrong, so
  // the message has to name both.
  privacy.insert(u"enableImprovedEmailPrivacy"_qs, true);
  QJsonObject config;
  config.insert(u"emailPrivacyConfig"_qs, privacy);
  admin("PATCH", u"/emulator/v1/projects/demo-test/config"_qs, config);
  const BackendError e = refusal([&] { await(auth->signInWithEmailAndPassword(u"ann@example.com"_qs, u"wrong1"_qs)); });
  EXPECT_EQ(e.text(), u"The e-mail address or the password is wrong."_qs);
  // The setting belongs to the project, and SetUp deletes only accounts. Left on, it would change
  // the wrong-password answer that the table above expects.
  privacy.insert(u"enableImprovedEmailPrivacy"_qs, false);
  config.insert(u"emailPrivacyConfig"_qs, privacy);
  admin("PATCH", u"/emulator/v1/projects/demo-test/config"_qs, config);
}

TEST_F(FirebaseSignIn, AResetMailIsSentForTheAddress) {
  auto auth = service();
  await(auth->createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs));
  await(auth->sendPasswordResetEmail(u"ann@example.com"_qs));
  // The emulator sends no mail; it lists the codes it would have sent at this address, where the
  // test can read them.
  const QJsonArray codes = admin("GET", u"/emulator/v1/projects/demo-test/oobCodes"_qs).value(u"oobCodes"_qs).toArray();
  ASSERT_EQ(codes.size(), 1);
  EXPECT_EQ(codes[0].toObject().value(u"email"_qs).toString(), u"ann@example.com"_qs);
  EXPECT_EQ(codes[0].toObject().value(u"requestType"_qs).toString(), u"PASSWORD_RESET"_qs);
}

// The "sub" claim identifies the Google account. Both tokens carry 123, so the second sign-in must
// find the first account and not create another.
TEST_F(FirebaseSignIn, AGoogleIdTokenSignsInTheSameAccountEachTime) {
  auto auth = service();
  QJsonObject claims;
  claims.insert(u"sub"_qs, u"123"_qs);
  claims.insert(u"email"_qs, u"carol@gmail.com"_qs);
  claims.insert(u"email_verified"_qs, true);
  const User first = await(auth->signInWithGoogle(u"access"_qs, unsignedJwt(claims)));
  EXPECT_EQ(first.email(), u"carol@gmail.com"_qs);
  await(auth->signOut());
  const User second = await(auth->signInWithGoogle(u"access"_qs, unsignedJwt(claims)));
  EXPECT_EQ(second.uid(), first.uid());
}

TEST_F(FirebaseSignIn, ADisabledAccountIsRefusedAndItsSessionEnds) {
  auto auth = service();
  const User ann = await(auth->createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs));
  QJsonObject disable;
  disable.insert(u"localId"_qs, ann.uid());
  disable.insert(u"disableUser"_qs, true);
  // Done on the server behind the service's back: the running session still holds a token and
  // knows nothing of it yet.
  admin("POST", u"/identitytoolkit.googleapis.com/v1/projects/demo-test/accounts:update"_qs, disable);

  // The running session finds out at its next refresh and is signed out.
  const BackendError ended = refusal([&] { await(auth->idToken(true)); });
  EXPECT_EQ(ended.code(), codes::kUserDisabled);
  EXPECT_FALSE(auth->currentUser());
  // The stored session must go as well, or the next start would take up the disabled account
  // again.
  EXPECT_FALSE(await(secrets.readSecret(u"firebase-session"_qs)));

  const BackendError e =
      refusal([&] { await(auth->signInWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs)); });
  EXPECT_EQ(e.code(), codes::kUserDisabled);
  EXPECT_EQ(e.text(), u"This account has been disabled."_qs);
}

TEST_F(FirebaseSignIn, ARestartFindsTheAccountSignedInAtOnceAndRefreshesItsToken) {
  User ann;
  {
    // The first service is destroyed without signing out, so the credential store is what carries
    // the account over to the second.
    auto first = service();
    ann = await(first->createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs));
  }
  auto second = service();
  await(second->restore());
  // The account is known right after restore, before a token has been asked for.
  EXPECT_EQ(second->currentUser(), ann);
  // No token was kept; the first one asked for comes from the refresh token.
  const QString token = await(second->idToken(false));
  EXPECT_EQ(claimsOf(token).value(u"user_id"_qs).toString(), ann.uid());
  EXPECT_EQ(await(second->idToken(false)), token);  // still fresh: no second refresh
  EXPECT_FALSE(await(second->idToken(true)).isEmpty());

  // Signing out also clears what was stored, so a third start finds nobody.
  await(second->signOut());
  auto third = service();
  await(third->restore());
  EXPECT_FALSE(third->currentUser());
}

// A credential store that cannot write (a full disk under the keyring, or
// none running): what it had stays readable.
class UnwritableSecretStore : public backend::SecretStore {
 public:
  // Nothing ever fills kept_, so a read gives an optional holding an empty string, not an empty
  // optional. Restoring has to take that for no session.
  QCoro::Task<std::optional<QString>> readSecret(QString key) override { co_return kept_.value(key); }
  // The failure is reported by the result and not thrown, so the service has to look at it.
  QCoro::Task<bool> writeSecret(QString /*key*/, QString /*secret*/) override { co_return false; }
  QCoro::Task<> deleteSecret(QString key) override {
    kept_.remove(key);
    co_return;
  }

 private:
  QHash<QString, QString> kept_;
};

// A store that cannot write must not make the sign-in fail: the account is held in memory for this
// run, and sessionNotice tells the user that it will not last.
TEST_F(FirebaseSignIn, ASignInTheCredentialStoreCannotKeepStandsForThisRunAndSaysSo) {
  AuthOptions options = AuthOptions::emulator(emulatorHost(), u"test-key"_qs);
  UnwritableSecretStore unwritable;
  User ann;
  {
    FirebaseSignInService auth(network, unwritable, options);
    ann = await(auth.createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs));
    EXPECT_EQ(auth.currentUser(), ann);
    // An ASSERT, as the next line reads the text inside the optional.
    ASSERT_TRUE(auth.sessionNotice().has_value());
    EXPECT_TRUE(auth.sessionNotice()->contains(u"will not be remembered"_qs));
    EXPECT_FALSE(await(auth.idToken(false)).isEmpty()) << "the session works for this run";
    // Signing out takes the notice away with the session it was about.
    await(auth.signOut());
    EXPECT_FALSE(auth.sessionNotice().has_value());
  }
  // A new service on the same store: the first one could write nothing there, so there is no
  // account to restore.
  FirebaseSignInService restarted(network, unwritable, options);
  await(restarted.restore());
  EXPECT_FALSE(restarted.currentUser()) << "nothing was remembered";

  // A store that keeps it: no notice.
  auto kept = service();
  EXPECT_EQ(await(kept->signInWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs)), ann);
  EXPECT_FALSE(kept->sessionNotice().has_value());
}

TEST_F(FirebaseSignIn, NoServerIsAReadableErrorAndLeavesTheStateAlone) {
  // Normally nothing listens on port 1 of the local machine, so the connection fails without any
  // server being involved.
  AuthOptions options = AuthOptions::emulator(u"127.0.0.1:1"_qs, u"test-key"_qs);
  FirebaseSignInService auth(network, secrets, options);
  const BackendError e = refusal([&] { await(auth.signInWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs)); });
  // A failed connection gets a code of its own, so that it is not taken for a refusal of the
  // address or the password.
  EXPECT_EQ(e.code(), codes::kUnavailable);
  EXPECT_EQ(e.text(), u"Could not reach the sign-in service. Check the internet connection and try again."_qs);
  EXPECT_FALSE(auth.currentUser());
}

}  // namespace
}  // namespace venquil::test
