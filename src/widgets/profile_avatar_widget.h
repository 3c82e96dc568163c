#pragma once
// The logged-in staff member's avatar at the end of the main title bar: their
// picture or initials, and the account menu it opens (profile, company
// settings for owners and admins, help, log-out).
#include <QImage>
#include <QPointer>
#include <functional>
#include <optional>

#include "ui/avatar.h"

namespace venquil::ui {
class Dialog;
class PopupMenu;
}  // namespace venquil::ui

namespace venquil {

class MockDbService;
class Staff;

// Where users write for help; the help dialog names it.
inline constexpr QStringView kSupportEmail = u"support@venquil.app";

// The first letters of the name's first two words, upper-cased; "?" without
// a staff member or without any word. Runs of blanks count as one, so a
// doubled or leading blank never makes an empty word.
QString profileInitials(const std::optional<Staff>& staff);

// The picture of a picture value (any of its three forms), decoded, turned
// upright and shrunk until its shorter side is `side` pixels when larger;
// null when it cannot be read or decoded.
QImage decodePicture(const QString& form, int side);

// The staff member's picture, decoded and shrunk for the avatar; null without
// a staff member or picture, or when the picture cannot be read or decoded.
QImage profilePicture(const std::optional<Staff>& staff);

class ProfileAvatarWidget : public ui::KitButton {
  Q_OBJECT
 public:
  using Callback = std::function<void()>;

  // `store` must outlive the widget. The picture is read here, once.
  ProfileAvatarWidget(Callback onLogout, Callback onProfile, Callback onCompanySettings, MockDbService& store,
                      QWidget* parent = nullptr);

  [[nodiscard]] const ui::AvatarContent& content() const { return content_; }
  [[nodiscard]] ui::PopupMenu* menu() const { return menu_; }
  // Fills the menu from the store as it is now and opens it (what a click does).
  void openMenu();
  // The help dialog while it is open.
  [[nodiscard]] ui::Dialog* helpDialog() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void fillMenu();
  void onChosen(const QString& value);
  void showHelp();

  Callback onLogout_;
  Callback onProfile_;
  Callback onCompanySettings_;
  MockDbService& store_;
  ui::AvatarContent content_;
  ui::PopupMenu* menu_;
  QPointer<QWidget> help_;
};

}  // namespace venquil
