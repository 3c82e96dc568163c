/*
 * Wires a dialog and its state so that either one ending ends the other.
 */
#include "screens/dialog_binding.h"

#include <QPointer>

#include "ui/dialogs.h"

namespace venquil {

void bindDialogState(ui::Dialog* dialog, DialogState* state) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(state, &DialogState::finished, dialog, &QDialog::accept);
  QObject::connect(state, &QObject::destroyed, dialog, &QObject::deleteLater);
  // The state may already be deleted when the dialog finishes.
  const QPointer<DialogState> alive(state);
  QObject::connect(dialog, &QDialog::finished, dialog, [alive] {
    if (alive) alive->close();
  });
}

}  // namespace venquil
