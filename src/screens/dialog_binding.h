#pragma once
// Ties a dialog to its state both ways, the same for every form dialog.
#include "screens/dialog_state.h"

namespace venquil::ui {
class Dialog;
}

namespace venquil {

// The dialog accepts when the state finishes and goes when the state goes
// (it covers the window, not the screen, so it would outlive it); however
// the dialog closes, it closes the state. The dialog deletes itself on close.
void bindDialogState(ui::Dialog* dialog, DialogState* state);

}  // namespace venquil
