// Whether an HTTP answer arrived whole.
#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>

namespace venquil::backend {

// Qt ends a reply without an error when the server closes the connection
// while the body is still coming (it takes the close for the end of a body
// of unknown length), so a body cut short can look complete. A body shorter
// than its declared length is a cut connection. A compressed body is left
// to the decompressor, which fails on a cut stream: its length is not the
// declared one.
inline bool bodyCutShort(const QNetworkReply& reply, qint64 receivedBytes) {
  if (!reply.rawHeader("Content-Encoding").isEmpty()) return false;
  const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
  return declared.isValid() && receivedBytes < declared.toLongLong();
}

}  // namespace venquil::backend
