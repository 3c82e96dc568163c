/*
 * Checks how raw answers of the authentication server become sign-in and refresh results or an
 * AuthRefusal. A body first passes readAuthAnswer, which takes the HTTP status and yields a JSON
 * object; readSignInAnswer and readRefreshAnswer then pick their fields from it. Error answers,
 * bodies that are no JSON object and missing fields end in the exception.
 */
#include "backend/firebase/auth_answers.h"

#include <gtest/gtest.h>
#include <QDateTime>

namespace venquil::test {
namespace {

using namespace backend::firebase;

QJsonObject answerOf(const QByteArray& body) { return readAuthAnswer(200, body); }

// A session's expiry is now plus the lifetime the server names: whatever it
// names, that must be a time to come, or the token is either refreshed on
// every request or never.
TEST(AuthAnswers, AnyLifetimeGivesAnExpiryToCome) {
  struct Case {
    const char* expiresIn;
    qint64 seconds;
  };
  // Zero, negative and unreadable lifetimes become an hour, huge ones a day. 9223372036854775
  // seconds still fits 64 bits as milliseconds, but adding it to the present time would overflow.
  const Case cases[] = {
      {"3600", 3600},
      {"0", 3600},
      {"-5", 3600},
      {"soon", 3600},
      {"9223372036854775", 24 * 60 * 60},
      {"9223372036854775807", 24 * 60 * 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expiresIn);
    const QByteArray lifetime(c.expiresIn);
    // The two answers name the same things differently, expiresIn here and expires_in in the
    // refresh, so each reader is run on the same lifetime.
    const SignInAnswer signedIn = readSignInAnswer(
        answerOf(R"({"localId":"u1","idToken":"t","refreshToken":"r","expiresIn":")" + lifetime + "\"}"));
    const RefreshAnswer refreshed =
        readRefreshAnswer(answerOf(R"({"id_token":"t","refresh_token":"r","expires_in":")" + lifetime + "\"}"));
    for (const qint64 seconds : {signedIn.lifetimeSeconds, refreshed.lifetimeSeconds}) {
      EXPECT_EQ(seconds, c.seconds);
      const QDateTime now = QDateTime::currentDateTimeUtc();
      EXPECT_GT(now.addSecs(seconds), now);
    }
  }
}

TEST(AuthAnswers, RefusalsAndUnreadableAnswersSayWhatHappened) {
  try {
    (void)readAuthAnswer(400, R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN"}})");
    ADD_FAILURE() << "a refusal was read as an answer";
  } catch (const AuthRefusal& e) {
    EXPECT_TRUE(endsSession(e.serverCode()));
  }
  for (const QByteArray& body : {QByteArray("<html>502</html>"), QByteArray("[]"), QByteArray()}) {
    EXPECT_THROW((void)readAuthAnswer(200, body), AuthRefusal) << body.constData();
  }
  // The refresh token is missing here; without one the session could not be renewed.
  EXPECT_THROW((void)readSignInAnswer(answerOf(R"({"localId":"u1","idToken":"t"})")), AuthRefusal);
}

}  // namespace
}  // namespace venquil::test
