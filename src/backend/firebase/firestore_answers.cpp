/*
 * Reads the cloud database's JSON answers: documents are gathered into a Collected, and refusals
 * become a BackendError. A failed request goes through readRefusal(), which always ends with a
 * status name, and then errorOf(), which words it; isTransient() tells whether the same request is
 * worth repeating. Query pages go through addQueryPage(), which adds each document found and
 * counts them. Parser errors are caught here and do not reach callers as json::Error.
 */
#include "backend/firebase/firestore_answers.h"

#include "backend/firebase/firestore_value.h"

#include <rapidjson/document.h>
#include <new>

namespace venquil::backend::firebase {

QString shortened(QString text) {
  text = text.simplified();
  // Line breaks and runs of spaces are collapsed first, so the limit counts visible text. A text
  // of 250 characters ends up as 203, with the dots.
  if (text.size() > 200) text = text.left(200) + QStringLiteral("...");
  return text;
}

BackendError unreadableAnswer() {
  return {codes::kInternal, QStringLiteral("The cloud database sent an answer that could not be read.")};
}

// A body that cannot be parsed, or has another shape, is no error here: whatever was found is
// kept.
Refusal readRefusal(int httpStatus, const QByteArray& body) {
  Refusal r{.httpStatus = httpStatus};
  try {
    const json::Document doc = json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    const json::Value* root = &doc;
    // A query's answer is an array, and its refusal sits inside an element; the first one is read.
    if (root->IsArray() && !root->Empty()) root = &(*root)[0];
    if (!root->IsObject()) return r;
    const auto error = root->FindMember("error");
    if (error == root->MemberEnd() || !error->value.IsObject()) return r;
    const json::Value& e = error->value;
    if (const auto s = e.FindMember("status"); s != e.MemberEnd() && s->value.IsString())
      r.status = QString::fromUtf8(s->value.GetString());
    if (const auto m = e.FindMember("message"); m != e.MemberEnd() && m->value.IsString())
      r.message = QString::fromUtf8(m->value.GetString());
  } catch (const json::Error&) {
    // A proxy's HTML page: the HTTP status alone tells what happened.
  }
  // The number is a fallback, as one HTTP status can stand for several names: 409 is also used for
  // ALREADY_EXISTS. A bare 503 becomes UNAVAILABLE, a bare 418 UNKNOWN.
  if (r.status.isEmpty()) {
    switch (httpStatus) {
      case 400:
        r.status = QStringLiteral("INVALID_ARGUMENT");
        break;
      case 401:
        r.status = QStringLiteral("UNAUTHENTICATED");
        break;
      case 403:
        r.status = QStringLiteral("PERMISSION_DENIED");
        break;
      case 404:
        r.status = QStringLiteral("NOT_FOUND");
        break;
      case 409:
        r.status = QStringLiteral("ABORTED");
        break;
      case 429:
        r.status = QStringLiteral("RESOURCE_EXHAUSTED");
        break;
      case 504:
        r.status = QStringLiteral("DEADLINE_EXCEEDED");
        break;
      default:
        r.status = httpStatus >= 500 ? QStringLiteral("UNAVAILABLE") : QStringLiteral("UNKNOWN");
    }
  }
  return r;
}

bool isTooLarge(const Refusal& r) {
  // gRPC answers a message over its size limit with RESOURCE_EXHAUSTED, the
  // status of a spent quota; only the message tells them apart (the
  // emulator: "gRPC message exceeds maximum size 4194304: 4300104"; gRPC's
  // own servers: "Received message larger than max (... vs. ...)").
  return r.status == u"RESOURCE_EXHAUSTED" &&
         (r.message.contains(QStringLiteral("exceeds maximum size"), Qt::CaseInsensitive) ||
          r.message.contains(QStringLiteral("larger than max"), Qt::CaseInsensitive));
}

bool isTransient(const Refusal& r) {
  // The same request would be refused the same way however long one waits.
  if (isTooLarge(r)) return false;
  static const QStringList transient = {QStringLiteral("UNAVAILABLE"), QStringLiteral("DEADLINE_EXCEEDED"),
                                        QStringLiteral("RESOURCE_EXHAUSTED"), QStringLiteral("ABORTED"),
                                        QStringLiteral("INTERNAL")};
  // Either sign is enough: a name from the list, or any 5xx status whatever the name.
  return transient.contains(r.status) || r.httpStatus >= 500;
}

BackendError errorOf(const Refusal& r) {
  // Brings its own leading space and brackets, so that the sentences below read properly with or
  // without it.
  const QString detail = r.message.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(shortened(r.message));
  if (r.status == u"PERMISSION_DENIED") {
    return {codes::kPermissionDenied,
            QStringLiteral("permission-denied: the cloud database refused this account access%1.").arg(detail)};
  }
  if (r.status == u"UNAUTHENTICATED") {
    return {codes::kPermissionDenied,
            QStringLiteral("permission-denied: the cloud database did not accept the sign-in; sign in again%1.")
                .arg(detail)};
  }
  if (r.status == u"ALREADY_EXISTS") {
    return {codes::kAlreadyExists, QStringLiteral("A document with that id already exists%1.").arg(detail)};
  }
  if (r.status == u"FAILED_PRECONDITION") {
    return {codes::kFailedPrecondition,
            QStringLiteral("The document changed while it was being written; try again%1.").arg(detail)};
  }
  if (r.status == u"NOT_FOUND") return {codes::kNotFound, QStringLiteral("The document is not there%1.").arg(detail)};
  // Must stand before the quota case, which has the same status name but tells the user to try
  // again later.
  if (isTooLarge(r)) {
    return {codes::kInvalidArgument,
            QStringLiteral("The cloud database refused the request as too large%1.").arg(detail)};
  }
  if (r.status == u"RESOURCE_EXHAUSTED") {
    return {codes::kResourceExhausted,
            QStringLiteral("The cloud database is over its quota; try again later%1.").arg(detail)};
  }
  // Reached after the names above have been dealt with, so a NOT_FOUND that came with HTTP 500 is
  // still reported as not found.
  if (isTransient(r)) {
    return {codes::kUnavailable,
            QStringLiteral("The cloud database is not available right now; try again later%1.").arg(detail)};
  }
  // Both values are filled in by one call, so a "%1" inside the server's message is not taken for
  // a placeholder.
  return {codes::kInvalidArgument,
          QStringLiteral("The cloud database refused the request: %1%2.").arg(r.status, detail)};
}

namespace {

// The last segment of a document name.
QString idOf(const json::Value& name) {
  if (!name.IsString()) throw unreadableAnswer();
  const QString full = QString::fromUtf8(name.GetString(), static_cast<qsizetype>(name.GetStringLength()));
  // "documents/companies/abc" gives "abc". Without a slash lastIndexOf() returns -1, and the whole
  // name is kept.
  return full.mid(full.lastIndexOf(u'/') + 1);
}

}  // namespace

void Collected::add(const json::Value& document) {
  if (!document.IsObject()) throw unreadableAnswer();
  const auto name = document.FindMember("name");
  if (name == document.MemberEnd()) throw unreadableAnswer();
  const auto fields = document.FindMember("fields");
  // The array's own allocator is used because PushBack() moves the value in without copying it, so
  // its memory must belong to the array.
  json::Allocator& alloc = array->GetAllocator();
  json::Value data;
  try {
    // A document without "fields" is passed on as a null pointer and not refused, since an empty
    // document has none.
    data = decodeFields(fields == document.MemberEnd() ? nullptr : &fields->value, alloc);
  } catch (const json::Error& e) {
    throw BackendError(codes::kDataLoss, e.text());
  }
  // Comes after decoding, and idOf() throws before the append, so a document that cannot be read
  // adds to neither list. Otherwise ids and array get one entry each.
  ids.append(idOf(name->value));
  array->PushBack(data, alloc);
}

json::Document parseAnswer(const QByteArray& body) {
  try {
    return json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  } catch (const json::Error&) {
    throw unreadableAnswer();
  }
}

void expectObject(const QByteArray& body) {
  if (!parseAnswer(body).IsObject()) throw unreadableAnswer();
}

namespace {

// Documents added before a bad element stay in the collection when this throws.
int addQueryPageOrThrow(const QByteArray& answerText, Collected& found) {
  const json::Document answer = parseAnswer(answerText);
  if (!answer.IsArray()) throw unreadableAnswer();
  int onPage = 0;
  for (const json::Value& element : answer.GetArray()) {
    if (!element.IsObject()) throw unreadableAnswer();
    if (const auto e = element.FindMember("error"); e != element.MemberEnd()) {
      // An error inside the array has no HTTP status of its own, so 500 is passed: where no status
      // name is found, the result is UNAVAILABLE.
      throw errorOf(readRefusal(500, answerText));
    }
    const auto document = element.FindMember("document");
    if (document == element.MemberEnd()) continue;  // readTime alone
    found.add(document->value);
    ++onPage;
  }
  // Counts this page's documents, not the whole collection: two documents and one element without
  // a document give 2.
  return onPage;
}

}  // namespace

int addQueryPage(const QByteArray& answerText, Collected& found) {
  // Running out of memory on a large result becomes an error the user can read.
  try {
    return addQueryPageOrThrow(answerText, found);
  } catch (const std::bad_alloc&) {
    throw BackendError(codes::kInternal,
                       QStringLiteral("There is not enough memory to hold what the cloud database sent."));
  }
}

}  // namespace venquil::backend::firebase
