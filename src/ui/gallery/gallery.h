#pragma once
// The kit gallery: every kit widget in its states, on one page, so a change
// to the kit can be seen at a glance in both themes.
#include <QWidget>

namespace venquil::ui::gallery {

// The gallery's content, laid out for a window about 1280 px wide. It holds
// no scroll area, so a screenshot can render all of it at its natural height.
QWidget* makeGalleryPage(QWidget* parent = nullptr);

}  // namespace venquil::ui::gallery
