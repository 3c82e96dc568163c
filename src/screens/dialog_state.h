#pragma once
// The base of a dialog's state: a form over a screen (create a company, log
// in with a PIN, and the account, client, item and staff forms) with its
// fields and a saving flag. It belongs to its screen's state and goes with
// it. Every way the dialog ends (Cancel, Esc, a click outside, a finished
// save, the screen going) passes through close(), which runs once; a save
// that answers after that shows nothing. Views tie their dialog to it with
// bindDialogState (screens/dialog_binding.h).
#include "screens/screen_state.h"

namespace venquil {

class DialogState : public ScreenState {
  Q_OBJECT
 public:
  // Belongs to `screen` and shares its context.
  explicit DialogState(ScreenState& screen);

  // Whether the dialog's main action runs; the dialog shows its spinner.
  [[nodiscard]] bool isSaving() const { return saving_; }
  [[nodiscard]] bool isClosed() const { return closed_; }

  // The dialog went, however it went: nothing more is shown for it, and
  // the state goes with the next turn of the event loop.
  void close();

 Q_SIGNALS:
  void savingChanged(bool saving);
  // The work is done and the dialog closes with success.
  void finished();

 protected:
  void setSaving(bool saving);
  // Ends the dialog with success: the view accepts it.
  void finish();
  // Called once, from close(), for work of the dialog that must stop when it
  // goes (e.g. a check that would otherwise still act on its answer).
  virtual void onClose() {}

 private:
  bool saving_ = false;
  bool closed_ = false;
};

}  // namespace venquil
