#pragma once
// The logged-in member's own profile: a "General" tab with the picture and
// the details, and a "Security" tab with the PIN.
#include <QPointer>
#include <QWidget>

#include "screens/settings/profile_settings_state.h"
#include "ui/date_picker.h"

class QStackedLayout;

namespace venquil {

namespace ui {
class Avatar;
class Button;
class Label;
class TabBar;
class TextField;
}  // namespace ui

class ProfileSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  // The services must outlive the page; `files` may be null.
  ProfileSettingsScreen(ScreenContext& context, MockDbService& store, FileDialogs* files, QWidget* parent = nullptr);

  [[nodiscard]] ProfileSettingsState* state() const { return state_; }
  // Null without a member.
  [[nodiscard]] ui::TabBar* tabs() const { return tabs_; }
  [[nodiscard]] int currentTab() const;
  void showTab(int index);
  [[nodiscard]] ui::Avatar* avatar() const { return avatar_; }
  [[nodiscard]] ui::Label* roleLabel() const { return role_; }
  // "Full Name", "Phone Number", "Date of Birth", "Timezone".
  [[nodiscard]] const QList<ui::TextField*>& profileFields() const { return profileFields_; }
  // "Current PIN", "New PIN", "Confirm New PIN".
  [[nodiscard]] const QList<ui::TextField*>& pinFields() const { return pinFields_; }
  [[nodiscard]] ui::Button* saveButton() const { return save_; }
  [[nodiscard]] ui::Button* updatePinButton() const { return updatePin_; }
  [[nodiscard]] ui::DatePickerDialog* datePicker() const { return datePicker_; }

  // What a tap on the date of birth does.
  ui::DatePickerDialog* openDatePicker();

 protected:
  // Esc leaves, as the back arrow does (the page without a company or
  // member has no arrow).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* makeGeneral();
  QWidget* makeSecurity();
  void showAvatar();

  ProfileSettingsState* state_;
  ui::TabBar* tabs_ = nullptr;
  QStackedLayout* pages_ = nullptr;
  ui::Avatar* avatar_ = nullptr;
  ui::Label* role_ = nullptr;
  QList<ui::TextField*> profileFields_;
  QList<ui::TextField*> pinFields_;
  ui::Button* save_ = nullptr;
  ui::Button* updatePin_ = nullptr;
  QPointer<ui::DatePickerDialog> datePicker_;
};

}  // namespace venquil
