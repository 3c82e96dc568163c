/*
 * Opens an address through QDesktopServices and passes its success flag on unchanged.
 */
#include "backend/google/browser_opener.h"

#include <QDesktopServices>

namespace venquil::backend::google {

bool SystemBrowserOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace venquil::backend::google
