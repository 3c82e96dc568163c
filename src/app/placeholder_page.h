#pragma once
// Titled stand-ins for the company selection and the main shell until those
// screens exist; each offers the log-out their real screens will have.
#include <QWidget>

#include "screens/screen_context.h"
#include "screens/screen_state.h"
#include "services/auth_service.h"
#include "services/mock_db_service.h"

namespace venquil::ui {
class Button;
}

namespace venquil {

class PlaceholderState : public ScreenState {
  Q_OBJECT
 public:
  PlaceholderState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent = nullptr)
      : ScreenState(parent), context_(context), auth_(std::move(auth)), store_(store) {}

  // Forgets the session, signs out and starts again from a fresh router,
  // which shows the login screen.
  QCoro::Task<> logOut();

 private:
  ScreenContext& context_;
  AuthService auth_;
  MockDbService& store_;
};

class PlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  PlaceholderPage(const QString& title, const QString& text, ScreenContext& context, AuthService auth,
                  MockDbService& store, QWidget* parent = nullptr);

  [[nodiscard]] QString title() const { return title_; }
  [[nodiscard]] ui::Button* logOutButton() const { return logOut_; }

 private:
  QString title_;
  PlaceholderState* state_;
  ui::Button* logOut_;
};

}  // namespace venquil
