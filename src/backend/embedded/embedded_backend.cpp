/*
 * Keeps accounts, documents and preferences in one SQLite file and serves them as three services
 * that share one engine. A public call checks what it can without the file, copies its arguments
 * into a lambda and hands that to the engine, which runs it with a Connection; the result or the
 * exception comes back through the awaited task. The document service asks the sign-in service who
 * is signed in and judges the call for that account. Writes are judged inside the transaction that
 * makes them, before the first row changes. The engine must exist before the services and outlive
 * them.
 */
#include "backend/embedded/embedded_backend.h"

#include "backend/backend_error.h"
#include "backend/embedded/engine.h"
#include "backend/embedded/google_id_token.h"
#include "core/pin_hash.h"

#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <array>
#include <string>
#include <vector>

namespace venquil::backend::embedded {
namespace {

// The gate for document calls: a name missing here is refused before the file is touched, even if
// rows are stored under it. A new collection has to be added here first, and its documents need a
// companyId, since companies are the one kind judged by ownerUid.
constexpr std::array<QStringView, 7> kCollections = {u"companies",    u"staff",    u"invoices",      u"clients",
                                                     u"catalogItems", u"accounts", u"journalEntries"};
constexpr QStringView kCompanies = u"companies";

BackendError denied(const QString& why) {
  // Callers look for this exact marker in the text.
  return {codes::kPermissionDenied, QStringLiteral("permission-denied: ") + why};
}

// Shares the permission-denied marker with the other refusals, so a caller that looks for the
// marker handles a missing sign-in the same way.
BackendError nobodySignedIn() { return denied(QStringLiteral("nobody is signed in.")); }

// The comparison is exact and case-sensitive: "staff" is known, "Staff" is not.
bool isKnownCollection(const QString& collection) {
  for (const QStringView c : kCollections) {
    if (collection == c) return true;
  }
  return false;
}

// Refusals that need no look at the file: who asks, and where.
void checkCaller(const QString& uid, const QString& collection) {
  if (uid.isEmpty()) throw nobodySignedIn();
  if (!isKnownCollection(collection)) {
    throw denied(QStringLiteral("there is no collection \"%1\" this account may use.").arg(collection));
  }
}

// Called for writes and deletions before any work is queued, so a bad id in a batch stops the
// whole batch with nothing changed.
void checkDocumentId(const QString& id) {
  if (id.isEmpty()) throw BackendError(codes::kInvalidArgument, QStringLiteral("A document needs an id."));
  if (id.contains(u'/')) {
    throw BackendError(codes::kInvalidArgument, QStringLiteral("A document id may not contain \"/\": %1").arg(id));
  }
}

// ---- accounts ---------------------------------------------------------------

QString emailKey(const QString& email) { return email.trimmed().toCaseFolded(); }

// A rough shape test, not a full address check: exactly one @, with something on both sides, and
// no white space. "a@b" passes; "@b", "a@", "a@b@c" and "a b@c" do not. The test at <= 0 covers
// both a missing @ (-1) and one in first place (0).
bool looksLikeEmail(const QString& email) {
  const qsizetype at = email.indexOf(u'@');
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

// 21 random bytes are 168 bits, which base64 writes as exactly 28 characters, so there is no
// padding to drop. The URL alphabet keeps "+" and "/" out of the uid. If the random source fails,
// no uid is made at all rather than one from the zeroed buffer.
QString newUid() {
  std::array<unsigned char, 21> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw BackendError(codes::kInternal, QStringLiteral("The system's secure random source failed."));
  }
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size())
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Keeps NULL apart from an empty text: an account made from a Google identity without a usable
// address has no e-mail, and its User must say so.
std::optional<QString> optionalText(const Statement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.text(column);
}

// The session lives in the single row with slot 1, which the sign-in service reads back when it is
// built. A second sign-in overwrites the uid there instead of adding a row.
void rememberSignIn(Connection& c, const QString& uid) {
  c.prepare("INSERT INTO session(slot, uid) VALUES (1, ?1) ON CONFLICT(slot) DO UPDATE SET uid = excluded.uid")
      .bind(1, uid)
      .run();
}

// ---- documents --------------------------------------------------------------

// The two fields the access rules look at, as stored.
struct Ownership {
  // Empty when the field is missing or is not a text, and an empty field matches no account and no
  // company.
  std::optional<QString> companyId;
  std::optional<QString> ownerUid;
};

// Stricter than optionalText: a number in the column gives nothing, where text() on its own would
// be asked for a text form of it. An id stored with the wrong type therefore grants no access.
std::optional<QString> textColumn(const Statement& s, int column) {
  if (!s.isText(column)) return std::nullopt;
  return s.text(column);
}

// The rules of one call for one account. Company ownership is looked up once
// per company and remembered for the rest of the call.
class Rules {
 public:
  Rules(Connection& c, QString uid) : c_(c), uid_(std::move(uid)) {}

  // A company that is not stored is owned by nobody, so its records cannot be reached or written
  // until the company itself has been saved. json_extract returns an array or object as its JSON
  // text, which could pass for a string; the json_type test rules that out.
  bool ownsCompany(const QString& companyId) {
    const auto it = owned_.constFind(companyId);
    if (it != owned_.constEnd()) return *it;
    Statement& s = c_.prepare(
        "SELECT 1 FROM documents WHERE collection = 'companies' AND id = ?1 "
        "AND json_type(data, '$.ownerUid') = 'text' AND json_extract(data, '$.ownerUid') = ?2");
    s.bind(1, companyId).bind(2, uid_);
    const bool owns = s.step();
    s.run();
    // The answer no is remembered too, so a long result full of one foreign company costs a single
    // lookup.
    owned_.insert(companyId, owns);
    return owns;
  }

  // A company belongs to the account named in its ownerUid; every other
  // document to the company named in its companyId.
  bool mayUse(const QString& collection, const Ownership& o) {
    // An empty optional never equals a uid, so a company without an ownerUid belongs to no
    // account.
    if (collection == kCompanies) return o.ownerUid == uid_;
    return o.companyId && ownsCompany(*o.companyId);
  }

  // Ownership of the stored document, none when there is no such document.
  std::optional<Ownership> stored(const QString& collection, const QString& id) {
    // Callers tell two cases apart: no result means nothing is stored under the id, so there is no
    // earlier owner to respect; a result with empty fields means a document exists that no account
    // may use.
    Statement& s = c_.prepare(
        "SELECT json_extract(data, '$.companyId'), json_extract(data, '$.ownerUid') "
        "FROM documents WHERE collection = ?1 AND id = ?2");
    s.bind(1, collection).bind(2, id);
    if (!s.step()) return std::nullopt;
    Ownership o{textColumn(s, 0), textColumn(s, 1)};
    s.run();
    return o;
  }

  [[nodiscard]] const QString& uid() const { return uid_; }

 private:
  Connection& c_;
  QString uid_;
  // Not refreshed during the call. A Rules object must be made anew for the next call, since
  // ownership may have changed in between.
  QHash<QString, bool> owned_;
};

// The stored documents of a result. Rows are parsed a batch at a time, each
// batch straight into the result's own allocator: one parse per many small
// documents, and never a joined copy of a large result (growing one copied
// it over and over into fresh memory, most of the time of a large query).
class Results {
 public:
  Results() : array_(std::make_shared<json::Document>()) {
    array_->SetArray();
    // add() appends a row before it looks at the size, so the batch overshoots the limit by up to
    // one row. The extra quarter (320 KiB reserved for a 256 KiB limit) takes a usual overshoot
    // without growing the buffer.
    batch_.reserve(kBatchBytes + kBatchBytes / 4);
  }

  // Builds the text of a JSON array as rows arrive: rows {"a":1} and {"a":2} give [{"a":1},{"a":2}
  // and flush() adds the closing bracket. A row larger than the limit is simply a batch that is
  // flushed at once. ids_ and the parsed array must stay in step, position by position.
  void add(const QString& id, std::string_view text) {
    batch_ += batchRows_ == 0 ? '[' : ',';
    batch_ += text;
    ++batchRows_;
    ids_.append(id);
    if (batch_.size() >= kBatchBytes) flush();
  }

  // Flushes the last, partly filled batch and then moves the members out, so it is called once, at
  // the end.
  Documents take() {
    flush();
    return {std::move(ids_), std::move(array_)};
  }

 private:
  static constexpr std::size_t kBatchBytes = 256 * 1024;

  void flush() {
    if (batchRows_ == 0) return;
    batch_ += ']';
    json::Allocator& allocator = array_->GetAllocator();
    json::Document part;
    try {
      // The part is parsed with the final array's allocator, which lets its elements be moved over
      // below without copying. With an allocator of its own they would point into memory that dies
      // with part.
      part = json::parse(batch_, allocator);
    } catch (const json::Error& e) {
      throw BackendError(codes::kDataLoss, QStringLiteral("A stored document is damaged: %1").arg(e.text()));
    }
    // The count is compared because a damaged row can still leave valid JSON: a stored text of
    // {},{} would parse as two documents for one id and shift each later document against its id.
    // A row that is a number or a list fails the object test.
    bool ok = part.IsArray() && part.Size() == static_cast<rapidjson::SizeType>(batchRows_);
    for (rapidjson::SizeType i = 0; ok && i < part.Size(); ++i)
      ok = part[i].IsObject();
    if (!ok) throw BackendError(codes::kDataLoss, QStringLiteral("A stored document is damaged."));
    for (rapidjson::SizeType i = 0; i < part.Size(); ++i)
      array_->PushBack(part[i].Move(), allocator);
    batch_.clear();
    batchRows_ = 0;
  }

  QStringList ids_;
  std::shared_ptr<json::Document> array_;
  std::string batch_;
  qsizetype batchRows_ = 0;
};

// Constant statements for the fields the program queries by (they use the
// indexes), and one for any other field, whose JSON path is a parameter. The
// "checked" forms also give the two fields the access rules look at; the
// others leave them out, for queries whose filter already settles access.
#define VQ_CHECKED "SELECT id, data, json_extract(data, '$.companyId'), json_extract(data, '$.ownerUid') "
// The two NULLs hold the places of companyId and ownerUid, so both forms have the same four
// columns.
#define VQ_PLAIN "SELECT id, data, NULL, NULL "
#define VQ_WHERE "FROM documents WHERE collection = ?1 AND "
// The path is pasted in as a literal because SQLite uses an index on an expression only when the
// query contains that same expression. Ordering by id gives the same sequence each time.
#define VQ_EQUALS(select, path) select VQ_WHERE "json_extract(data, '" path "') = ?2 ORDER BY id"
// The list arrives as one JSON array in ?2 and json_each turns it into rows, so one constant
// statement serves a list of any length. A value given twice does not return its documents twice.
#define VQ_ONE_OF(select, path) \
  select VQ_WHERE "json_extract(data, '" path "') IN (SELECT value FROM json_each(?2)) ORDER BY id"

// One row per indexed field, with a statement for each pairing of equals or one-of with plain or
// checked.
struct QuerySql {
  QStringView field;
  const char* equals;
  const char* oneOf;
  const char* equalsChecked;
  const char* oneOfChecked;
};
// Joins the name into neighbouring string literals: "companyId" gives the field u"companyId" and
// the path "$.companyId". It must therefore be given a literal, not a variable.
#define VQ_FIELD(name)                                                                                          \
  QuerySql {                                                                                                    \
    u"" name, VQ_EQUALS(VQ_PLAIN, "$." name), VQ_ONE_OF(VQ_PLAIN, "$." name), VQ_EQUALS(VQ_CHECKED, "$." name), \
        VQ_ONE_OF(VQ_CHECKED, "$." name)                                                                        \
  }
constexpr std::array<QuerySql, 3> kIndexedQueries = {VQ_FIELD("companyId"), VQ_FIELD("ownerUid"),
                                                     VQ_FIELD("ownerEmail")};
// Checked forms only. A filter settles access by companyId or ownerUid, and both have statements
// of their own above, so a query that lands here still needs its rows checked.
constexpr const char* kAnyFieldEquals = VQ_CHECKED VQ_WHERE "json_extract(data, ?3) = ?2 ORDER BY id";
constexpr const char* kAnyFieldOneOf =
    VQ_CHECKED VQ_WHERE "json_extract(data, ?3) IN (SELECT value FROM json_each(?2)) ORDER BY id";

// Binds the value with its own type. SQLite does not take the text "5" and the number 5 from JSON
// as equal, so turning values into text here would lose matches.
void bindFieldValue(Statement& s, int index, const FieldValue& v) {
  std::visit([&](const auto& x) { s.bind(index, x); }, v);
}

// Keeps the types as bindFieldValue does: the text "5" and the integer 5 become ["5",5], which
// json_each hands back as a text and an integer. What is neither text nor a 64-bit integer is
// taken as a double.
std::string valuesAsJsonArray(const QList<FieldValue>& values) {
  json::Document array(rapidjson::kArrayType);
  auto& alloc = array.GetAllocator();
  for (const FieldValue& v : values) {
    if (const auto* text = std::get_if<QString>(&v)) {
      array.PushBack(json::textValue(*text, alloc), alloc);
    } else if (const auto* integer = std::get_if<std::int64_t>(&v)) {
      array.PushBack(json::Value(*integer), alloc);
    } else {
      array.PushBack(json::Value(std::get<double>(v)), alloc);
    }
  }
  return json::toCompact(array);
}

// Whether the filter keeps the query inside what the account may see. Yes
// settles it: every document found is the account's. No refuses the query
// even when it would find nothing, as a cloud database's rules do. None leaves
// it to a check of each document found.
std::optional<bool> filterSettlesAccess(Rules& rules, const QString& collection, const FieldFilter& filter) {
  // The deciding field differs by collection. Invoices filtered by companyId are settled here,
  // while companies filtered by ownerEmail are left to the check of each row.
  const QStringView key = collection == kCompanies ? QStringView(u"ownerUid") : QStringView(u"companyId");
  if (filter.field != key) return std::nullopt;
  for (const FieldValue& v : filter.values) {
    const auto* text = std::get_if<QString>(&v);
    // An id is a text, so a number can name neither an account nor a company of this account.
    if (text == nullptr) return false;
    // One foreign value refuses the whole list: asking for companies A and B while owning only A
    // is a no, not a shorter answer.
    if (collection == kCompanies ? *text != rules.uid() : !rules.ownsCompany(*text)) return false;
  }
  return true;
}

Documents runQuery(Connection& c, const QString& uid, const QString& collection, const FieldFilter& filter) {
  // "One of" an empty list matches nothing and returns an empty result without a query. Equality
  // has no such reading, and values.first() further down relies on at least one value being there.
  if (filter.values.isEmpty()) {
    if (filter.op == FieldFilter::Op::equals) {
      throw BackendError(codes::kInvalidArgument, QStringLiteral("An equality query needs a value."));
    }
    return {};
  }
  // The name is later put between double quotes in a JSON path. A quote would end it early and a
  // backslash would start an escape, so the path would name something else.
  if (filter.field.isEmpty() || filter.field.contains(u'"') || filter.field.contains(u'\\')) {
    throw BackendError(codes::kInvalidArgument,
                       QStringLiteral("\"%1\" is not a field name a query can use.").arg(filter.field));
  }
  Rules rules(c, uid);
  const std::optional<bool> settled = filterSettlesAccess(rules, collection, filter);
  // An undecided result does not compare equal to false, so this refuses the clear no and lets
  // both yes and undecided go on.
  if (settled == false) {
    throw denied(QStringLiteral("this account may not read the \"%1\" documents it asked for.").arg(collection));
  }
  const bool checkEach = !settled.has_value();

  const bool equals = filter.op == FieldFilter::Op::equals;
  const char* sql = equals ? kAnyFieldEquals : kAnyFieldOneOf;
  bool pathBound = true;
  for (const QuerySql& q : kIndexedQueries) {
    if (filter.field == q.field) {
      // Must agree with checkEach: the plain statements return NULL for both ownership columns,
      // and the row check would then refuse every document.
      sql = checkEach ? (equals ? q.equalsChecked : q.oneOfChecked) : (equals ? q.equals : q.oneOf);
      pathBound = false;
    }
  }
  Statement& s = c.prepare(sql);
  s.bind(1, collection);
  if (equals) {
    bindFieldValue(s, 2, filter.values.first());
  } else {
    s.bind(2, std::string_view(valuesAsJsonArray(filter.values)));
  }
  // Quoting makes the whole name one key: a field a.b becomes $."a.b" and is not read as b inside
  // a. The statements for indexed fields have no ?3, hence the flag.
  if (pathBound) s.bind(3, QStringLiteral("$.\"%1\"").arg(filter.field));

  Results results;
  while (s.step()) {
    // One document the account may not use refuses the whole query instead of being left out, and
    // the rows gathered so far are discarded. A caller must choose a filter that stays within its
    // own documents.
    if (checkEach && !rules.mayUse(collection, {textColumn(s, 2), textColumn(s, 3)})) {
      s.run();
      throw denied(
          QStringLiteral("this account may not read all of the \"%1\" documents it asked for.").arg(collection));
    }
    try {
      results.add(s.text(0), s.utf8(1));
    } catch (...) {
      // A damaged document ends the read here; the statement lets go of it.
      s.reset();
      throw;
    }
  }
  return results.take();
}

Documents getDocument(Connection& c, const QString& uid, const QString& collection, const QString& id) {
  Rules rules(c, uid);
  Statement& s = c.prepare(
      "SELECT data, json_extract(data, '$.companyId'), json_extract(data, '$.ownerUid') "
      "FROM documents WHERE collection = ?1 AND id = ?2");
  s.bind(1, collection).bind(2, id);
  if (!s.step()) return {};
  // The text is parsed after s.run() has finished with the row, so it is copied into a string of
  // its own first.
  const std::string text(s.utf8(0));
  const Ownership o{textColumn(s, 1), textColumn(s, 2)};
  s.run();
  if (!rules.mayUse(collection, o)) {
    throw denied(QStringLiteral("this account may not read \"%1\" document \"%2\".").arg(collection, id));
  }
  Results results;
  results.add(id, text);
  return results.take();
}

void setDocumentIn(Connection& c, const QString& uid, const QString& collection, const QString& id,
                   const std::string& data) {
  // Opened before the first read, so the check and the write belong to one transaction. A refusal
  // throws before commit() is reached.
  Transaction transaction(c);
  Rules rules(c, uid);
  Ownership incoming;
  {
    // SQLite reads the two fields from the incoming text with the same json_extract that reads
    // stored documents, so both sides are judged alike.
    Statement& s = c.prepare("SELECT json_extract(?1, '$.companyId'), json_extract(?1, '$.ownerUid')");
    s.bind(1, std::string_view(data));
    s.step();
    incoming = {textColumn(s, 0), textColumn(s, 1)};
    s.run();
  }
  const auto existing = rules.stored(collection, id);
  // Both states have to be the account's. Checking only the new one would let an account overwrite
  // a foreign document by naming its own company in it; checking only the old one would let it
  // place a record in a foreign company.
  if (!rules.mayUse(collection, incoming) || (existing && !rules.mayUse(collection, *existing))) {
    throw denied(QStringLiteral("this account may not write \"%1\" document \"%2\".").arg(collection, id));
  }
  // Replaces the stored document as a whole: fields missing from the new data are gone, not
  // merged.
  c.prepare(
       "INSERT INTO documents(collection, id, data) VALUES (?1, ?2, ?3) "
       "ON CONFLICT(collection, id) DO UPDATE SET data = excluded.data")
      .bind(1, collection)
      .bind(2, id)
      .bind(3, std::string_view(data))
      .run();
  transaction.commit();
}

void deleteDocuments(Connection& c, const QString& uid, const QList<DeleteBatch::Target>& targets) {
  Transaction transaction(c);
  Rules rules(c, uid);
  // Every deletion is judged against the file as it was before the batch,
  // as a cloud database judges a batch: deleting the company first must not
  // make its records look ownerless.
  for (const auto& t : targets) {
    // A target that is not stored passes and its DELETE removes nothing, so deleting twice is no
    // error.
    const auto existing = rules.stored(t.collection, t.id);
    if (existing && !rules.mayUse(t.collection, *existing)) {
      throw denied(QStringLiteral("this account may not delete \"%1\" document \"%2\".").arg(t.collection, t.id));
    }
  }
  for (const auto& t : targets) {
    c.prepare("DELETE FROM documents WHERE collection = ?1 AND id = ?2").bind(1, t.collection).bind(2, t.id).run();
  }
  transaction.commit();
}

}  // namespace

// ---- sign-in ----------------------------------------------------------------

class EmbeddedSignInService : public SignInService {
 public:
  // Restores the last session before the constructor returns. The join means a session whose
  // account is gone counts as signed out. No announcement is made here, so the state at start is
  // learned from currentUser().
  EmbeddedSignInService(Engine& engine, const Options& options)
      : engine_(engine), iterations_(options.passwordHashIterations), audiences_(options.googleClientIds) {
    user_ = engine_.runNow([](Connection& c) -> std::optional<User> {
      Statement& s =
          c.prepare("SELECT a.uid, a.email FROM session s JOIN accounts a ON a.uid = s.uid WHERE s.slot = 1");
      if (!s.step()) return std::nullopt;
      User user(s.text(0), optionalText(s, 1));
      s.run();
      return user;
    });
  }

  // Answers from memory without the engine, so document calls can ask it each time.
  [[nodiscard]] std::optional<User> currentUser() const override { return user_; }

  // Looks up the account, tests the password and records the session in one piece of work. The
  // steps throw in that order, so a failed sign-in leaves both the stored session and user_ as
  // they were.
  QCoro::Task<User> signInWithEmailAndPassword(QString email, QString password) override {
    const QString address = checkedEmail(email);
    auto work = [key = emailKey(address), password](Connection& c) {
      Statement& s = c.prepare("SELECT uid, email, password_hash, google_subject FROM accounts WHERE email_key = ?1");
      s.bind(1, key);
      if (!s.step()) {
        throw BackendError(codes::kUserNotFound, QStringLiteral("There is no account for this e-mail address."));
      }
      User found(s.text(0), optionalText(s, 1));
      // An account created through Google has no password hash. It is told to use Google below,
      // while an account with both a hash and a Google link may use either way.
      const QString hash = s.isNull(2) ? QString() : s.text(2);
      const bool google = !s.isNull(3);
      s.run();
      // Only a stored hash can match: pinMatches would also take a value in clear.
      if (hash.isEmpty() && google) {
        throw BackendError(codes::kWrongPassword,
                           QStringLiteral("This account signs in with Google. Please use \"Sign in with Google\"."));
      }
      if (!isPinHash(hash) || !pinMatches(hash, password)) {
        throw BackendError(codes::kWrongPassword, QStringLiteral("The password is wrong."));
      }
      rememberSignIn(c, found.uid());
      return found;
    };
    User user = co_await engine_.run(std::move(work));
    // user_ changes only after the work has succeeded, and in this coroutine rather than in the
    // lambda the engine runs.
    signedIn(user);
    co_return user;
  }

  QCoro::Task<User> createUserWithEmailAndPassword(QString email, QString password) override {
    const QString address = checkedEmail(email);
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
      // Hashing is slow on purpose, so it happens before the transaction starts and does not keep
      // other writers waiting.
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
      // Stored in the same transaction as the account, so a new account and its session appear
      // together or not at all.
      rememberSignIn(c, created.uid());
      transaction.commit();
      return created;
    };
    User user = co_await engine_.run(std::move(work));
    signedIn(user);
    co_return user;
  }

  QCoro::Task<> sendPasswordResetEmail(QString email) override {
    // Called for its exception alone: a malformed address is reported as such before the general
    // refusal.
    checkedEmail(email);
    throw BackendError(codes::kOperationNotAllowed,
                       QStringLiteral("Password reset e-mails cannot be sent: the accounts of this installation are "
                                      "kept on this computer, which has no mail service."));
    // Never reached, but it makes the function a coroutine, so the exception travels in the task
    // and appears when the caller awaits it.
    co_return;
  }

  QCoro::Task<User> signInWithGoogle(QString accessToken, QString idToken) override {
    Q_UNUSED(accessToken);  // only Google's servers could check it
    // The claims are read against the configured client ids and the current time in seconds before
    // any work goes to the engine, so an exception here leaves the file untouched.
    const GoogleIdClaims claims = readGoogleIdToken(idToken, audiences_, QDateTime::currentSecsSinceEpoch());
    auto work = [claims](Connection& c) { return linkGoogleAccount(c, claims); };
    User user = co_await engine_.run(std::move(work));
    signedIn(user);
    co_return user;
  }

  QCoro::Task<> signOut() override {
    // Signed out in memory whatever happens to the file: the person asked to
    // leave. A failure to remember it is still reported.
    std::exception_ptr failure;
    // The exception is kept and rethrown after the state is cleared. It matters to the caller: a
    // session row that could not be deleted signs the account in again at the next start.
    try {
      auto work = [](Connection& c) { c.prepare("DELETE FROM session").run(); };
      co_await engine_.run(std::move(work));
    } catch (...) {
      failure = std::current_exception();
    }
    user_.reset();
    announceSignInState(user_);
    if (failure) std::rethrow_exception(failure);
  }

 private:
  // Finds the account in three steps: by Google subject, then by e-mail address, and otherwise by
  // creating one. A match by subject ends the search, so that account keeps its stored address
  // even when the claims carry a different one.
  static User linkGoogleAccount(Connection& c, const GoogleIdClaims& claims) {
    Transaction transaction(c);
    std::optional<User> user;
    {
      Statement& s = c.prepare("SELECT uid, email FROM accounts WHERE google_subject = ?1");
      s.bind(1, claims.subject);
      if (s.step()) user = User(s.text(0), optionalText(s, 1));
      s.run();
    }
    // A missing or malformed address counts as none: the search by address is skipped, and a new
    // account gets no e-mail.
    const std::optional<QString> address = claims.email && looksLikeEmail(claims.email->trimmed())
                                               ? std::optional(claims.email->trimmed().toLower())
                                               : std::nullopt;
    if (!user && address) {
      Statement& s = c.prepare("SELECT uid, email, google_subject FROM accounts WHERE email_key = ?1");
      s.bind(1, emailKey(*address));
      if (s.step()) {
        // The search by subject has already failed, so a subject found on this row must be a
        // different one.
        const bool linkedElsewhere = !s.isNull(2);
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
        // NULL instead of an empty text, so that no lookup by email_key can find an account
        // without an address.
        s.bindNull(2).bindNull(3);
      }
      s.bind(4, claims.subject).bind(5, nowMs()).run();
      user = created;
    }
    rememberSignIn(c, user->uid());
    transaction.commit();
    return *user;
  }

  void signedIn(const User& user) {
    // Set before the announcement, so that a listener which calls currentUser() sees the new
    // account.
    user_ = user;
    announceSignInState(user_);
  }

  Engine& engine_;
  int iterations_;
  QStringList audiences_;
  std::optional<User> user_;
};

// ---- documents --------------------------------------------------------------

class EmbeddedDocumentDatabase : public DocumentDatabase {
 public:
  // Keeps references only; the engine and the sign-in service must outlive this object.
  EmbeddedDocumentDatabase(Engine& engine, const SignInService& signIn) : engine_(engine), signIn_(signIn) {}

  QCoro::Task<Documents> get(QString collection, QString id) override {
    // The uid is taken now and copied into the work, so the call is judged for the account that
    // made it even if someone signs out while it waits for the engine. The other document calls do
    // the same.
    const QString uid = callerUid();
    checkCaller(uid, collection);
    auto work = [uid, collection, id](Connection& c) { return getDocument(c, uid, collection, id); };
    co_return co_await engine_.run(std::move(work));
  }

  QCoro::Task<Documents> query(QString collection, FieldFilter filter) override {
    const QString uid = callerUid();
    checkCaller(uid, collection);
    auto work = [uid, collection, filter](Connection& c) { return runQuery(c, uid, collection, filter); };
    co_return co_await engine_.run(std::move(work));
  }

  // A batch of one, so a single deletion passes the same checks and the same transaction as a
  // larger one.
  QCoro::Task<> remove(QString collection, QString id) override {
    DeleteBatch batch;
    batch.remove(collection, id);
    co_await commit(batch);
  }

  QCoro::Task<> commit(DeleteBatch batch) override {
    const QString uid = callerUid();
    // Asked separately because the loop below does not run for an empty batch, which still
    // requires a sign-in. After that an empty batch succeeds without a transaction.
    if (uid.isEmpty()) throw nobodySignedIn();
    for (const auto& t : batch.targets()) {
      checkCaller(uid, t.collection);
      checkDocumentId(t.id);
    }
    if (batch.size() == 0) co_return;
    auto work = [uid, targets = batch.targets()](Connection& c) { deleteDocuments(c, uid, targets); };
    co_await engine_.run(std::move(work));
  }

 protected:
  QCoro::Task<> setDocument(QString collection, QString id, std::string data) override {
    const QString uid = callerUid();
    checkCaller(uid, collection);
    checkDocumentId(id);
    auto work = [uid, collection, id, data = std::move(data)](Connection& c) {
      setDocumentIn(c, uid, collection, id, data);
    };
    co_await engine_.run(std::move(work));
  }

 private:
  // An empty uid stands for nobody; checkCaller and commit() turn it into a refusal before it can
  // reach the access rules.
  [[nodiscard]] QString callerUid() const {
    const auto user = signIn_.currentUser();
    return user ? user->uid() : QString();
  }

  Engine& engine_;
  const SignInService& signIn_;
};

// ---- preferences ------------------------------------------------------------

// Values from this size on are kept in pieces of kPieceBytes (the guest's
// workspace runs to megabytes and changes a little at a time, mostly near its
// end); smaller ones stay in their row.
constexpr std::size_t kPieceBytes = 64 * 1024;
// 256 KiB, measured in UTF-8 bytes: a value of 262143 bytes stays in its row and one of 262144 is
// stored as four pieces.
constexpr std::size_t kPiecesFrom = 4 * kPieceBytes;

class EmbeddedPreferencesStore : public PreferencesStore {
 public:
  explicit EmbeddedPreferencesStore(Engine& engine) : engine_(engine) {}

  QCoro::Task<std::optional<QString>> value(QString key) override {
    const bool pieces = engine_.hasPreferenceChunks();
    auto work = [key, pieces](Connection& c) -> std::optional<QString> {
      Statement& s = c.prepare("SELECT value FROM preferences WHERE key = ?1");
      s.bind(1, key);
      if (!s.step()) return std::nullopt;
      QString v = s.text(0);
      s.run();
      // An empty text has two meanings: a value kept in pieces or one that really is empty.
      // Reading the pieces settles both, since an empty value has none and comes out empty again.
      // A missing key has already returned no value.
      if (!pieces || !v.isEmpty()) return v;
      Statement& p = c.prepare("SELECT data FROM preference_chunks WHERE key = ?1 ORDER BY seq");
      p.bind(1, key);
      QByteArray whole;
      while (p.step()) {
        const std::string_view piece = p.blob(0);
        whole.append(piece.data(), static_cast<qsizetype>(piece.size()));
      }
      // Decoded only once joined: pieces are cut by bytes, and a cut can fall inside a character
      // of several bytes.
      return QString::fromUtf8(whole);
    };
    co_return co_await engine_.run(std::move(work));
  }

  QCoro::Task<> setValue(QString key, QString value) override {
    const bool pieces = engine_.hasPreferenceChunks();
    auto work = [key, value, pieces](Connection& c) {
      const QByteArray utf8 = value.toUtf8();
      const auto size = static_cast<std::size_t>(utf8.size());
      Transaction transaction(c);
      const bool inPieces = pieces && size >= kPiecesFrom;
      c.prepare(
           "INSERT INTO preferences(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
          .bind(1, key)
          // "" (never NULL: the column requires a text) marks a value kept in pieces.
          .bind(2, inPieces ? std::string_view("", 0) : std::string_view(utf8.constData(), size))
          .run();
      // Also runs for a small value, with empty bytes, to drop pieces left from a larger one.
      // Otherwise, saving an empty value over a large one would bring the old text back on the
      // next read.
      if (pieces) writePieces(c, key, inPieces ? std::string_view(utf8.constData(), size) : std::string_view());
      transaction.commit();
    };
    co_await engine_.run(std::move(work));
  }

  QCoro::Task<> remove(QString key) override {
    const bool pieces = engine_.hasPreferenceChunks();
    auto work = [key, pieces](Connection& c) {
      // Row and pieces go in one transaction, so no pieces are left behind for a later value under
      // the same key.
      Transaction transaction(c);
      c.prepare("DELETE FROM preferences WHERE key = ?1").bind(1, key).run();
      if (pieces) c.prepare("DELETE FROM preference_chunks WHERE key = ?1").bind(1, key).run();
      transaction.commit();
    };
    co_await engine_.run(std::move(work));
  }

 private:
  // Writes the pieces of `bytes` that differ from the stored ones and drops
  // those past its end; empty bytes drop them all.
  static void writePieces(Connection& c, const QString& key, std::string_view bytes) {
    // Rounds up: 262145 bytes give five pieces, the last holding one byte, and zero bytes give
    // none. The caller must have a transaction open, or a reader could see new and old pieces
    // mixed.
    const std::size_t count = (bytes.size() + kPieceBytes - 1) / kPieceBytes;
    std::vector<bool> same(count, false);
    {
      Statement& s = c.prepare("SELECT seq, data FROM preference_chunks WHERE key = ?1 ORDER BY seq");
      s.bind(1, key);
      while (s.step()) {
        const std::int64_t seq = s.integer(0);
        // Pieces beyond the new end have no entry in same, and substr would throw for a start past
        // the end. The DELETE below removes them.
        if (seq < 0 || static_cast<std::size_t>(seq) >= count) continue;
        const std::size_t at = static_cast<std::size_t>(seq) * kPieceBytes;
        // substr shortens the last piece to what is left, so a piece that has grown or shrunk
        // compares as different and is rewritten.
        same[static_cast<std::size_t>(seq)] = s.blob(1) == bytes.substr(at, kPieceBytes);
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      // Text added at the end of a large value rewrites the last piece and adds new ones, while
      // the earlier pieces stay untouched.
      if (same[i]) continue;
      c.prepare("INSERT OR REPLACE INTO preference_chunks(key, seq, data) VALUES (?1, ?2, ?3)")
          .bind(1, key)
          .bind(2, static_cast<std::int64_t>(i))
          .bindBlob(3, bytes.substr(i * kPieceBytes, kPieceBytes))
          .run();
    }
    // With no bytes the count is 0, and this deletes the key's pieces from seq 0 on.
    c.prepare("DELETE FROM preference_chunks WHERE key = ?1 AND seq >= ?2")
        .bind(1, key)
        .bind(2, static_cast<std::int64_t>(count))
        .run();
  }

  Engine& engine_;
};

// ---- the backend ------------------------------------------------------------

QString EmbeddedBackend::defaultPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // SQLite creates a missing database file but not its folder, so the folder with its parents is
  // made first.
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("venquil.sqlite"));
}

// The initialisers use one another: the engine needs path_, the services need the engine, and the
// documents need the sign-in service. C++ runs them in the order the members are declared, so that
// order has to match.
EmbeddedBackend::EmbeddedBackend(Options options)
    : path_(options.path.isEmpty() ? defaultPath() : options.path),
      engine_(
          std::make_unique<Engine>(path_, options.readOnly ? Connection::Mode::readOnly : Connection::Mode::readWrite)),
      signIn_(std::make_unique<EmbeddedSignInService>(*engine_, options)),
      documents_(std::make_unique<EmbeddedDocumentDatabase>(*engine_, *signIn_)),
      preferences_(std::make_unique<EmbeddedPreferencesStore>(*engine_)) {}

// The services go first; the engine last, after waiting for its worker.
EmbeddedBackend::~EmbeddedBackend() = default;

// The backend keeps ownership of the three services; the references it returns are valid while it
// lives.
SignInService& EmbeddedBackend::signIn() { return *signIn_; }
DocumentDatabase& EmbeddedBackend::documents() { return *documents_; }
PreferencesStore& EmbeddedBackend::preferences() { return *preferences_; }

}  // namespace venquil::backend::embedded
