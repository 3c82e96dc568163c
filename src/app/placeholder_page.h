#pragma once
// Titled stand-ins for screens that do not exist yet: the company selection
// and staff login, which offer the log-out their real screens will have, and
// the pages the account menu opens, which go back where they came from.
#include <QWidget>

#include "screens/screen_context.h"
#include "screens/screen_state.h"
#include "services/auth_service.h"
#include "services/mock_db_service.h"

namespace venquil::ui {
class Button;
class IconButton;
}  // namespace venquil::ui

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

// A pushed page: a back arrow that closes it, its title and a line of text.
class PushedPlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  PushedPlaceholderPage(const QString& title, const QString& text, ScreenContext& context, QWidget* parent = nullptr);

  [[nodiscard]] QString title() const { return title_; }
  [[nodiscard]] ui::IconButton* backButton() const { return back_; }

 private:
  QString title_;
  ui::IconButton* back_;
};

}  // namespace venquil
