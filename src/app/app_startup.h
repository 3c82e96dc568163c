#pragma once
// The start-up router: the root page of the window. It shows, as its own
// child rather than a pushed page, what its state decides: a spinner, the
// login screen, the company selection or the main shell.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/app_startup_state.h"
#include "screens/route.h"

class QStackedLayout;

namespace venquil {

class AppStartup : public QWidget {
  Q_OBJECT
 public:
  using ChildFactory = std::function<QWidget*(const Route&)>;

  // Takes `state` and starts it. `unavailableReason` is what the page says
  // when the state is unavailable (the backend did not start).
  AppStartup(AppStartupState* state, ChildFactory makeChild, QString unavailableReason = {}, QWidget* parent = nullptr);

  [[nodiscard]] AppStartupState* state() const { return state_; }
  // What the router shows now.
  [[nodiscard]] QWidget* child() const { return child_; }

 private:
  void show(AppStartupState::Phase phase);
  QWidget* makeFor(AppStartupState::Phase phase);

  AppStartupState* state_;
  ChildFactory makeChild_;
  QString unavailableReason_;
  QStackedLayout* stack_;
  QPointer<QWidget> child_;
  std::optional<AppStartupState::Phase> shown_;
};

// A plain page with a centred spinner.
QWidget* makeSpinnerPage();
// A plain page with a symbol, a title and a text, centred.
QWidget* makeMessagePage(const QString& title, const QString& text);

}  // namespace venquil
