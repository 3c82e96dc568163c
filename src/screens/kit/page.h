#pragma once
// How every page starts: a scaffold filling it edge to edge, and for a page
// pushed over another a raised title bar with the back arrow.
#include <QString>

class QWidget;

namespace venquil::ui {
class Scaffold;
class TitleBar;
}  // namespace venquil::ui

namespace venquil {

// The scaffold that fills `page`; the caller gives it a title bar and a body.
ui::Scaffold* pageScaffold(QWidget* page);
// Raised, with the back arrow; the caller decides what backClicked does.
ui::TitleBar* backTitleBar(const QString& title);

}  // namespace venquil
