// Where the sign-in page is shown. The program uses the user's own browser,
// where their Google session and password manager already are; tests put an
// HTTP client in its place.
#pragma once

#include <QUrl>

namespace venquil::backend::google {

class BrowserOpener {
 public:
  virtual ~BrowserOpener() = default;
  // False when no browser could be started.
  virtual bool open(const QUrl& url) = 0;
};

// The desktop's default browser. Needs a QGuiApplication.
class SystemBrowserOpener : public BrowserOpener {
 public:
  bool open(const QUrl& url) override;
};

}  // namespace venquil::backend::google
