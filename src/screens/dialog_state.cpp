#include "screens/dialog_state.h"

namespace venquil {

DialogState::DialogState(ScreenState& screen) : ScreenState(screen.context(), &screen) {}

void DialogState::setSaving(bool saving) {
  if (saving == saving_) return;
  saving_ = saving;
  Q_EMIT savingChanged(saving);
}

void DialogState::close() {
  if (closed_) return;
  closed_ = true;
  onClose();
  // Later, not now: close() is often called from a signal of this state or
  // from inside one of its coroutines.
  deleteLater();
}

void DialogState::finish() {
  close();
  Q_EMIT finished();
}

}  // namespace venquil
