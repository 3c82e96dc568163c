/*
 * Sorts the bytes read so far into incomplete, one of the refusals, or a redirect with its query,
 * and keeps no state between calls.
 */
#include "backend/google/redirect_request.h"

#include <QList>
#include <QUrl>

namespace venquil::backend::google {

RedirectRequest parseRedirectRequest(const QByteArray& data) {
  using Kind = RedirectRequest::Kind;
  const bool complete = data.contains("\r\n\r\n") || data.contains("\n\n");
  // Size counts only while the blank line is missing: 16384 bytes are still incomplete, 16385 are
  // too large.
  if (!complete) return {.kind = data.size() <= kMaxRedirectRequestBytes ? Kind::incomplete : Kind::tooLarge};
  const QByteArray requestLine = data.left(data.indexOf('\n')).trimmed();
  const QList<QByteArray> parts = requestLine.split(' ');
  if (parts.size() != 3 || !parts[1].startsWith('/')) return {.kind = Kind::badRequest};
  if (parts[0] != "GET") return {.kind = Kind::notAllowed};
  // For "/?a=b" mark is 1, so the path is "/" and the query "a=b".
  const qsizetype mark = parts[1].indexOf('?');
  const QByteArray path = mark < 0 ? parts[1] : parts[1].left(mark);
  // Browsers also ask for /favicon.ico and the like.
  if (QUrl::fromPercentEncoding(path) != u"/") return {.kind = Kind::notFound};
  const QByteArray rawQuery = mark < 0 ? QByteArray() : parts[1].mid(mark + 1);
  return {.kind = Kind::redirect, .query = QUrlQuery(QString::fromLatin1(rawQuery))};
}

}  // namespace venquil::backend::google
