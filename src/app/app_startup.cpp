/*
 * Builds the start-up pages and swaps them as the start-up state moves from phase to phase.
 * AppStartup hears of each change through phaseChanged; show() has makeFor build the matching
 * page, puts it in the stacked layout and retires the one before. The spinner and message pages
 * are made here, the others by the factory the caller passed in.
 */
#include "app/app_startup.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "screens/screen_state.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/spinner.h"

namespace venquil {

// The page is returned without a parent; the layout or widget it is put into takes ownership.
QWidget* makeSpinnerPage() {
  auto* page = new ui::Scaffold;
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
  page->setBody(body);
  return page;
}

QWidget* makeMessagePage(const QString& title, const QString& text) {
  auto* page = new ui::Scaffold;
  auto* body = new ui::ScrollColumn(480, 24);
  body->setVerticallyCentered(true);
  body->addWidget(new ui::IconLabel(ui::Icon::error, 56, &ui::ColorScheme::error), 0, Qt::AlignHCenter);
  auto* heading = new ui::Label(title, ui::text::screenTitle);
  heading->setAlignment(Qt::AlignHCenter);
  heading->setWordWrap(true);
  body->addWidget(heading);
  auto* message = new ui::Label(text, ui::text::pageLead);
  message->setAlignment(Qt::AlignHCenter);
  message->setWordWrap(true);
  // Lets the user select and copy the text, for instance to send it to support.
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->addWidget(message);
  page->setBody(body);
  return page;
}

AppStartup::AppStartup(AppStartupState* state, ChildFactory makeChild, QString unavailableReason, QWidget* parent)
    : QWidget(parent),
      state_(state),
      makeChild_(std::move(makeChild)),
      unavailableReason_(std::move(unavailableReason)),
      stack_(new QStackedLayout(this)) {
  state_->setParent(this);
  connect(state_, &AppStartupState::phaseChanged, this, &AppStartup::show);
  // No signal announces the phase the state already has, so its page is shown by hand. start()
  // comes last, so that a change it makes at once finds the connection and a first page in place.
  show(state_->phase());
  state_->start();
}

QWidget* AppStartup::makeFor(AppStartupState::Phase phase) {
  using Phase = AppStartupState::Phase;
  switch (phase) {
    case Phase::waiting:
    case Phase::restoring:
      return makeSpinnerPage();
    case Phase::signedOut:
      return makeChild_(routes::Login{});
    case Phase::restored:
      return makeChild_(routes::MainShell{});
    case Phase::notRestored:
      // The email is read once, as the page is made, so the state must have it before it announces
      // this phase.
      return makeChild_(routes::CompanySelection{.userEmail = state_->routedEmail()});
    case Phase::unavailable:
      break;
  }
  return makeMessagePage(QStringLiteral("Venquil Accounts could not start"),
                         unavailableReason_.isEmpty()
                             ? QStringLiteral("The data service did not start.")
                             : QStringLiteral("The data service did not start: %1\n\nNothing was changed. Please "
                                              "close the program and try again; if this keeps happening, contact "
                                              "support with this message.")
                                   .arg(unavailableReason_));
}

void AppStartup::show(AppStartupState::Phase phase) {
  // A repeated phase keeps its page and whatever was typed there. On the first call shown_ is
  // empty and equals no phase.
  if (shown_ == phase) return;
  // The spinner of the wait and of the restore look the same: keep it.
  const bool spinner = [](AppStartupState::Phase p) {
    return p == AppStartupState::Phase::waiting || p == AppStartupState::Phase::restoring;
  }(phase);
  const bool wasSpinner =
      shown_ && (*shown_ == AppStartupState::Phase::waiting || *shown_ == AppStartupState::Phase::restoring);
  // Noted before the early return below: going from waiting to restoring keeps the page, yet the
  // next call must compare with restoring.
  shown_ = phase;
  // child_ turns null if the page was deleted elsewhere; a new spinner is then made.
  if (spinner && wasSpinner && child_) return;
  QWidget* next = makeFor(phase);
  QWidget* previous = child_;
  child_ = next;
  // The new page is current before the old one is removed, so the stack does not pass through an
  // empty state.
  stack_->addWidget(next);
  stack_->setCurrentWidget(next);
  if (previous != nullptr) {
    stack_->removeWidget(previous);
    // The screen is no longer shown: its state ends now, so a sign-in call
    // that answers later does nothing more. The view may be inside one of
    // its own signals (a click), so it goes from the event loop.
    endScreenStates(previous);
    previous->hide();
    previous->deleteLater();
  }
  // False during the constructor, when the window is not up yet; on later swaps the focus moves on
  // from the hidden page.
  if (isVisible()) next->setFocus();
}

}  // namespace venquil
