#include "screens.h"

#include "ui/gallery/gallery.h"

namespace venquil::screenshot {

QList<Screen> screens() {
  return {
      {QStringLiteral("gallery"), QSize(1280, 0), [] { return ui::gallery::makeGalleryPage(); }},
  };
}

}  // namespace venquil::screenshot
