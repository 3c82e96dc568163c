#pragma once
// Sets up an application for the kit: the compiled-in fonts, the kit's style
// (Material scroll bars), and a palette and font from the theme for the few
// plain Qt parts a window still shows (tooltips, text selection), kept in
// step with the theme.
class QApplication;

namespace venquil::ui {

void installKit(QApplication& app);

}  // namespace venquil::ui
