/*
 * Plays a Firestore server on the loopback interface, with documents in memory and access rules
 * that go by who owns a company. A request is gathered by read and passed to respond, which
 * records it, picks a fault, checks the token and the size, and leaves the rest to handle, which
 * itself serves single documents and passes queries to runQuery and batches to commit. Both ways
 * of writing check preconditions before the rules and store nothing unless both pass. FakeIdTokens
 * makes the tokens whose claims are read here.
 */
#include "support/fake_firestore.h"

#include "backend/firebase/firestore_value.h"

#include <rapidjson/document.h>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>
#include <stdexcept>

namespace venquil::test {
namespace {

QByteArray base64Url(const QByteArray& data) {
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The status is referenced, not copied, so it must live until the document is turned into text;
// the callers pass literals.
QByteArray errorBody(int code, const char* status, const QString& message) {
  json::Document doc(rapidjson::kObjectType);
  auto& a = doc.GetAllocator();
  json::Value error(rapidjson::kObjectType);
  error.AddMember("code", code, a);
  error.AddMember("message", json::textValue(message, a), a);
  error.AddMember("status", rapidjson::StringRef(status), a);
  doc.AddMember("error", error, a);
  return QByteArray::fromStdString(json::toCompact(doc));
}

// Reads a field in Firestore's typed form: from {"companyId":{"stringValue":"c1"}} the key
// companyId gives c1. A missing field and one of another type both give none, so the rules treat
// them alike.
std::optional<QString> textField(const json::Value& fields, const char* key) {
  if (!fields.IsObject()) return std::nullopt;
  const auto m = fields.FindMember(key);
  if (m == fields.MemberEnd() || !m->value.IsObject()) return std::nullopt;
  const auto s = m->value.FindMember("stringValue");
  if (s == m->value.MemberEnd() || !s->value.IsString()) return std::nullopt;
  return QString::fromUtf8(s->value.GetString());
}

// The account an ID token names, none when the token is absent; throws for
// a token that is damaged or expired.
std::optional<QString> accountOf(const QByteArray& authorization) {
  // No header is not an error here: the request goes on without an account, and the rules turn it
  // away.
  if (authorization.isEmpty()) return std::nullopt;
  if (!authorization.startsWith("Bearer ")) throw std::runtime_error("bad header");
  const QList<QByteArray> parts = authorization.mid(7).split('.');
  if (parts.size() < 2) throw std::runtime_error("not a JWT");
  // The payload is the middle part of the token. The signature is not looked at, which lets make
  // leave it empty.
  const QByteArray payload = QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding);
  const json::Document claims = json::parse(payload.toStdString());
  if (!claims.IsObject()) throw std::runtime_error("no claims");
  const auto exp = claims.FindMember("exp");
  // A token whose time is exactly now has expired already; one without a whole number in exp does
  // not expire.
  if (exp != claims.MemberEnd() && exp->value.IsInt64() &&
      exp->value.GetInt64() <= QDateTime::currentSecsSinceEpoch()) {
    throw std::runtime_error("expired");
  }
  // The first of the two that holds a string wins, so user_id goes before sub.
  for (const char* key : {"user_id", "sub"}) {
    const auto m = claims.FindMember(key);
    if (m != claims.MemberEnd() && m->value.IsString()) return QString::fromUtf8(m->value.GetString());
  }
  throw std::runtime_error("no account");
}

}  // namespace

QString FakeIdTokens::make(const QString& uid, const QString& email, qint64 expiresAtSecs) {
  json::Document claims(rapidjson::kObjectType);
  auto& a = claims.GetAllocator();
  claims.AddMember("user_id", json::textValue(uid, a), a);
  claims.AddMember("sub", json::textValue(uid, a), a);
  claims.AddMember("email", json::textValue(email, a), a);
  claims.AddMember("exp", json::Value(static_cast<std::int64_t>(expiresAtSecs)), a);
  const QByteArray header = base64Url(R"({"alg":"none","typ":"JWT"})");
  // The trailing dot ends the payload and leaves the signature empty, which keeps the three parts
  // of a JWT.
  return QString::fromLatin1(header + '.' + base64Url(QByteArray::fromStdString(json::toCompact(claims))) + '.');
}

QCoro::Task<QString> FakeIdTokens::idToken(bool forceRefresh) {
  // With no uid nobody is signed in, and the empty token says so; a forced refresh is not counted
  // then.
  if (uid.isEmpty()) co_return QString();
  if (forceRefresh) {
    ++refreshes;
    // Only a forced refresh ends the run of expired tokens. Until then each call gives one that
    // ran out ten seconds ago, so a client has to ask for a new one to get on.
    nextExpired = false;
  }
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  co_return make(uid, email, nextExpired ? now - 10 : now + 3600);
}

FakeFirestore::FakeFirestore(QString projectId) : projectId_(std::move(projectId)) {
  // Port 0 lets the system pick a free one, so several servers can run side by side; origin tells
  // which it was.
  if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      // The buffer must go with its socket: a later socket may get the same address and would
      // otherwise start with the old bytes.
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] { buffers_.remove(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
  });
}

FakeFirestore::~FakeFirestore() = default;

QUrl FakeFirestore::origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

QString FakeFirestore::root() const {
  return QStringLiteral("projects/%1/databases/(default)/documents").arg(projectId_);
}

void FakeFirestore::inject(Fault fault, int times, QByteArray matching, int skip) {
  // Faults are tried in the order they were injected, and a request uses up at most one.
  faults_.append({fault, times, std::move(matching), skip});
}

int FakeFirestore::countOf(QByteArrayView suffix) const {
  int n = 0;
  // The entries read "METHOD /path" without the query, so a suffix such as ":commit" counts the
  // commits, including those that were given a fault.
  for (const QByteArray& r : requests) {
    if (r.endsWith(suffix)) ++n;
  }
  return n;
}

// Works out once what queries and rules need later: the text of each top-level field, and the
// company and owner if they are strings. The fields must be a JSON object.
FakeFirestore::Stored FakeFirestore::stored(const json::Value& fields) {
  Stored s;
  s.fields = json::toCompact(fields);
  for (const auto& m : fields.GetObject()) {
    s.topLevel.insert(QString::fromUtf8(m.name.GetString()), json::toCompact(m.value));
  }
  s.companyId = textField(fields, "companyId");
  s.ownerUid = textField(fields, "ownerUid");
  return s;
}

// Stores straight away, with no rules, faults or entry in requests, so a test can set up data for
// any account. A document with the same id is replaced.
void FakeFirestore::put(const QString& collection, const QString& id, const json::Value& object) {
  json::Document holder;
  const json::Value fields = backend::firebase::encodeFields(object, holder.GetAllocator());
  Stored doc = stored(fields);
  store_[collection][id] = stamped(doc);
}

// Turns the typed fields back into ordinary JSON, the reverse of put, so a test can compare what
// was stored without knowing Firestore's value types.
std::optional<std::string> FakeFirestore::plain(const QString& collection, const QString& id) const {
  const auto c = store_.find(collection);
  if (c == store_.end()) return std::nullopt;
  const auto d = c->second.find(id);
  if (d == c->second.end()) return std::nullopt;
  json::Document holder;
  const json::Document fields = json::parse(d->second.fields);
  return json::toCompact(backend::firebase::decodeFields(&fields, holder.GetAllocator()));
}

qsizetype FakeFirestore::count(const QString& collection) const {
  const auto c = store_.find(collection);
  return c == store_.end() ? 0 : static_cast<qsizetype>(c->second.size());
}

// The store is a parameter because commit asks the same question of the data before and after its
// writes. A company that is missing or has no owner belongs to nobody.
bool FakeFirestore::ownsCompany(const Store& s, const QString& uid, const QString& companyId) {
  const auto c = s.find(QStringLiteral("companies"));
  if (c == s.end()) return false;
  const auto d = c->second.find(companyId);
  return d != c->second.end() && d->second.ownerUid == uid;
}

bool FakeFirestore::mayRead(const Store& s, const QString& uid, const QString& collection, const Stored& doc) {
  if (uid.isEmpty()) return false;
  if (collection == u"companies") return doc.ownerUid == uid;
  return doc.companyId && ownsCompany(s, uid, *doc.companyId);
}

bool FakeFirestore::mayWrite(const Store& before, const Store& after, const QString& uid, const QString& collection,
                             const Stored* existing, const Stored& incoming) {
  if (uid.isEmpty()) return false;
  if (collection == u"companies") {
    // Both the old and the new owner must be the account, so a company can be neither taken over
    // nor given away.
    return incoming.ownerUid == uid && (existing == nullptr || existing->ownerUid == uid);
  }
  // The company is looked up in the data after the write, so one commit can create a company
  // together with its first documents.
  if (!incoming.companyId || !ownsCompany(after, uid, *incoming.companyId)) return false;
  return existing == nullptr ||
         (existing->companyId == incoming.companyId && mayRead(before, uid, collection, *existing));
}

QByteArray FakeFirestore::updateTimeOf(const Stored& doc) {
  // The version is read as microseconds since the start of 2026, so a different version gives a
  // different time to use as a precondition. Version 1 gives 00:00:00.000001 and version 2500000
  // gives 00:00:02.500000; the padding keeps the fraction at six digits.
  const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(doc.version / 1'000'000);
  return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '.' +
         QByteArray::number(doc.version % 1'000'000).rightJustified(6, '0') + 'Z';
}

// The fields go in as the JSON text they are kept as. Collection and id are put in without
// escaping, so they must hold no quotes or backslashes.
QByteArray FakeFirestore::documentJson(const QString& collection, const QString& id, const Stored& doc) const {
  const QByteArray name = (root() + u'/' + collection + u'/' + id).toUtf8();
  return "{\"name\":\"" + name + "\",\"fields\":" + QByteArray::fromStdString(doc.fields) +
         ",\"createTime\":\"2026-01-01T00:00:00Z\",\"updateTime\":\"" + updateTimeOf(doc) + "\"}";
}

void FakeFirestore::read(QTcpSocket* socket) {
  // A request may arrive in several pieces. The bytes collect here, and each call starts again
  // from the top until the headers and the whole body are there.
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  qsizetype length = 0;
  QByteArray authorization;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon <= 0) continue;
    // Header names are the same in any case, so they are compared in lower case.
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    if (name == "content-length") length = value.toLongLong();
    if (name == "authorization") authorization = value;
  }
  // The 4 is the blank line after the headers: with headers ending at 100 and a length of 20, 124
  // bytes are needed. Without a Content-Length the body counts as empty.
  if (buffer.size() < headerEnd + 4 + length) return;
  // The body is copied out before the entry is removed, since the reference to the buffer is
  // invalid from then on.
  const QByteArray body = buffer.mid(headerEnd + 4, length);
  buffers_.remove(socket);
  // A connection carries one request, as the answer's "Connection: close" says; bytes that follow
  // are not read.
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  respond(socket, first.value(0), first.value(1), body, authorization);
}

void FakeFirestore::respond(QTcpSocket* socket, const QByteArray& method, const QByteArray& target,
                            const QByteArray& body, const QByteArray& authorization) {
  const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
  const QByteArray line = method + ' ' + path;
  // Recorded before any fault is chosen, so requests that hang or fail are counted as well.
  requests.append(line);
  largestRequest = std::max(largestRequest, body.size());

  std::optional<Fault> fault;
  // Only the first fault that matches has a say, even while it is still skipping. With times 2,
  // skip 1 and matching ":commit", the first commit passes, the second and third get the fault,
  // and the fourth passes again.
  for (qsizetype i = 0; i < faults_.size(); ++i) {
    if (!line.contains(faults_[i].matching)) continue;
    if (faults_[i].skip > 0) {
      --faults_[i].skip;
      break;
    }
    fault = faults_[i].fault;
    // A fault goes when its count reaches 0; one that starts at 0 or below goes past that and
    // stays.
    if (--faults_[i].times == 0) faults_.removeAt(i);
    break;
  }
  // The socket stays open without an answer until the client gives up, and nothing has been
  // stored.
  if (fault == Fault::hang) return;

  Answer answer;
  // These faults answer in place of the real work: neither the token nor the body is looked at,
  // and the data stays as it was.
  if (fault == Fault::unavailable) {
    answer = {503, errorBody(503, "UNAVAILABLE", QStringLiteral("The service is currently unavailable."))};
  } else if (fault == Fault::unauthenticated) {
    answer = {401,
              errorBody(401, "UNAUTHENTICATED", QStringLiteral("Request had invalid authentication credentials."))};
  } else if (fault == Fault::quotaExceeded) {
    answer = {429, errorBody(429, "RESOURCE_EXHAUSTED", QStringLiteral("Quota exceeded."))};
  } else if (fault == Fault::messageTooLarge) {
    // Status and code are the same as for a used-up quota, so a client can tell the two apart only
    // by the message.
    answer = {429, errorBody(429, "RESOURCE_EXHAUSTED",
                             QStringLiteral("gRPC message exceeds maximum size 4194304: %1").arg(body.size()))};
  } else if (fault == Fault::malformed) {
    answer = {200, "<html>Proxy"};
  } else {
    // The slow and dropped faults come this way too: their request is carried out in full, and
    // only the sending of the answer differs.
    std::optional<QString> uid;
    bool tokenOk = true;
    try {
      uid = accountOf(authorization);
    } catch (const std::exception&) {
      tokenOk = false;
    }
    if (!tokenOk) {
      answer = {401, errorBody(401, "UNAUTHENTICATED",
                               QStringLiteral("Request had invalid authentication credentials. Expected OAuth 2 "
                                              "access token, login cookie or other valid authentication credential."))};
    } else if (body.size() > maxRequestBytes) {
      answer = {400,
                errorBody(400, "INVALID_ARGUMENT",
                          QStringLiteral("Request payload size exceeds the limit: %1 bytes.").arg(maxRequestBytes))};
    } else {
      const QString decoded = QUrl::fromPercentEncoding(path);
      const QByteArray query = target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1);
      // An absent token becomes an empty uid, which no rule lets through; a damaged or expired one
      // has been answered with 401 above.
      answer = handle(method, decoded, query, body, uid.value_or(QString()));
    }
  }

  QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fake\r\n";
  out += "Content-Type: application/json; charset=UTF-8\r\n";
  out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  // The length announced is that of the whole body, so the client can tell that the half it gets
  // was cut short. A write has been stored by then, although its answer never arrives whole.
  if (fault == Fault::dropped) {
    out += answer.body.left(answer.body.size() / 2);
  } else {
    out += answer.body;
  }
  const std::chrono::milliseconds delay = latency + (fault == Fault::slow ? slowBy : std::chrono::milliseconds(0));
  // The client may hang up during the delay, and the socket is deleted then; the guarded pointer
  // turns null instead of dangling.
  QPointer<QTcpSocket> guarded(socket);
  auto send = [guarded, out] {
    if (!guarded) return;
    guarded->write(out);
    // Closes only once the bytes written so far have gone out.
    guarded->disconnectFromHost();
  };
  if (delay.count() > 0) {
    QTimer::singleShot(delay, socket, send);
  } else {
    send();
  }
}

FakeFirestore::Answer FakeFirestore::handle(const QByteArray& method, const QString& path, const QByteArray& query,
                                            const QByteArray& body, const QString& uid) {
  const QString prefix = QStringLiteral("/v1/") + root();
  if (!path.startsWith(prefix)) return {404, errorBody(404, "NOT_FOUND", QStringLiteral("No such database."))};
  const QString rest = path.mid(prefix.size());
  // Stays null for GET and DELETE, whose bodies are not read.
  json::Document request;
  if (method == "POST" || method == "PATCH") {
    try {
      request = json::parse(body.toStdString());
    } catch (const json::Error& e) {
      return {400, errorBody(400, "INVALID_ARGUMENT", e.text())};
    }
  }
  if (method == "POST" && rest == u":runQuery") return runQuery(request, uid);
  if (method == "POST" && rest == u":commit") return commit(request, uid);

  // Exactly a collection and an id: "/companies/c1" gives two parts, while a path into a
  // subcollection gives four and is refused.
  const QStringList parts = rest.mid(1).split(u'/');
  if (!rest.startsWith(u'/') || parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) {
    return {400, errorBody(400, "INVALID_ARGUMENT", QStringLiteral("Bad document path."))};
  }
  const QString& collection = parts[0];
  const QString& id = parts[1];
  Collection& docs = store_[collection];
  const auto it = docs.find(id);
  const Stored* existing = it == docs.end() ? nullptr : &it->second;
  const Answer denied{403, errorBody(403, "PERMISSION_DENIED", QStringLiteral("Missing or insufficient permissions."))};

  if (method == "GET") {
    // Rules run before the lookup: a missing document one may not read is a
    // refusal too.
    if (existing == nullptr) {
      if (uid.isEmpty()) return denied;
      return {404, errorBody(404, "NOT_FOUND", QStringLiteral("Document not found."))};
    }
    if (!mayRead(store_, uid, collection, *existing)) return denied;
    return {200, documentJson(collection, id, *existing)};
  }
  if (method == "DELETE") {
    // Deleting a document that does not exist succeeds for any signed-in account; an existing one
    // must be readable by it.
    if (uid.isEmpty() || (existing != nullptr && !mayRead(store_, uid, collection, *existing))) return denied;
    docs.erase(id);
    return {200, "{}"};
  }
  if (method == "PATCH") {
    const auto fields = request.IsObject() ? request.FindMember("fields") : request.MemberEnd();
    if (!request.IsObject() || fields == request.MemberEnd() || !fields->value.IsObject()) {
      return {400, errorBody(400, "INVALID_ARGUMENT", QStringLiteral("A document needs fields."))};
    }
    // As Firestore does, the precondition comes before the rules.
    if (existing != nullptr && query.split('&').contains("currentDocument.exists=false")) {
      return {409, errorBody(409, "ALREADY_EXISTS", QStringLiteral("Document already exists: ") + path)};
    }
    // The new fields replace the stored ones as a whole; nothing is merged, so a field left out of
    // the request is gone.
    Stored incoming = stored(fields->value);
    // Only a company write changes what the rules look up, and the rules of
    // a company write look up nothing.
    if (!mayWrite(store_, store_, uid, collection, existing, incoming)) return denied;
    const QByteArray answer = documentJson(collection, id, incoming);
    docs[id] = std::move(stamped(incoming));
    return {200, answer};
  }
  return {400, errorBody(400, "INVALID_ARGUMENT", QStringLiteral("Unsupported request."))};
}

// Documents the rules may read for one request before they refuse it.
constexpr qsizetype kRuleReads = 10;

// Takes one collection and one filter, EQUAL or IN, and judges the query by the values it names
// before it looks at any document. A query that is not allowed is refused as a whole, not answered
// with fewer documents.
FakeFirestore::Answer FakeFirestore::runQuery(const json::Value& request, const QString& uid) {
  const Answer invalid{400, errorBody(400, "INVALID_ARGUMENT", QStringLiteral("Unsupported query."))};
  const Answer denied{403, errorBody(403, "PERMISSION_DENIED", QStringLiteral("Missing or insufficient permissions."))};
  if (!request.IsObject() || !request.HasMember("structuredQuery")) return invalid;
  const json::Value& q = request["structuredQuery"];
  if (!q.IsObject() || !q.HasMember("from") || !q["from"].IsArray() || q["from"].Size() != 1) return invalid;
  const QString collection = QString::fromUtf8(q["from"][0]["collectionId"].GetString());
  if (!q.HasMember("where") || !q["where"].HasMember("fieldFilter")) return invalid;
  const json::Value& filter = q["where"]["fieldFilter"];
  const QString field = QString::fromUtf8(filter["field"]["fieldPath"].GetString());
  const std::string op = filter["op"].GetString();
  QList<std::string> values;
  QList<const json::Value*> valueRefs;
  if (op == "EQUAL") {
    valueRefs.append(&filter["value"]);
  } else if (op == "IN") {
    // An IN without values leaves the list empty, which is refused below as not allowed.
    const json::Value& list = filter["value"]["arrayValue"];
    if (list.HasMember("values")) {
      for (const json::Value& v : list["values"].GetArray())
        valueRefs.append(&v);
    }
    if (valueRefs.size() > 30) {
      return {400, errorBody(400, "INVALID_ARGUMENT", QStringLiteral("'IN' supports up to 30 comparison values."))};
    }
  } else {
    return invalid;
  }
  for (const json::Value* v : valueRefs)
    values.append(json::toCompact(*v));

  // Rules are not filters: the query itself must ask only for what the
  // account may read. The rules read the company each value names, and
  // one request may read ten documents so.
  bool allowed = !uid.isEmpty() && !valueRefs.isEmpty();
  // Distinct values are counted, since naming a company twice reads it once. An IN over 11
  // companies is therefore refused although 30 values are valid syntax. For companies themselves
  // the rules look up nothing, so the limit does not apply.
  if (collection != u"companies" && QSet<std::string>(values.cbegin(), values.cend()).size() > kRuleReads) {
    allowed = false;
  }
  for (const json::Value* v : valueRefs) {
    const auto s = v->FindMember("stringValue");
    const QString text = s != v->MemberEnd() ? QString::fromUtf8(s->value.GetString()) : QString();
    if (s == v->MemberEnd()) allowed = false;
    if (collection == u"companies") {
      // Companies may be asked for only by their owner, other documents only by a company the
      // account owns; one value that fails refuses the whole query.
      allowed = allowed && field == u"ownerUid" && text == uid;
    } else {
      allowed = allowed && field == u"companyId" && ownsCompany(store_, uid, text);
    }
  }
  if (!allowed) return denied;

  std::optional<QString> after;
  if (q.HasMember("startAt")) {
    const QString ref = QString::fromUtf8(q["startAt"]["values"][0]["referenceValue"].GetString());
    if (q["startAt"].HasMember("before") && q["startAt"]["before"].GetBool()) return invalid;
    // The cursor is a full document name, and its last part is the id to go on after.
    after = ref.mid(ref.lastIndexOf(u'/') + 1);
  }
  const int limit = q.HasMember("limit") ? q["limit"].GetInt() : INT32_MAX;

  QByteArray out = "[";
  int n = 0;
  const Collection& docs = store_[collection];
  // Documents are kept in the order of their ids, so the cursor of one page leads to the next:
  // upper_bound starts behind the named id, even if that document has been deleted since. The
  // limit counts matches, not documents passed over.
  for (auto it = after ? docs.upper_bound(*after) : docs.begin(); it != docs.end() && n < limit; ++it) {
    const auto v = it->second.topLevel.constFind(field);
    if (v == it->second.topLevel.constEnd() || !values.contains(*v)) continue;
    if (n > 0) out += ',';
    out +=
        "{\"document\":" + documentJson(collection, it->first, it->second) + ",\"readTime\":\"2026-01-01T00:00:00Z\"}";
    ++n;
  }
  // An empty result is still a list with one entry, which has a read time but no document, so a
  // client must not take each entry for a document.
  if (n == 0) out += "{\"readTime\":\"2026-01-01T00:00:00Z\"}";
  out += ']';
  return {200, out};
}

// Works in passes: all writes are read, then all preconditions checked, then all rules, and only
// then is anything stored. A refusal at any point before that leaves the documents as they were.
FakeFirestore::Answer FakeFirestore::commit(const json::Value& request, const QString& uid) {
  const Answer invalid{400, errorBody(400, "INVALID_ARGUMENT", QStringLiteral("Bad commit."))};
  const Answer denied{403, errorBody(403, "PERMISSION_DENIED", QStringLiteral("Missing or insufficient permissions."))};
  if (!request.IsObject() || !request.HasMember("writes") || !request["writes"].IsArray()) return invalid;
  const QString prefix = root() + u'/';
  struct Write {
    QString collection, id;
    std::optional<Stored> update;               // none: a deletion
    // Points into the request, which outlives the list of writes.
    const json::Value* precondition = nullptr;  // its currentDocument
    bool mustBeNew = false;
  };
  QList<Write> writes;
  for (const json::Value& w : request["writes"].GetArray()) {
    const json::Value* name = nullptr;
    Write write;
    if (w.HasMember("delete")) {
      name = &w["delete"];
    } else if (w.HasMember("update")) {
      name = &w["update"]["name"];
      if (w.HasMember("updateTransforms")) {
        // The request's time, as the server sets it.
        json::Document fields;
        // The request is read-only, so the transforms are applied to a copy of the fields.
        fields.CopyFrom(w["update"]["fields"], fields.GetAllocator());
        for (const json::Value& t : w["updateTransforms"].GetArray()) {
          json::Value key(t["fieldPath"].GetString(), fields.GetAllocator());
          json::Value time(rapidjson::kObjectType);
          time.AddMember("timestampValue", "2026-01-01T00:00:00.000001Z", fields.GetAllocator());
          // AddMember does not look for an existing name, so without this the object would hold
          // the field twice.
          fields.RemoveMember(t["fieldPath"].GetString());
          fields.AddMember(key, time, fields.GetAllocator());
        }
        write.update = stored(fields);
      } else {
        write.update = stored(w["update"]["fields"]);
      }
      write.mustBeNew = w.HasMember("currentDocument") && w["currentDocument"].HasMember("exists") &&
                        w["currentDocument"]["exists"].IsFalse();
    } else {
      return invalid;
    }
    const QString full = QString::fromUtf8(name->GetString());
    const QStringList parts = full.mid(prefix.size()).split(u'/');
    if (!full.startsWith(prefix) || parts.size() != 2) return invalid;
    write.collection = parts[0];
    write.id = parts[1];
    if (w.HasMember("currentDocument")) write.precondition = &w["currentDocument"];
    writes.append(std::move(write));
  }
  // As Firestore does, the preconditions come before the rules.
  for (const Write& w : writes) {
    if (w.precondition == nullptr) continue;
    // Preconditions see the data before the commit, not what an earlier write in the same commit
    // would do.
    const Collection& docs = store_[w.collection];
    const auto it = docs.find(w.id);
    const json::Value& p = *w.precondition;
    if (p.HasMember("exists") && p["exists"].IsFalse() && it != docs.end()) {
      return {409, errorBody(409, "ALREADY_EXISTS", QStringLiteral("Document already exists: ") + w.id)};
    }
    if (p.HasMember("updateTime") &&
        (it == docs.end() || updateTimeOf(it->second) != QByteArray(p["updateTime"].GetString()))) {
      return {400, errorBody(400, "FAILED_PRECONDITION",
                             QStringLiteral("the stored version does not match the required base version."))};
    }
  }
  // All or nothing: judged against the data before and after the whole
  // commit. The rules look up companies only, so only they are copied.
  Store after;
  after[QStringLiteral("companies")] = store_[QStringLiteral("companies")];
  // Brings the copied companies to their state after the commit. A company created here already
  // counts for the documents written with it, and a deleted one no longer does.
  for (const Write& w : writes) {
    if (w.collection != u"companies") continue;
    if (w.update) {
      after[w.collection][w.id] = *w.update;
    } else {
      after[w.collection].erase(w.id);
    }
  }
  QSet<QString> companiesRead;
  for (const Write& w : writes) {
    const Collection& docs = store_[w.collection];
    const auto it = docs.find(w.id);
    const Stored* existing = it == docs.end() ? nullptr : &it->second;
    if (w.collection != u"companies") {
      // Both the old and the new company of a document are read by the rules. The set is shared by
      // the whole commit: fifty documents of one company count once, while documents of eleven
      // companies are refused.
      if (existing != nullptr && existing->companyId) companiesRead.insert(*existing->companyId);
      if (w.update && w.update->companyId) companiesRead.insert(*w.update->companyId);
    }
    if (companiesRead.size() > kRuleReads) return denied;
    if (w.mustBeNew && existing != nullptr) {
      return {409, errorBody(409, "ALREADY_EXISTS", QStringLiteral("Document already exists: ") + w.id)};
    }
    // A deletion is judged by the data before the commit, so the documents of a company can go in
    // the same commit as the company, in either order.
    bool ok = w.update ? mayWrite(store_, after, uid, w.collection, existing, *w.update)
                       : !uid.isEmpty() && (existing == nullptr || mayRead(store_, uid, w.collection, *existing));
    // Activity lines are never replaced, and go only with their company.
    if (w.collection == u"activity" && existing != nullptr) {
      // Deleting activity/a1 alone is refused, since its company is still owned afterwards. With
      // the deletion of the company in the same commit, the copy no longer has it, and the line
      // may go.
      ok = ok && !w.update && existing->companyId && !ownsCompany(after, uid, *existing->companyId);
    }
    if (!ok) return denied;
  }
  // Reached only when every write has passed. The writes are applied in order, so of two to the
  // same document the later one stays.
  for (const Write& w : writes) {
    if (w.update) {
      store_[w.collection][w.id] = *w.update;
      // The stamp is put on the stored copy, since the writes are read-only in this loop.
      stamped(store_[w.collection][w.id]);
    } else {
      store_[w.collection].erase(w.id);
    }
  }
  QByteArray out = "{\"writeResults\":[";
  // There is one result for each write, as a client may match them by position: three writes give
  // {},{},{}.
  for (qsizetype i = 0; i < writes.size(); ++i)
    out += i == 0 ? "{}" : ",{}";
  out += "],\"commitTime\":\"2026-01-01T00:00:00Z\"}";
  return {200, out};
}

}  // namespace venquil::test
