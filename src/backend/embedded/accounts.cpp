/*
 * Signs people in against the accounts table, by password or Google identity, and keeps the
 * signed-in account in memory and in the session row. Each sign-in checks its input, then hands
 * the engine a job that works on copies and returns the user. The members change only after that
 * job is awaited, ending in signedIn(), which announces the new state. passwordProven_ ties the
 * two ways together: password sign-ins fill it, and linkGoogleAccount() asks it before joining a
 * Google identity to an account that has a password.
 */
#include "backend/embedded/accounts.h"

#include "backend/backend_error.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/engine.h"
#include "backend/embedded/google_id_token.h"
#include "core/pin_hash.h"

#include <openssl/rand.h>
#include <QByteArray>
#include <QDateTime>
#include <array>

namespace venquil::backend::embedded {
namespace {

QString emailKey(const QString& email) { return email.trimmed().toCaseFolded(); }

bool looksLikeEmail(const QString& email) {
  const qsizetype at = email.indexOf(u'@');
  // indexOf gives -1 when there is no @, so the first test covers both a missing and a leading
  // one. "a@b" passes; "a@b@c" and "a@" do not.
  if (at <= 0 || at != email.lastIndexOf(u'@') || at == email.size() - 1) return false;
  for (const QChar c : email) {
    if (c.isSpace()) return false;
  }
  return true;
}

QString checkedEmail(const QString& email) {
  const QString trimmed = email.trimmed();
  if (!looksLikeEmail(trimmed)) {
    throw BackendError(codes::kInvalidEmail, QStringLiteral("The e-mail address is not valid."));
  }
  return trimmed.toLower();
}

QString newUid() {
  // 21 bytes are 168 random bits and, being a multiple of three, encode to exactly 28 characters
  // without padding. If a failure of RAND_bytes went unnoticed, the zero-filled array could become
  // the id of more than one account.
  std::array<unsigned char, 21> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw BackendError(codes::kInternal, QStringLiteral("The system's secure random source failed."));
  }
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size())
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

std::optional<QString> optionalText(const Statement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.text(column);
}

void rememberSignIn(Connection& c, const QString& uid) {
  // The account sits in slot 1, and the upsert replaces whoever was there, so a new sign-in needs
  // no sign-out first.
  c.prepare("INSERT INTO session(slot, uid) VALUES (1, ?1) ON CONFLICT(slot) DO UPDATE SET uid = excluded.uid")
      .bind(1, uid)
      .run();
}

const QString kNotRemembered = QStringLiteral(
    "The disk is full, so this sign-in will not be remembered: you will be asked to sign in again "
    "next time.");

// A person who proved who they are is let in even when the disk has no room
// to remember it: refusing would lock them out until space is freed. False
// when it was not remembered.
bool rememberIfThereIsRoom(Connection& c, const QString& uid) {
  try {
    rememberSignIn(c, uid);
    return true;
  } catch (const BackendError& e) {
    if (e.code() != codes::kResourceExhausted) throw;
    return false;
  }
}

}  // namespace

EmbeddedSignInService::EmbeddedSignInService(Engine& engine, const Options& options)
    : engine_(engine), iterations_(options.passwordHashIterations), audiences_(options.googleClientIds) {
  // Runs before the constructor ends, so currentUser() answers from the start. No session row, or
  // one whose account is gone, finds nothing in the join and leaves nobody signed in. No state
  // change is announced here.
  user_ = engine_.runNow([](Connection& c) -> std::optional<User> {
    Statement& s = c.prepare("SELECT a.uid, a.email FROM session s JOIN accounts a ON a.uid = s.uid WHERE s.slot = 1");
    if (!s.step()) return std::nullopt;
    User user(s.text(0), optionalText(s, 1));
    s.run();
    return user;
  });
}

QCoro::Task<User> EmbeddedSignInService::signInWithEmailAndPassword(QString email, QString password) {
  const QString address = checkedEmail(email);
  auto work = [key = emailKey(address), password](Connection& c) {
    Statement& s = c.prepare("SELECT uid, email, password_hash, google_subject FROM accounts WHERE email_key = ?1");
    s.bind(1, key);
    if (!s.step()) {
      throw BackendError(codes::kUserNotFound, QStringLiteral("There is no account for this e-mail address."));
    }
    User found(s.text(0), optionalText(s, 1));
    const QString hash = s.isNull(2) ? QString() : s.text(2);
    const bool google = !s.isNull(3);
    s.run();
    // Only a stored hash can match: pinMatches would also take a value in clear.
    if (hash.isEmpty() && google) {
      // An account made through Google has no hash; the text points to the way that works instead
      // of calling the password wrong, though the error code is the same.
      throw BackendError(codes::kWrongPassword,
                         QStringLiteral("This account signs in with Google. Please use \"Sign in with Google\"."));
    }
    if (!isPinHash(hash) || !pinMatches(hash, password)) {
      throw BackendError(codes::kWrongPassword, QStringLiteral("The password is wrong."));
    }
    const bool remembered = rememberIfThereIsRoom(c, found.uid());
    return std::pair(found, remembered);
  };
  auto running = engine_.run(std::move(work));
  const std::pair<User, bool> signedInAs = co_await std::move(running);
  const User user = signedInAs.first;
  // Set on each password or Google sign-in, so the notice of an earlier one is cleared when this
  // one was remembered.
  sessionNotice_ = signedInAs.second ? std::nullopt : std::optional(kNotRemembered);
  // The proof lasts as long as this object and signOut() does not withdraw it: after a password
  // sign-in and a sign-out, a Google identity can still be linked to the account.
  passwordProven_.insert(user.uid());
  signedIn(user);
  co_return user;
}

QCoro::Task<User> EmbeddedSignInService::createUserWithEmailAndPassword(QString email, QString password) {
  const QString address = checkedEmail(email);
  // size() counts UTF-16 units, so a character that needs a surrogate pair counts as two.
  if (password.size() < kMinimumPasswordLength) {
    throw BackendError(codes::kWeakPassword,
                       QStringLiteral("The password must have at least %1 characters.").arg(kMinimumPasswordLength));
  }
  auto work = [address, password, iterations = iterations_](Connection& c) {
    const QString key = emailKey(address);
    const auto alreadyRegistered = [] {
      return BackendError(codes::kEmailAlreadyInUse,
                          QStringLiteral("An account already exists for this e-mail address."));
    };
    const auto exists = [&] {
      Statement& s = c.prepare("SELECT 1 FROM accounts WHERE email_key = ?1");
      s.bind(1, key);
      const bool found = s.step();
      s.run();
      return found;
    };
    // Checked before the slow hash for a quick answer, and again under the
    // write lock in case another window registered the address meanwhile.
    if (exists()) throw alreadyRegistered();
    const QString hash = hashPin(password, iterations);
    Transaction transaction(c);
    if (exists()) throw alreadyRegistered();
    User created(newUid(), address);
    c.prepare("INSERT INTO accounts(uid, email, email_key, password_hash, created_ms) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, created.uid())
        .bind(2, address)
        .bind(3, key)
        .bind(4, hash)
        .bind(5, nowMs())
        .run();
    // Part of the transaction, unlike in the sign-in methods: a full disk here throws past
    // commit() and fails the whole registration, not only the remembering.
    rememberSignIn(c, created.uid());
    transaction.commit();
    return created;
  };
  User user = co_await engine_.run(std::move(work));
  passwordProven_.insert(user.uid());
  signedIn(user);
  co_return user;
}

QCoro::Task<> EmbeddedSignInService::sendPasswordResetEmail(QString email) {
  // Whatever the address, no mail leaves this computer: that is the reason
  // to give, not a mistyped address.
  Q_UNUSED(email);
  throw BackendError(codes::kOperationNotAllowed,
                     QStringLiteral("Password reset e-mails cannot be sent: the accounts of this installation are "
                                    "kept on this computer, which has no mail service."));
  // Never reached, but the keyword makes this function a coroutine, so the exception is kept in
  // the task and reaches whoever awaits it instead of being thrown straight out of the call.
  co_return;
}

QCoro::Task<User> EmbeddedSignInService::signInWithGoogle(QString accessToken, QString idToken) {
  Q_UNUSED(accessToken);  // only Google's servers could check it
  const GoogleIdClaims claims = readGoogleIdToken(idToken, audiences_, QDateTime::currentSecsSinceEpoch());
  // passwordProven_ is copied at this moment; a password proven while the job runs does not count
  // for it.
  auto work = [claims, proven = passwordProven_](Connection& c) {
    const User linked = linkGoogleAccount(c, claims, proven);
    // Apart from the link's transaction: a full disk fails only the
    // remembering, never the sign-in of an account that is already there.
    const bool remembered = rememberIfThereIsRoom(c, linked.uid());
    return std::pair(linked, remembered);
  };
  auto running = engine_.run(std::move(work));
  const std::pair<User, bool> signedInAs = co_await std::move(running);
  const User user = signedInAs.first;
  sessionNotice_ = signedInAs.second ? std::nullopt : std::optional(kNotRemembered);
  signedIn(user);
  co_return user;
}

QCoro::Task<> EmbeddedSignInService::signOut() {
  // Signed out in memory whatever happens to the file: the person asked to
  // leave. A failure to remember it is still reported.
  std::exception_ptr failure;
  try {
    auto work = [](Connection& c) { c.prepare("DELETE FROM session").run(); };
    co_await engine_.run(std::move(work));
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached whether or not the delete worked, since the exception is only kept above. Listeners
  // hear of the sign-out before the awaiting caller gets the failure. If the session row stayed,
  // the constructor finds the account again at the next start.
  user_.reset();
  announceSignInState(user_);
  if (failure) std::rethrow_exception(failure);
}

// Looks for the account in three steps within one transaction: by Google subject, then by address,
// then by creating one. The subject comes first, so a linked account is found even if its Google
// address has changed since, and its stored address is left as it is. Each refusal throws before
// commit().
User EmbeddedSignInService::linkGoogleAccount(Connection& c, const GoogleIdClaims& claims,
                                              const QSet<QString>& passwordProven) {
  Transaction transaction(c);
  std::optional<User> user;
  {
    Statement& s = c.prepare("SELECT uid, email FROM accounts WHERE google_subject = ?1");
    s.bind(1, claims.subject);
    if (s.step()) user = User(s.text(0), optionalText(s, 1));
    s.run();
  }
  // A missing or malformed address counts as none, so it neither finds an account nor stops the
  // sign-in.
  const std::optional<QString> address = claims.email && looksLikeEmail(claims.email->trimmed())
                                             ? std::optional(claims.email->trimmed().toLower())
                                             : std::nullopt;
  if (!user && address) {
    Statement& s =
        c.prepare("SELECT uid, email, google_subject, password_hash IS NOT NULL FROM accounts WHERE email_key = ?1");
    s.bind(1, emailKey(*address));
    if (s.step()) {
      // The search by subject came up empty, so a subject stored here must be a different one.
      const bool linkedElsewhere = !s.isNull(2);
      const bool hasPassword = s.integer(3) != 0;
      User existing(s.text(0), optionalText(s, 1));
      s.run();
      if (linkedElsewhere) {
        throw BackendError(codes::kInvalidCredential,
                           QStringLiteral("The account for %1 is linked to another Google account.").arg(*address));
      }
      // Linking hands the account to whoever holds this Google identity,
      // so it needs Google's word that the address is theirs.
      if (!claims.emailVerified) {
        throw BackendError(codes::kInvalidCredential,
                           QStringLiteral("Google has not verified the address %1, so it cannot be linked to the "
                                          "existing account for that address.")
                               .arg(*address));
      }
      // The engine cannot check the token's signature offline, so Google's
      // word alone never opens an account that has a password: its password
      // must have been given in this run of the program first.
      if (hasPassword && !passwordProven.contains(existing.uid())) {
        throw BackendError(codes::kInvalidCredential,
                           QStringLiteral("An account with a password already exists for %1. Please sign in with "
                                          "that e-mail address and its password once; after that, \"Sign in with "
                                          "Google\" also works for it.")
                               .arg(*address));
      }
      // From now on the search by subject finds this account, with no further need of the address
      // or the password proof.
      c.prepare("UPDATE accounts SET google_subject = ?1 WHERE uid = ?2")
          .bind(1, claims.subject)
          .bind(2, existing.uid())
          .run();
      user = existing;
    }
  }
  if (!user) {
    User created(newUid(), address);
    Statement& s = c.prepare(
        "INSERT INTO accounts(uid, email, email_key, google_subject, created_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bind(1, created.uid());
    if (address) {
      s.bind(2, *address).bind(3, emailKey(*address));
    } else {
      // Without an address both columns stay NULL, and password sign-in cannot find the account,
      // because an equality test in SQL never matches NULL.
      s.bindNull(2).bindNull(3);
    }
    s.bind(4, claims.subject).bind(5, nowMs()).run();
    user = created;
  }
  transaction.commit();
  return *user;
}

void EmbeddedSignInService::signedIn(const User& user) {
  // Set before the announcement, so that a listener asking currentUser() gets the new account.
  user_ = user;
  announceSignInState(user_);
}

}  // namespace venquil::backend::embedded
