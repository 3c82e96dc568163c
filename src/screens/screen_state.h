#pragma once
// The base of every screen's state. A state lives as long as its screen is
// shown: whoever takes the screen away deletes the state at once (its view
// may go a moment later), so a call that finishes afterwards finds its
// QPointer null and does nothing more. The router ends the screens it shows
// inside the sign-in or sign-out call that made it move on, and a sign-in
// may answer before its task is awaited: after starting one, a state touches
// nothing of itself until it has checked that it is still alive.
#include <QObject>

namespace venquil {

class ScreenState : public QObject {
  Q_OBJECT
 public:
  explicit ScreenState(QObject* parent = nullptr) : QObject(parent) {}
};

// Ends the states of `view` now; the view itself may be deleted later.
inline void endScreenStates(QObject* view) {
  const auto states = view->findChildren<ScreenState*>(Qt::FindDirectChildrenOnly);
  for (ScreenState* state : states)
    delete state;
}

}  // namespace venquil
