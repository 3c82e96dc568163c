#pragma once
// Qt's image formats as the picture decoder: the one the program installs
// (pictures::installDecoder) at start-up. Needs Qt Gui.
#include "services/picture_import.h"

namespace venquil::pictures {

// Stateless, for the whole run.
const PictureDecoder& imageDecoder();

}  // namespace venquil::pictures
