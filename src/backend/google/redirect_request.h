// The one request the loopback listener reads: the browser's GET of the
// root path with Google's answer in the query. Whoever else reaches the port
// gets a refusal; nothing here waits or trusts.
#pragma once

#include <QByteArray>
#include <QUrlQuery>

namespace venquil::backend::google {

// Enough for any browser's request line and headers; a client that sends
// more is not a browser coming back from Google.
inline constexpr qsizetype kMaxRedirectRequestBytes = 16 * 1024;

struct RedirectRequest {
  enum class Kind { incomplete, tooLarge, badRequest, notAllowed, notFound, redirect };
  Kind kind = Kind::incomplete;
  // For a redirect: its query.
  QUrlQuery query;
};

// What the bytes read so far (up to one past kMaxRedirectRequestBytes) ask.
RedirectRequest parseRedirectRequest(const QByteArray& data);

}  // namespace venquil::backend::google
