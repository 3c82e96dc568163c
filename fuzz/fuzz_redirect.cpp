// Any bytes as what reaches the loopback port: the listener must tell the
// browser's redirect from everything else without crashing, and read the
// redirect's query as the sign-in flow does.
#include "backend/google/redirect_request.h"

#include <QUrl>
#include <cstdint>
#include <cstdlib>

using namespace venquil::backend::google;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const RedirectRequest request = parseRedirectRequest(bytes);
  using Kind = RedirectRequest::Kind;
  const bool complete = bytes.contains("\n\n") || bytes.contains("\r\n\r\n");
  if ((request.kind == Kind::incomplete || request.kind == Kind::tooLarge) == complete) std::abort();
  if (request.kind == Kind::redirect) {
    if (!bytes.trimmed().startsWith("GET /")) std::abort();
    for (const char* key : {"code", "state", "error", "scope"})
      (void)request.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    (void)request.query.queryItems(QUrl::FullyDecoded);
  }
  return 0;
}
