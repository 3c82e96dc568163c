/*
 * Holds a member's profile as it is being edited and sends it, or a new PIN, to the store. The
 * controllers are filled once from the current staff record, and a picked picture or date stays
 * local until _saveProfile sends it. Both store calls take the same path: check the input, set
 * busy, wait through outcomeOf, clear busy, then report success.
 */
#include "screens/settings/profile_settings_state.h"

#include <QDateTime>

#include "core/clock.h"
#include "screens/kit/store_outcome.h"
#include "services/picture_import.h"

namespace venquil {

ProfileSettingsState::ProfileSettingsState(ScreenContext& context, MockDbService& store, FileDialogs* files,
                                           QObject* parent)
    : ScreenState(context, parent),
      context_(context),
      store_(store),
      files_(files),
      staff_(store.currentStaff()),
      name_(new ui::TextController(this)),
      phone_(new ui::TextController(this)),
      dob_(new ui::TextController(this)),
      timezone_(new ui::TextController(this)),
      currentPin_(new ui::TextController(this)),
      newPin_(new ui::TextController(this)),
      confirmPin_(new ui::TextController(this)),
      picturePick_(files, QStringLiteral("Choose a picture"), pictures::kProfileMaxSide,
                   QStringLiteral("Error picking image: ")) {
  // Without a member the controllers stay empty, and each coroutine below returns at once.
  if (!staff_) return;
  name_->setText(staff_->name());
  phone_->setText(staff_->phone().value_or(QString()));
  dob_->setText(staff_->dob().value_or(QString()));
  // A member without a stored timezone sees the default here, and the next save stores it even if
  // the field was not touched.
  timezone_->setText(staff_->timezone().value_or(kDefaultTimezone.toString()));
  picture_ = staff_->profilePicturePath();
}

QDate ProfileSettingsState::today() { return QDateTime::fromMSecsSinceEpoch(clock::nowMs()).date(); }

void ProfileSettingsState::pickBirthDate(QDate date) {
  // Both ends of the range are allowed. A rejected date leaves the field as it was.
  if (!date.isValid() || date < firstBirthDate() || date > today()) return;
  dob_->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
}

QCoro::Task<> ProfileSettingsState::_pickImage() {
  if (!staff_) co_return;
  QPointer<ProfileSettingsState> self(this);
  auto picking = picturePick_.pick(*this);
  const std::optional<QString> picked = co_await std::move(picking);
  // The page may have gone while the user was choosing, so self is tested before any member is
  // used. Picking nothing keeps the earlier picture.
  if (!self || !picked) co_return;
  picture_ = *picked;
  Q_EMIT pictureChanged();
}

QCoro::Task<> ProfileSettingsState::_saveProfile() {
  // The busy test stops a second save from starting while one is waiting.
  if (!staff_ || isBusy()) co_return;
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) co_return;
  QPointer<ProfileSettingsState> self(this);
  // Taken before the wait, along with the id and the changes, so that later typing does not alter
  // what is sent.
  MockDbService* store = &store_;
  ScreenContext* context = &context_;
  const QString staffId = staff_->id();
  MockDbService::StaffProfileChanges changes;
  changes.name = name;
  changes.dob = dob_->text().trimmed();
  changes.phone = phone_->text().trimmed();
  changes.timezone = timezone_->text().trimmed();
  changes.profilePicturePath = picture_;
  setBusy(true);
  auto update = store->updateStaffProfile(staffId, changes);
  auto settling = outcomeOf(*this, std::move(update), QStringLiteral("Could not save your profile: "));
  const StoreOutcome outcome = co_await std::move(settling);
  // Must come before setBusy or any other use of this state, which may have gone during the wait.
  if (!outcome.isShown()) co_return;
  // Cleared before the result is looked at, so a failed save also enables the buttons again.
  setBusy(false);
  if (!outcome.isDone()) co_return;
  // Someone else may have logged in during the wait; the record is taken over only if it is still
  // the same member's.
  if (store->currentStaff() && store->currentStaff()->id() == staffId) staff_ = store->currentStaff();
  Q_EMIT staffChanged();
  context->showSuccess(QStringLiteral("✅ Profile updated successfully!"));
}

QCoro::Task<> ProfileSettingsState::_changePin() {
  if (!staff_ || isBusy()) co_return;
  // PINs are taken as typed, not trimmed as the profile fields are.
  const QString current = currentPin_->text();
  const QString next = newPin_->text();
  // Checked first, so a short PIN with a different confirmation gets only the length message.
  if (next.size() < kMinPinLength) {
    context_.showError(QStringLiteral("PIN must be at least 4 digits."));
    co_return;
  }
  if (next != confirmPin_->text()) {
    context_.showError(QStringLiteral("New PINs do not match."));
    co_return;
  }
  QPointer<ProfileSettingsState> self(this);
  MockDbService* store = &store_;
  ScreenContext* context = &context_;
  const QString staffId = staff_->id();
  setBusy(true);
  auto change = store->changePin(staffId, current, next);
  auto settling = outcomeOf(*this, std::move(change), QStringLiteral("Could not change your PIN: "));
  const StoreOutcome outcome = co_await std::move(settling);
  if (!outcome.isShown()) co_return;
  setBusy(false);
  if (!outcome.isDone()) co_return;
  // Reached only on success; after a failure the typed PINs stay in place for another try.
  currentPin_->clear();
  newPin_->clear();
  confirmPin_->clear();
  context->showSuccess(QStringLiteral("✅ PIN changed successfully!"));
}

}  // namespace venquil
