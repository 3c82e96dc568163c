#pragma once
// What the profile settings know and do: the logged-in member's own name,
// phone, date of birth, timezone and picture, saved together, and their PIN.
// Nothing typed or picked is stored before its button is pressed.
#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>

#include "models/staff.h"
#include "screens/kit/picture_pick.h"
#include "screens/screen_state.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

class FileDialogs;

class ProfileSettingsState : public ScreenState {
  Q_OBJECT
 public:
  // Filled in when the member has no timezone of their own.
  static constexpr QStringView kDefaultTimezone = u"UTC+05:30";
  static constexpr int kMinPinLength = 4;

  // `context`, `store` and `files` (may be null: no picture can then be
  // picked) must outlive this state. The fields are read from the store's
  // current member now, once.
  ProfileSettingsState(ScreenContext& context, MockDbService& store, FileDialogs* files, QObject* parent = nullptr);

  // Without a logged-in member the screen says so and offers nothing.
  [[nodiscard]] bool hasStaff() const { return staff_.has_value(); }
  // The member as stored: the initials and role come from it, so they
  // change only after a save.
  [[nodiscard]] const std::optional<Staff>& staff() const { return staff_; }
  [[nodiscard]] QString role() const { return staff_ ? staff_->role().toUpper() : QString(); }
  // The picture shown: the stored one, or the one just picked.
  [[nodiscard]] const std::optional<QString>& picture() const { return picture_; }

  [[nodiscard]] ui::TextController* name() const { return name_; }
  [[nodiscard]] ui::TextController* phone() const { return phone_; }
  [[nodiscard]] ui::TextController* dob() const { return dob_; }
  [[nodiscard]] ui::TextController* timezone() const { return timezone_; }
  [[nodiscard]] ui::TextController* currentPin() const { return currentPin_; }
  [[nodiscard]] ui::TextController* newPin() const { return newPin_; }
  [[nodiscard]] ui::TextController* confirmPin() const { return confirmPin_; }

  // The date picker's range and first date: 1940-01-01 to today.
  [[nodiscard]] static QDate firstBirthDate() { return {1940, 1, 1}; }
  [[nodiscard]] static QDate today();
  // The picker's answer, as YYYY-MM-DD; a date outside the range is ignored.
  void pickBirthDate(QDate date);

  // The avatar or its camera badge.
  QCoro::Task<> _pickImage();
  // "Save Changes".
  QCoro::Task<> _saveProfile();
  // "Update PIN".
  QCoro::Task<> _changePin();

 Q_SIGNALS:
  void pictureChanged();
  // The stored member changed: the avatar's initials and the role follow.
  void staffChanged();

 private:
  ScreenContext& context_;
  MockDbService& store_;
  FileDialogs* files_;
  std::optional<Staff> staff_;
  std::optional<QString> picture_;
  ui::TextController* name_;
  ui::TextController* phone_;
  ui::TextController* dob_;
  ui::TextController* timezone_;
  ui::TextController* currentPin_;
  ui::TextController* newPin_;
  ui::TextController* confirmPin_;
  PicturePick picturePick_;
};

}  // namespace venquil
