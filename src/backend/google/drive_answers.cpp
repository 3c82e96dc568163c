/*
 * Reads what Google Drive answered, without doing any network work itself. parseObject stands
 * under the JSON readers and turns both broken JSON and a non-object into nothing; its callers
 * decide what that means: driveError leaves its fields empty, readFileList gives none and
 * readNewFileId throws. httpError builds on driveError to word a failed request as a BackendError.
 */
#include "backend/google/drive_answers.h"

#include "core/json.h"

#include <rapidjson/document.h>

namespace venquil::backend::google {
namespace {

constexpr qsizetype kMaxQuotedLength = 200;

}  // namespace

// Whitespace is collapsed before measuring. The ellipsis comes on top of the limit, so 250
// characters become 201.
QString quotedDriveText(QString text) {
  text = text.simplified();
  if (text.size() > kMaxQuotedLength) text = text.left(kMaxQuotedLength) + u'…';
  return text;
}

namespace {

std::optional<json::Document> parseObject(const QByteArray& body) {
  try {
    json::Document doc = json::parse(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    if (doc.IsObject()) return doc;
  } catch (const json::Error&) {
  }
  return std::nullopt;
}

}  // namespace

DriveError driveError(const QByteArray& body) {
  DriveError out;
  const std::optional<json::Document> doc = parseObject(body);
  if (!doc) return out;
  // Expects {"error": {"message": …, "errors": [{"reason": …}]}}; a part that is missing or of
  // another type leaves its field empty.
  const auto error = doc->FindMember("error");
  if (error == doc->MemberEnd() || !error->value.IsObject()) return out;
  const json::Value& e = error->value;
  if (e.HasMember("message") && e["message"].IsString())
    out.message = quotedDriveText(QString::fromUtf8(e["message"].GetString()));
  if (e.HasMember("errors") && e["errors"].IsArray() && !e["errors"].Empty()) {
    const json::Value& first = e["errors"][0];
    if (first.IsObject() && first.HasMember("reason") && first["reason"].IsString())
      out.reason = QString::fromUtf8(first["reason"].GetString());
  }
  return out;
}

// The range names the last byte stored, counted from 0: with a total of 1,000, "bytes=0-99" gives
// 100 and "bytes=0-999" gives 1,000, the end. An empty range means starting from 0, and a last
// byte at or past the total gives none.
std::optional<qint64> nextOffset(const QByteArray& range, qint64 total) {
  if (range.isEmpty()) return 0;
  const qsizetype dash = range.lastIndexOf('-');
  if (!range.startsWith("bytes=") || dash < 0) return std::nullopt;
  bool ok = false;
  const qint64 last = range.mid(dash + 1).trimmed().toLongLong(&ok);
  if (!ok || last < -1 || last >= total) return std::nullopt;
  return last + 1;
}

BackendError httpError(int status, const QString& failure, const QByteArray& body) {
  if (status == 0) return {codes::kUnavailable, QStringLiteral("Could not reach Google Drive (%1).").arg(failure)};
  const QString message = driveError(body).message;
  // So 403 is a refusal, 429 and 503 count as unavailable, and 400 falls through to an invalid
  // argument.
  const QStringView code = status == 401 || status == 403   ? codes::kPermissionDenied
                           : status == 404                  ? codes::kNotFound
                           : status == 429 || status >= 500 ? codes::kUnavailable
                                                            : codes::kInvalidArgument;
  // The message goes in last, so a "%1" within it is not taken for a placeholder.
  return {code, message.isEmpty() ? QStringLiteral("Google Drive answered with HTTP status %1.").arg(status)
                                  : QStringLiteral("Google Drive answered %1: %2").arg(status).arg(message)};
}

// None means the body was no file list; an empty list means that no entry had a text id, as others
// are skipped.
std::optional<QStringList> readFileList(const QByteArray& body) {
  const std::optional<json::Document> doc = parseObject(body);
  if (!doc) return std::nullopt;
  const auto files = doc->FindMember("files");
  if (files == doc->MemberEnd() || !files->value.IsArray()) return std::nullopt;
  QStringList ids;
  for (const json::Value& file : files->value.GetArray()) {
    if (file.IsObject() && file.HasMember("id") && file["id"].IsString())
      ids.append(QString::fromUtf8(file["id"].GetString()));
  }
  return ids;
}

QString readNewFileId(const QByteArray& body) {
  const std::optional<json::Document> doc = parseObject(body);
  if (!doc || !doc->HasMember("id") || !(*doc)["id"].IsString()) {
    throw BackendError(codes::kInternal, QStringLiteral("Google Drive's answer did not name the new file."));
  }
  return QString::fromUtf8((*doc)["id"].GetString());
}

}  // namespace venquil::backend::google
