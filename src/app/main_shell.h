#pragma once
// The main window of a logged-in staff member: the product's title bar with
// the account avatar, the five work areas in a navigation rail (wide
// windows) or a bottom navigation bar (narrow ones), and the selected area's
// page.
#include <QPointer>
#include <QWidget>

#include "app/main_shell_state.h"
#include "screens/navigator_context.h"
#include "screens/palette/command_palette_state.h"

namespace venquil::ui {
class Divider;
class NavigationBar;
class NavigationRail;
class TitleBar;
}  // namespace venquil::ui

namespace venquil {

class CommandPalette;

class ProfileAvatarWidget;

// From this width in logical pixels on, the rail replaces the bottom bar.
inline constexpr int kRailMinWidth = 600;

class MainShell : public QWidget {
  Q_OBJECT
 public:
  // `context` and `store` must outlive the shell. `makeView` makes the
  // areas' pages from their routes.
  MainShell(ScreenContext& context, AuthService auth, MockDbService& store, NavigatorContext::ViewFactory makeView,
            QWidget* parent = nullptr);

  [[nodiscard]] MainShellState* state() const { return state_.data(); }
  [[nodiscard]] ui::TitleBar* titleBar() const { return titleBar_; }
  [[nodiscard]] ProfileAvatarWidget* avatar() const { return avatar_; }
  [[nodiscard]] ui::NavigationRail* rail() const { return rail_; }
  [[nodiscard]] ui::NavigationBar* bottomBar() const { return bar_; }
  // The selected area's page.
  [[nodiscard]] QWidget* page() const { return page_; }
  // Whether the rail is the navigation now.
  [[nodiscard]] bool usesRail() const { return usesRail_; }

  // Makes the avatar and the selected area's page again, so they show the
  // store as it is now.
  void rebuild();
  // Opens the command palette (Ctrl+K, Ctrl+Shift+P); it closes itself.
  CommandPalette* openPalette();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void chooseLayout();
  void showSelected();
  void replaceAvatar();
  QWidget* makePage(int index);
  [[nodiscard]] QList<CommandPaletteState::Action> paletteActions();

  // Null once the shell's screen has ended (the router took it away).
  QPointer<MainShellState> state_;
  ScreenContext& context_;
  MockDbService& store_;
  NavigatorContext::ViewFactory makeView_;
  ui::TitleBar* titleBar_;
  QWidget* avatarHolder_;
  ProfileAvatarWidget* avatar_ = nullptr;
  ui::NavigationRail* rail_;
  ui::Divider* railDivider_;
  QWidget* pageHolder_;
  QWidget* page_ = nullptr;
  ui::NavigationBar* bar_;
  bool usesRail_ = false;
  PaletteRecents recents_;
  PaletteIndex paletteIndex_{store_};
};

}  // namespace venquil
