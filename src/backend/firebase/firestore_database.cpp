/*
 * Reads, queries and writes Firestore documents over its REST interface, as coroutines that build
 * a JSON request, send it and turn the answer into Documents or a BackendError. Names and ids are
 * checked before a request is sent. Requests go through the longer call, which adds the token,
 * caps the answer's size and retries passing failures. Queries by value are cut into parts and
 * read page by page under one deadline, while a time page is a single request. Batches become
 * finished JSON texts, put in an order that depends on their collection and packed into as few
 * commits as the limits allow.
 */
#include "backend/firebase/firestore_database.h"

#include "backend/backend_error.h"
#include "backend/firebase/firestore_answers.h"
#include "backend/firebase/firestore_value.h"
#include "models/activity_line.h"
#include "models/record_kinds.h"

#include <rapidjson/document.h>
#include <QNetworkAccessManager>
#include <algorithm>
#include <numeric>

namespace venquil::backend::firebase {
namespace {

// Compared with each write's collection to decide its place in a batch, so a write filed under
// another spelling would lose that place.
constexpr QStringView kCompanies = RecordKind<venquil::Company>::collection;
constexpr QStringView kActivity = venquil::kActivityCollection;

// Every awaited call here takes named values only (core/coro_rules.h).

QString seconds(std::chrono::milliseconds ms) { return QString::number(static_cast<double>(ms.count()) / 1000.0); }

// Only ASCII letters, digits and the underscore pass, which is why collection names go into URL
// paths without percent-encoding while ids do not.
bool isCollectionName(const QString& name) {
  if (name.isEmpty()) return false;
  return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  });
}

void checkCollection(const QString& collection) {
  if (!isCollectionName(collection)) {
    throw BackendError(codes::kInvalidArgument, QStringLiteral("\"%1\" is not a collection name.").arg(collection));
  }
}

// A slash would split the id into two path segments. Percent-encoding leaves dots as they are, so
// "." and ".." would reach the URL as relative segments.
void checkDocumentId(const QString& id) {
  if (id.isEmpty()) throw BackendError(codes::kInvalidArgument, QStringLiteral("A document needs an id."));
  if (id.contains(u'/') || id == u"." || id == u"..") {
    throw BackendError(codes::kInvalidArgument, QStringLiteral("\"%1\" cannot be a document id.").arg(id));
  }
}

// A field path as the query language wants it: plain names as they are,
// others between backquotes.
QString fieldPath(const QString& field) {
  // A name such as "a.b" is not plain: unquoted, the dot would mean field b inside map a. A
  // leading digit, as in "1st", needs the quotes too.
  const bool plain =
      !field.isEmpty() && !field.front().isDigit() && std::all_of(field.cbegin(), field.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
      });
  if (plain) return field;
  QString quoted = field;
  // Backslashes are doubled first; in the other order the ones put before backquotes would be
  // doubled as well and no longer escape anything.
  quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
  return u'`' + quoted + u'`';
}

// Builds a plain JSON value first and lets encodeValue give it Firestore's typed form, so filter
// values are encoded by the same function whatever their kind. std::get throws if the variant
// holds none of the three kinds.
json::Value fieldValue(const FieldValue& v, json::Allocator& alloc) {
  json::Value plain;
  if (const auto* text = std::get_if<QString>(&v)) {
    plain = json::textValue(*text, alloc);
  } else if (const auto* integer = std::get_if<std::int64_t>(&v)) {
    plain.SetInt64(*integer);
  } else {
    plain.SetDouble(std::get<double>(v));
  }
  return encodeValue(plain, alloc);
}

QByteArray bytesOf(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Counts in units of 1,048,576 bytes with three significant digits: 1,572,864 bytes read as "1.5".
QString megabytes(qint64 bytes) { return QString::number(static_cast<double>(bytes) / (1 << 20), 'g', 3); }

// The server sent more than a real answer can hold: the caller may ask for
// less, else it is an error.
class AnswerTooLarge : public BackendError {
 public:
  // A type of its own so that queryAll can catch just this case and ask for a smaller page; to
  // other callers it is an ordinary internal error.
  explicit AnswerTooLarge(qint64 limit)
      : BackendError(codes::kInternal,
                     QStringLiteral("The cloud database sent an answer larger than %1 MB; it was not read.")
                         .arg(megabytes(limit))) {}
};

// The seconds named are the whole query's allowance, not what was left of it for the last try.
BackendError queryTimedOut(std::chrono::milliseconds deadline) {
  return {codes::kUnavailable,
          QStringLiteral("The cloud database did not finish the query within %1 seconds.").arg(seconds(deadline))};
}

// Name order is what moves the cursor on: a page whose documents do not come
// after the cursor, each after the one before, would ask for the same page
// again and again.
void checkMovesForward(const QStringList& ids, qsizetype from, const std::optional<QString>& after) {
  // Without a cursor the first id has nothing to be compared with. The comparison is strict, so a
  // repeated id is refused too: after "b", a page of "c", "c" fails at its second entry.
  const QString* previous = after ? &*after : nullptr;
  for (qsizetype i = from; i < ids.size(); ++i) {
    if (previous != nullptr && !(*previous < ids[i])) {
      throw BackendError(codes::kInternal,
                         QStringLiteral("The cloud database sent a page out of order; the query was stopped."));
    }
    previous = &ids[i];
  }
}

}  // namespace

// The network manager is used by reference and must outlive this object and its running calls.
// root_ is built from options_ because options has been moved from by then, so options_ must stay
// declared before root_.
FirestoreDocumentDatabase::FirestoreDocumentDatabase(QNetworkAccessManager& network, IdTokenSource& tokens,
                                                     FirestoreOptions options)
    : network_(network),
      tokens_(tokens),
      options_(std::move(options)),
      root_(QStringLiteral("projects/%1/databases/(default)/documents").arg(options_.projectId)) {
  // At least one of each: a page size of zero would end a query after an empty page, and a step of
  // zero would keep the loop over the values in query from moving on.
  options_.pageSize = std::max(1, options_.pageSize);
  options_.maxValuesPerQuery = std::max(1, options_.maxValuesPerQuery);
}

// The full resource name, as JSON bodies and cursors want it. The id stays as it is here; only URL
// paths carry it percent-encoded.
QString FirestoreDocumentDatabase::documentName(const QString& collection, const QString& id) const {
  return root_ + u'/' + collection + u'/' + id;
}

// The path must start with its own separator, "/" for a document or ":" for a method such as
// ":runQuery", and be percent-encoded already, since strict parsing repairs nothing.
QUrl FirestoreDocumentDatabase::url(const QString& path) const {
  QByteArray encoded = options_.origin.toString(QUrl::StripTrailingSlash).toUtf8() + "/v1/" + root_.toUtf8();
  encoded += path.toUtf8();
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// For requests about documents and commits: no overall deadline, and an answer no larger than one
// document may take. Parameters are taken by value so that the coroutine keeps its own copies
// while it is suspended.
QCoro::Task<QByteArray> FirestoreDocumentDatabase::call(QByteArray method, QString path, QByteArray body) {
  auto calling =
      call(std::move(method), std::move(path), std::move(body), options_.maxDocumentAnswerBytes, std::nullopt);
  QByteArray answer = co_await std::move(calling);
  co_return answer;
}

// Sends one request until it succeeds, fails for good or runs out of tries, and gives the body of
// the success. A request may therefore reach the server more than once, so callers must send only
// what can be repeated or what a precondition guards.
QCoro::Task<QByteArray> FirestoreDocumentDatabase::call(QByteArray method, QString path, QByteArray body,
                                                        qint64 maxAnswerBytes,
                                                        std::optional<Clock::time_point> deadline) {
  const RetryPolicy retry = options_.http.retry;
  const std::chrono::milliseconds timeout = options_.http.timeout;
  const std::chrono::milliseconds queryDeadline = options_.queryDeadline;
  // Reads the deadline without checking that there is one, so each use is guarded by a test of
  // deadline first. The result is negative once the deadline has passed.
  const auto remaining = [deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
  };
  // Allows one forced token refresh per call; a second UNAUTHENTICATED answer is handled like any
  // other refusal instead of looping.
  bool refreshed = false;
  bool forceRefresh = false;
  int tries = 0;
  while (true) {
    ++tries;
    // Tested at the start of each round, so a token is not fetched for a query whose time is
    // already up.
    if (deadline && remaining().count() <= 0) throw queryTimedOut(queryDeadline);
    auto fetchToken = tokens_.idToken(forceRefresh);
    const QString token = co_await std::move(fetchToken);
    HttpRequest request;
    request.method = method;
    request.url = url(path);
    request.body = body;
    request.bearer = token.toUtf8();
    request.maxBodyBytes = maxAnswerBytes;
    // A try gets the usual timeout or what is left of the query, whichever is shorter: with a
    // timeout of 30 seconds and 4 left, it gets 4. The floor of 1 ms covers a token fetch that
    // used up the rest.
    const std::chrono::milliseconds thisTimeout =
        deadline ? std::clamp(remaining(), std::chrono::milliseconds(1), timeout) : timeout;
    auto sending = exchange(network_, request, thisTimeout);
    const HttpReply reply = co_await std::move(sending);
    if (reply.succeeded()) co_return reply.body;

    std::optional<BackendError> error;
    // Failures of the transport count as passing; only a refusal that was read can say otherwise.
    bool transient = true;
    // Thrown at once, without another try: the same request would bring the same large answer.
    if (reply.transport == HttpReply::Transport::tooLarge) {
      throw AnswerTooLarge(maxAnswerBytes);
    } else if (reply.transport == HttpReply::Transport::timedOut) {
      // A timeout shorter than the usual one means that the query's deadline cut this try short,
      // so the query has timed out and another try has no time left.
      if (deadline && thisTimeout < timeout) throw queryTimedOut(queryDeadline);
      error.emplace(codes::kUnavailable,
                    QStringLiteral("The cloud database did not answer within %1 seconds.").arg(seconds(timeout)));
    } else if (!reply.reached()) {
      error.emplace(codes::kUnavailable,
                    QStringLiteral("Could not reach the cloud database: %1").arg(shortened(reply.transportError)));
    } else {
      const Refusal refusal = readRefusal(reply.status, reply.body);
      // With an empty token there was no sign-in to renew, so the refusal goes on to the ordinary
      // handling below.
      if (refusal.status == u"UNAUTHENTICATED" && !refreshed && !token.isEmpty()) {
        // The token expired early or was revoked: one fresh one, at once.
        refreshed = true;
        forceRefresh = true;
        // Gives the try back, so that renewing the token does not use up one of the allowed
        // attempts.
        --tries;
        continue;
      }
      transient = isTransient(refusal);
      error.emplace(errorOf(refusal));
    }
    // Force applies to the one try after an UNAUTHENTICATED answer; later tries ask for the token
    // in the ordinary way.
    forceRefresh = false;
    // tries counts this failure too: with 3 attempts allowed, the third failure is thrown. Each
    // branch above that gets here has set error.
    if (!transient || tries >= retry.attempts) throw *error;
    const std::chrono::milliseconds delay = retry.delayBefore(tries + 1);
    // A pause that outlasts the query ends in the error that caused it.
    if (deadline && delay >= remaining()) throw *error;
    auto wait = pause(delay);
    co_await std::move(wait);
  }
}

// Gives one document, or an empty Documents when there is none. Only the not-found code means
// absence; other errors reach the caller, so a failed read is not mistaken for a missing document.
QCoro::Task<Documents> FirestoreDocumentDatabase::get(QString collection, QString id) {
  checkCollection(collection);
  checkDocumentId(id);
  // Encoding keeps characters such as "?", "#" and spaces inside the id; unencoded, a "?" would
  // begin the URL's query part.
  const QString path = u'/' + collection + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(id));
  QByteArray body;
  try {
    auto request = call("GET", path, QByteArray());
    body = co_await std::move(request);
  } catch (const BackendError& e) {
    if (e.code() != codes::kNotFound) throw;
    co_return Documents();
  }
  const json::Document answer = parseAnswer(body);
  Collected found;
  found.add(answer);
  co_return Documents(std::move(found.ids), std::move(found.array));
}

// An equality goes straight to queryAll. A list of values is freed of duplicates, cut into parts
// that one IN filter may hold, read part by part and merged into id order.
QCoro::Task<Documents> FirestoreDocumentDatabase::query(QString collection, FieldFilter filter) {
  checkCollection(collection);
  // A list without values matches nothing, which is an answer and needs no request; an equality
  // without a value is a mistake of the caller.
  if (filter.values.isEmpty()) {
    if (filter.op == FieldFilter::Op::equals) {
      throw BackendError(codes::kInvalidArgument, QStringLiteral("An equality query needs a value."));
    }
    co_return Documents();
  }
  if (filter.field.isEmpty()) {
    throw BackendError(codes::kInvalidArgument, QStringLiteral("A query needs a field name."));
  }
  // Set once and shared by all parts and pages, so a query cut into many requests gets no more
  // time than a small one.
  const Clock::time_point deadline = Clock::now() + options_.queryDeadline;
  if (filter.op == FieldFilter::Op::equals) {
    auto all = queryAll(collection, filter, deadline);
    co_return co_await std::move(all);
  }
  // Duplicates must go before the cut: the same value in two parts would bring its documents
  // twice.
  QList<FieldValue> values;
  for (const FieldValue& v : filter.values) {
    if (!values.contains(v)) values.append(v);
  }
  // Each part is in id order; the parts name different values, so together
  // they hold no document twice and only need putting in order.
  QList<Documents> parts;
  // With 25 different values and 10 per query, the parts hold 10, 10 and 5 values. They are read
  // one after another.
  for (qsizetype from = 0; from < values.size(); from += options_.maxValuesPerQuery) {
    const FieldFilter part = FieldFilter::isOneOf(filter.field, values.mid(from, options_.maxValuesPerQuery));
    auto read = queryAll(collection, part, deadline);
    Documents documents = co_await std::move(read);
    parts.append(std::move(documents));
  }
  if (parts.size() == 1) co_return parts.first();
  // Points into parts, which must not change from here until the merge is done.
  struct Ref {
    const Documents* from;
    qsizetype index;
  };
  QList<Ref> refs;
  for (const Documents& d : parts) {
    for (qsizetype i = 0; i < d.size(); ++i)
      refs.append({&d, i});
  }
  // Sorts light references and leaves the documents where they are, so each document is copied
  // just once, already in its final place.
  std::stable_sort(refs.begin(), refs.end(),
                   [](const Ref& a, const Ref& b) { return a.from->id(a.index) < b.from->id(b.index); });
  Collected merged;
  // The copies must be made with the merged array's own allocator, because the memory of the parts
  // goes away with them when this coroutine ends.
  json::Allocator& alloc = merged.array->GetAllocator();
  for (const Ref& r : refs) {
    merged.ids.append(r.from->id(r.index));
    merged.array->PushBack(json::Value(r.from->data(r.index), alloc), alloc);
  }
  co_return Documents(std::move(merged.ids), std::move(merged.array));
}

// Reads a single page, newest first, and leaves the paging to the caller, who passes the time and
// id of the last document seen as page.after.
QCoro::Task<Documents> FirestoreDocumentDatabase::queryTimePage(TimePage page) {
  checkCollection(page.collection);
  if (page.equals.isEmpty() || page.timeField.isEmpty()) {
    throw BackendError(codes::kInvalidArgument, QStringLiteral("A page is asked for by a field and a time field."));
  }
  json::Document request(rapidjson::kObjectType);
  json::Allocator& a = request.GetAllocator();
  const auto fieldRef = [&](const QString& name) {
    json::Value field(rapidjson::kObjectType);
    field.AddMember("fieldPath", json::textValue(fieldPath(name), a), a);
    return field;
  };
  const auto time = [&](const QString& text) {
    json::Value value(rapidjson::kObjectType);
    value.AddMember("timestampValue", json::textValue(text, a), a);
    return value;
  };
  json::Value filters(rapidjson::kArrayType);
  // op is referenced, not copied, so it must outlive the request; the string literals passed below
  // do. AddMember and PushBack move their values, leaving the locals null.
  const auto addFilter = [&](const QString& name, const char* op, json::Value value) {
    json::Value fieldFilter(rapidjson::kObjectType);
    fieldFilter.AddMember("field", fieldRef(name), a);
    fieldFilter.AddMember("op", rapidjson::StringRef(op), a);
    fieldFilter.AddMember("value", value, a);
    json::Value filter(rapidjson::kObjectType);
    filter.AddMember("fieldFilter", fieldFilter, a);
    filters.PushBack(filter, a);
  };
  for (const auto& [name, value] : std::as_const(page.equals))
    addFilter(name, "EQUAL", fieldValue(FieldValue(value), a));
  // The range includes its start and excludes its end, so two ranges that meet at one time do not
  // both hold a document of that time.
  if (page.from) addFilter(page.timeField, "GREATER_THAN_OR_EQUAL", time(*page.from));
  if (page.until) addFilter(page.timeField, "LESS_THAN", time(*page.until));
  json::Value where(rapidjson::kObjectType);
  // A single filter stands by itself; two or more are joined by AND. There is at least one, since
  // page.equals was found not empty.
  if (filters.Size() == 1) {
    where = json::Value(filters[0], a);
  } else {
    json::Value composite(rapidjson::kObjectType);
    composite.AddMember("op", "AND", a);
    composite.AddMember("filters", filters, a);
    where.AddMember("compositeFilter", composite, a);
  }
  json::Value orderBy(rapidjson::kArrayType);
  // The document name breaks ties between equal times. Without it, a cursor could not tell where
  // among documents of the same time the next page begins.
  for (const QString& name : {page.timeField, QStringLiteral("__name__")}) {
    json::Value order(rapidjson::kObjectType);
    order.AddMember("field", fieldRef(name), a);
    order.AddMember("direction", "DESCENDING", a);
    orderBy.PushBack(order, a);
  }
  json::Value from(rapidjson::kArrayType);
  json::Value source(rapidjson::kObjectType);
  source.AddMember("collectionId", json::textValue(page.collection, a), a);
  from.PushBack(source, a);
  json::Value query(rapidjson::kObjectType);
  query.AddMember("from", from, a);
  query.AddMember("where", where, a);
  query.AddMember("orderBy", orderBy, a);
  // The cursor gives one value for each orderBy entry, in the same order: time, then name. With
  // "before" false the page starts after that document, not at it.
  if (page.after) {
    json::Value reference(rapidjson::kObjectType);
    reference.AddMember("referenceValue", json::textValue(documentName(page.collection, page.after->second), a), a);
    json::Value cursorValues(rapidjson::kArrayType);
    cursorValues.PushBack(time(page.after->first), a);
    cursorValues.PushBack(reference, a);
    json::Value cursor(rapidjson::kObjectType);
    cursor.AddMember("values", cursorValues, a);
    cursor.AddMember("before", false, a);
    query.AddMember("startAt", cursor, a);
  }
  query.AddMember("limit", std::max(page.limit, 1), a);
  request.AddMember("structuredQuery", query, a);
  const QByteArray body = bytesOf(json::toCompact(request));
  const qint64 cap = std::min(options_.maxAnswerBytes, page.limit * options_.maxDocumentAnswerBytes);
  // The deadline starts here and covers all tries of this page. An answer over the cap is an error
  // for the caller, as the page is not asked for again in smaller pieces.
  auto sending = call("POST", QStringLiteral(":runQuery"), body, cap, Clock::now() + options_.queryDeadline);
  const QByteArray answerText = co_await std::move(sending);
  Collected found;
  addQueryPage(answerText, found);
  co_return Documents(std::move(found.ids), std::move(found.array));
}

// Reads all pages of one filter in ascending name order and gives them as one result. The caller
// sets the deadline, which the pages share.
QCoro::Task<Documents> FirestoreDocumentDatabase::queryAll(QString collection, FieldFilter filter,
                                                           Clock::time_point deadline) {
  Collected found;
  // runQuery has no page token: each page starts after the last document of
  // the one before, in name order.
  std::optional<QString> after;
  // The size of the next page, between 1 and the configured page size; it changes with the size of
  // the documents met.
  int limit = options_.pageSize;
  while (true) {
    // Built anew in each round, because the cursor and the limit differ and because AddMember
    // empties the values it takes.
    json::Document request(rapidjson::kObjectType);
    json::Allocator& a = request.GetAllocator();
    json::Value from(rapidjson::kArrayType);
    json::Value source(rapidjson::kObjectType);
    source.AddMember("collectionId", json::textValue(collection, a), a);
    from.PushBack(source, a);

    json::Value field(rapidjson::kObjectType);
    field.AddMember("fieldPath", json::textValue(fieldPath(filter.field), a), a);
    json::Value value;
    if (filter.op == FieldFilter::Op::equals) {
      // An equality uses only the first value; query has made sure that there is one.
      value = fieldValue(filter.values.first(), a);
    } else {
      json::Value plainValues(rapidjson::kArrayType);
      json::Value values(rapidjson::kArrayType);
      for (const FieldValue& v : filter.values)
        values.PushBack(fieldValue(v, a), a);
      json::Value list(rapidjson::kObjectType);
      list.AddMember("values", values, a);
      value.SetObject();
      value.AddMember("arrayValue", list, a);
    }
    json::Value fieldFilter(rapidjson::kObjectType);
    fieldFilter.AddMember("field", field, a);
    fieldFilter.AddMember("op", rapidjson::StringRef(filter.op == FieldFilter::Op::equals ? "EQUAL" : "IN"), a);
    fieldFilter.AddMember("value", value, a);
    json::Value where(rapidjson::kObjectType);
    where.AddMember("fieldFilter", fieldFilter, a);

    json::Value byName(rapidjson::kObjectType);
    json::Value nameField(rapidjson::kObjectType);
    // Written directly and without backquotes: this is Firestore's own name for the document's
    // key, not a stored field.
    nameField.AddMember("fieldPath", "__name__", a);
    byName.AddMember("field", nameField, a);
    byName.AddMember("direction", "ASCENDING", a);
    json::Value orderBy(rapidjson::kArrayType);
    orderBy.PushBack(byName, a);

    json::Value query(rapidjson::kObjectType);
    query.AddMember("from", from, a);
    query.AddMember("where", where, a);
    query.AddMember("orderBy", orderBy, a);
    // The reference must be the full resource name. After a page that ended with "b", the next one
    // starts with the first match past "b", whether or not "b" itself still exists.
    if (after) {
      json::Value reference(rapidjson::kObjectType);
      reference.AddMember("referenceValue", json::textValue(documentName(collection, *after), a), a);
      json::Value cursorValues(rapidjson::kArrayType);
      cursorValues.PushBack(reference, a);
      json::Value cursor(rapidjson::kObjectType);
      cursor.AddMember("values", cursorValues, a);
      cursor.AddMember("before", false, a);
      query.AddMember("startAt", cursor, a);
    }
    query.AddMember("limit", limit, a);
    request.AddMember("structuredQuery", query, a);

    const QByteArray body = bytesOf(json::toCompact(request));
    // The cap shrinks with the limit, so a page of one document may take no more than a single
    // document's allowance.
    const qint64 cap = std::min(options_.maxAnswerBytes, limit * options_.maxDocumentAnswerBytes);
    QByteArray answerText;
    try {
      auto sending = call("POST", QStringLiteral(":runQuery"), body, cap, deadline);
      answerText = co_await std::move(sending);
    } catch (const AnswerTooLarge&) {
      // Large documents: the same page again, one document at a time; the
      // page grows again below as far as their size allows.
      if (limit == 1) throw;
      // Nothing was added to found and the cursor has not moved, so asking again neither skips nor
      // repeats a document. The deadline keeps running.
      limit = 1;
      continue;
    }
    // Marks where the new page begins in found; the ids before it were checked with their own
    // pages.
    const qsizetype before = found.ids.size();
    const int onPage = addQueryPage(answerText, found);
    checkMovesForward(found.ids, before, after);
    // A page that is not full is the last. When the matches fill the last page exactly, one more
    // request brings an empty page, which ends the loop here before last() is taken of nothing.
    if (onPage < limit) break;
    after = found.ids.last();
    // Sizes the next page by the average of this one: with a target of 1,000,000 bytes, one
    // document of 200,000 bytes gives a limit of 5, and 100 documents in 400,000 bytes give 250,
    // cut to the page size if that is less.
    const qint64 perDocument = std::max<qint64>(1, answerText.size() / std::max(onPage, 1));
    limit = static_cast<int>(std::clamp<qint64>(options_.pageTargetBytes / perDocument, 1, options_.pageSize));
  }
  co_return Documents(std::move(found.ids), std::move(found.array));
}

// Firestore accepts the deletion of a document that does not exist, so a repeated try after a lost
// answer succeeds as well.
QCoro::Task<> FirestoreDocumentDatabase::remove(QString collection, QString id) {
  checkCollection(collection);
  checkDocumentId(id);
  const QString path = u'/' + collection + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(id));
  auto request = call("DELETE", path, QByteArray());
  const QByteArray answer = co_await std::move(request);
  expectObject(answer);
}

QCoro::Task<> FirestoreDocumentDatabase::setDocument(QString collection, QString id, std::string data) {
  checkCollection(collection);
  checkDocumentId(id);
  json::Document body(rapidjson::kObjectType);
  try {
    // Parsing and encoding come before any request, so unusable data is reported as an invalid
    // argument and nothing is written.
    const json::Document object = json::parse(data);
    body.AddMember("fields", encodeFields(object, body.GetAllocator()), body.GetAllocator());
  } catch (const json::Error& e) {
    throw BackendError(codes::kInvalidArgument, e.text());
  }
  // No update mask: the document is replaced as a whole, or created.
  const QString path = u'/' + collection + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(id));
  const QByteArray text = bytesOf(json::toCompact(body));
  auto request = call("PATCH", path, text);
  const QByteArray answer = co_await std::move(request);
  expectObject(answer);
}

// Writes only if the id is free. Since call may repeat a request whose answer was lost, a refusal
// as taken is checked against what is stored before it is believed.
QCoro::Task<> FirestoreDocumentDatabase::createDocument(QString collection, QString id, std::string data) {
  checkCollection(collection);
  checkDocumentId(id);
  json::Document body(rapidjson::kObjectType);
  // Kept outside the try because the stored document is compared with it further down.
  json::Document object;
  try {
    object = json::parse(data);
    body.AddMember("fields", encodeFields(object, body.GetAllocator()), body.GetAllocator());
  } catch (const json::Error& e) {
    throw BackendError(codes::kInvalidArgument, e.text());
  }
  // Firestore checks the precondition before its rules: an id another
  // account holds is refused as taken, not as forbidden.
  const QString path = u'/' + collection + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(id)) +
                       QStringLiteral("?currentDocument.exists=false");
  const QByteArray text = bytesOf(json::toCompact(body));
  // Carries the refusal out of the handler: C++ allows no co_await inside a catch block, so the
  // reading that follows has to stand after it.
  std::optional<BackendError> taken;
  try {
    auto request = call("PATCH", path, text);
    const QByteArray answer = co_await std::move(request);
    expectObject(answer);
    co_return;
  } catch (const BackendError& error) {
    if (error.code() != codes::kAlreadyExists) throw;
    taken = error;
  }
  // A try whose answer was lost and that was sent again finds its own
  // document there: that is this create done, not a taken id.
  try {
    auto reading = get(collection, id);
    const Documents found = co_await std::move(reading);
    // The comparison ignores the order of members. A stored document with equal content counts as
    // created, whoever wrote it.
    if (found.size() == 1 && found.data(0) == object) co_return;
  } catch (const BackendError&) {
    // Another account's document cannot be read: the id is taken.
  }
  // The caller gets the first refusal, not an error from the reading, which only served to tell
  // the two cases apart.
  throw *taken;
}

// Reads the counter, works out the new number and writes it on condition that the counter has not
// changed since; if it has, the whole round starts again. The number returned is the one that was
// stored.
QCoro::Task<std::int64_t> FirestoreDocumentDatabase::raiseCounter(QString collection, QString id, QString companyId,
                                                                  std::int64_t floor, std::int64_t step) {
  checkCollection(collection);
  checkDocumentId(id);
  const QString path = u'/' + collection + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(id));
  for (int tries = 1;; ++tries) {
    // Stays empty when the counter does not exist, which later selects the "exists" precondition
    // in place of the update time.
    std::optional<std::int64_t> stored;
    QByteArray updateTime;
    try {
      auto reading = call("GET", path, QByteArray());
      const QByteArray answerText = co_await std::move(reading);
      const json::Document answer = parseAnswer(answerText);
      Collected found;
      found.add(answer);
      // The update time serves as the version that was read, so an answer without it cannot be
      // used.
      const auto time = answer.FindMember("updateTime");
      if (time == answer.MemberEnd() || !time->value.IsString()) throw unreadableAnswer();
      updateTime = QByteArray(time->value.GetString(), static_cast<qsizetype>(time->value.GetStringLength()));
      stored = counterValue((*found.array)[0]);
    } catch (const BackendError& e) {
      if (e.code() != codes::kNotFound) throw;
    }
    // The floor lifts a counter that lags behind: stored 7, floor 10 and step 1 give 11, while
    // stored 12 gives 13. A missing counter counts as 0.
    const std::int64_t raised = std::max(stored.value_or(0), floor) + step;
    // With a step of 0 and a floor no higher than the stored number there is nothing to raise, so
    // nothing is written.
    if (stored && raised == *stored) co_return raised;

    // One write of a commit, whose precondition travels in the request's
    // body: the counter as it was read, or still missing.
    json::Document request(rapidjson::kObjectType);
    json::Allocator& a = request.GetAllocator();
    const json::Document object = json::parse(counterDocument(companyId, raised));
    json::Value update(rapidjson::kObjectType);
    update.AddMember("name", json::textValue(documentName(collection, id), a), a);
    update.AddMember("fields", encodeFields(object, a), a);
    json::Value precondition(rapidjson::kObjectType);
    if (stored) {
      precondition.AddMember("updateTime", json::Value(updateTime.constData(), a), a);
    } else {
      precondition.AddMember("exists", false, a);
    }
    json::Value write(rapidjson::kObjectType);
    write.AddMember("update", update, a);
    write.AddMember("currentDocument", precondition, a);
    json::Value writes(rapidjson::kArrayType);
    writes.PushBack(write, a);
    request.AddMember("writes", writes, a);
    const QByteArray text = bytesOf(json::toCompact(request));
    try {
      // If a commit took effect but its answer was lost, the repeated one fails its precondition
      // and the next round goes past the number already stored. Numbers may thus be left out.
      auto writing = call("POST", QStringLiteral(":commit"), text);
      const QByteArray answer = co_await std::move(writing);
      expectObject(answer);
      co_return raised;
    } catch (const BackendError& e) {
      // The rules read the company in the commit; when writers meet there,
      // the emulator answers the read it could not finish as an "evaluation
      // error" refusal (a plain refusal says "false for"): a meeting too.
      const bool metInTheRules =
          e.code() == codes::kPermissionDenied && e.text().contains(QLatin1String("evaluation error"));
      // These refusals mean that the state read above is out of date, so a new reading can help;
      // others are thrown at once, as are these after kCounterTries rounds.
      const bool overtaken =
          e.code() == codes::kFailedPrecondition || e.code() == codes::kAlreadyExists || metInTheRules;
      if (!overtaken || tries >= kCounterTries) throw;
    }
    // Another writer took a number in between: read it and go past it,
    // after a pause of a length of chance, so that writers that met do not
    // meet again at once.
    static constexpr RetryPolicy kApart{.attempts = kCounterTries,
                                        .firstDelay = std::chrono::milliseconds(10),
                                        .maxDelay = std::chrono::milliseconds(500)};
    auto waiting = pause(kApart.delayBefore(tries + 1));
    co_await std::move(waiting);
  }
}

// Deletes in the order children, companies, activity lines. An empty batch sends nothing, and a
// bad name or id anywhere stops the batch before its first request.
QCoro::Task<> FirestoreDocumentDatabase::commit(DeleteBatch batch) {
  if (batch.size() == 0) co_return;
  QList<QByteArray> children;
  QList<QByteArray> companies;
  QList<QByteArray> activity;
  for (const DeleteBatch::Target& t : batch.targets()) {
    checkCollection(t.collection);
    checkDocumentId(t.id);
    json::Document write(rapidjson::kObjectType);
    // Each write is turned into its final text at once, so that commitParts can count its bytes
    // exactly.
    write.AddMember("delete", json::textValue(documentName(t.collection, t.id), write.GetAllocator()),
                    write.GetAllocator());
    QList<QByteArray>& group = t.collection == kCompanies ? companies : t.collection == kActivity ? activity : children;
    group.append(bytesOf(json::toCompact(write)));
  }
  // The rules let an activity line go only once its company is gone (in
  // the same commit, or an earlier one when there are many lines).
  QList<QByteArray> writes = std::move(children);
  writes.append(companies);
  writes.append(activity);
  auto sending = commitParts(std::move(writes));
  co_await std::move(sending);
}

// Puts writes to companies, deletions included, ahead of the others, so that when the batch is
// split no other write is sent in an earlier commit than a company's. Within each group the
// batch's own order is kept.
QCoro::Task<> FirestoreDocumentDatabase::commitWrites(WriteBatch batch) {
  if (batch.size() == 0) co_return;
  QList<QByteArray> companies;
  QList<QByteArray> children;
  for (const WriteBatch::Write& w : batch.writes()) {
    checkCollection(w.collection);
    checkDocumentId(w.id);
    json::Document write(rapidjson::kObjectType);
    json::Allocator& a = write.GetAllocator();
    if (w.mode == WriteBatch::Mode::remove) {
      write.AddMember("delete", json::textValue(documentName(w.collection, w.id), a), a);
      (w.collection == kCompanies ? companies : children).append(bytesOf(json::toCompact(write)));
      continue;
    }
    json::Value update(rapidjson::kObjectType);
    update.AddMember("name", json::textValue(documentName(w.collection, w.id), a), a);
    try {
      const json::Document object = json::parse(w.data);
      // Valid JSON may also be an array or a bare value, which has no fields to store.
      if (!object.IsObject()) throw json::ReadError("A document must be a JSON object.");
      update.AddMember("fields", encodeFields(object, a), a);
    } catch (const json::Error& e) {
      throw BackendError(codes::kInvalidArgument, e.text());
    }
    write.AddMember("update", update, a);
    if (!w.serverTimeField.isEmpty()) {
      // The server's own time of the request, whatever this machine's clock says.
      json::Value transform(rapidjson::kObjectType);
      transform.AddMember("fieldPath", json::textValue(w.serverTimeField, a), a);
      transform.AddMember("setToServerValue", "REQUEST_TIME", a);
      json::Value transforms(rapidjson::kArrayType);
      transforms.PushBack(transform, a);
      write.AddMember("updateTransforms", transforms, a);
    }
    // Without this precondition the write would replace a document that is already there. A commit
    // is applied whole or not at all, so one taken id refuses all the writes that share its
    // request.
    if (w.mode == WriteBatch::Mode::create) {
      json::Value precondition(rapidjson::kObjectType);
      precondition.AddMember("exists", false, a);
      write.AddMember("currentDocument", precondition, a);
    }
    (w.collection == kCompanies ? companies : children).append(bytesOf(json::toCompact(write)));
  }
  QList<QByteArray> writes = std::move(companies);
  writes.append(children);
  auto sending = commitParts(std::move(writes));
  co_await std::move(sending);
}

// Packs finished writes into commits in the order given and sends them one after another. Each
// commit is atomic, the sequence is not: when one fails, the later ones are not sent and the
// earlier ones stay in effect.
QCoro::Task<> FirestoreDocumentDatabase::commitParts(QList<QByteArray> writes) {
  static constexpr QByteArrayView kOpen = "{\"writes\":[";
  static constexpr QByteArrayView kClose = "]}";
  QByteArray body;
  qsizetype inBody = 0;
  // Runs one step past the end, so that the last, partly filled request is sent by the same code
  // as the full ones.
  for (qsizetype i = 0; i <= writes.size(); ++i) {
    // On that extra step writes[i] does not exist, which is why the test below looks at last
    // before it measures the write.
    const bool last = i == writes.size();
    // A write too large to share a request goes alone; Firestore words the
    // refusal if it is too large even then.
    const bool full = !last && inBody > 0 &&
                      (inBody >= options_.maxWritesPerCommit ||
                       body.size() + 1 + writes[i].size() + kClose.size() > options_.maxCommitBytes);
    // Sends what has been gathered before write i is added: with 500 writes per commit, 1201 small
    // writes go as 500, 500 and 201.
    if ((last || full) && inBody > 0) {
      body += kClose;
      auto sending = call("POST", QStringLiteral(":commit"), body);
      const QByteArray answer = co_await std::move(sending);
      // The next commit starts only after this one is acknowledged, which is what makes the order
      // chosen by the callers hold across requests.
      expectObject(answer);
      body.clear();
      inBody = 0;
    }
    if (last) break;
    // The opening goes before the first write of a request and a comma before each later one; the
    // size test above allows one byte for that comma.
    body += inBody == 0 ? QByteArray(kOpen.data(), kOpen.size()) : QByteArray(",");
    body += writes[i];
    ++inBody;
  }
}

}  // namespace venquil::backend::firebase
