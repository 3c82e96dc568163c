#pragma once
#include <QString>

namespace venquil::ui {

// The family name of the Roboto faces compiled into the program.
QString robotoFamily();

// Makes the compiled-in Roboto faces available to every widget. Call once a
// QGuiApplication exists; later calls do nothing. False when a face could not
// be loaded (the text then falls back to the system font, which still works).
bool registerFonts();

}  // namespace venquil::ui
