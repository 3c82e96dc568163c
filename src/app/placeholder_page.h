#pragma once
// Titled stand-ins for the pages the account menu opens until their screens
// exist; they go back where they came from.
#include <QWidget>

#include "screens/screen_context.h"

namespace venquil::ui {
class IconButton;
}  // namespace venquil::ui

namespace venquil {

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
