#pragma once
#include <QString>
#include <QStringList>

namespace venquil::ui {

// The family name of the Roboto faces compiled into the program.
QString robotoFamily();

// The compiled-in cuts that hold the marks Roboto lacks: arrows and the
// emoji variation selector, and the colour check and warning emoji.
QString symbolsFamily();
QString emojiFamily();

// The families every kit font falls back to, in order, for a character its
// own family lacks: Roboto, the compiled-in marks, and on Windows and macOS the
// system's emoji font (their font engines draw no colour bitmap fonts, so
// the compiled-in colour emoji is not used there). Empty until
// registerFonts() has run; names only fonts that exist.
const QStringList& fallbackFamilies();

// Makes the compiled-in faces available to every widget. Call once a
// QGuiApplication exists; later calls do nothing. False when a face could not
// be loaded (the text then falls back to the system font, which still works).
bool registerFonts();

}  // namespace venquil::ui
