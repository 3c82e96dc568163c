// Staff management on its state: who may add and remove, the acting
// administrator's PIN, the new profile as stored, and removals.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "core/pin_hash.h"
#include "screens/staff/staff_management_screen_state.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "support/test_clock.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;

// A company with an owner (PIN 2468) and a member (PIN 1357); the PINs are
// hashed with a low count, so each check really runs off the UI thread
// without slowing the tests.
class StaffTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  // Both profiles go through the store as in real use, and the recorded calls are cleared last.
  // The tests can then compare database.calls with exactly what they caused themselves.
  void SetUp() override {
    store.setCurrentUserEmail(u"ann@example.com"_s);
    store.setCurrentCompany(company);
    await(store.addStaff(owner));
    await(store.addStaff(member));
    store.setCurrentStaff(owner);
    database.calls.clear();
  }

  // Builds a profile of company c1 without storing it. The count of 1000 is passed on purpose: it
  // differs from the build's own, which is why a matching PIN is stored again in the tests below.
  static Staff profile(const QString& id, const QString& role, const QString& pin) {
    return Staff({.id = id, .companyId = u"c1"_s, .name = u"Name of "_s + id, .role = role, .pin = hashPin(pin, 1000)});
  }
  std::unique_ptr<StaffManagementState> page() { return std::make_unique<StaffManagementState>(context, store); }
  static QStringList ids(const QList<Staff>& list) {
    QStringList out;
    for (const Staff& s : list)
      out << s.id();
    return out;
  }
  // A dialog with the owner's PIN typed in.
  static AddStaffState* dialogFor(StaffManagementState& state, const QString& adminPin = u"2468"_s) {
    // The state gives null when the acting profile may not add staff, so the PIN is filled in only
    // if there is a dialog.
    AddStaffState* dialog = state._showAddStaffDialog();
    if (dialog != nullptr) dialog->adminPin()->setText(adminPin);
    return dialog;
  }

  // The id of an added profile is expected to be this clock's milliseconds written in decimal, so
  // the tests can know it beforehand.
  test::TestClock clock{1'700'000'000'000};
  Company company{{.id = u"c1"_s, .name = u"Acme"_s}};
  Staff owner = profile(u"s1"_s, u"owner"_s, u"2468"_s);
  Staff member = profile(u"m1"_s, u"Staff"_s, u"1357"_s);
  test::RecordingContext context;
};

TEST_F(StaffTest, OnlyAdministratorsAddAndNobodyRemovesThemselves) {
  // "owner" and "Owner" must count alike, and a manager must rank with ordinary staff here.
  const struct {
    const char* role;
    bool admin;
  } cases[] = {{"owner", true}, {"Owner", true}, {"Admin", true}, {"manager", false}, {"Staff", false}};
  for (const auto& c : cases) {
    const Staff me = profile(u"me"_s, QString::fromUtf8(c.role), u"1111"_s);
    store.setCurrentStaff(me);
    auto state = page();
    EXPECT_EQ(state->isAdmin(), c.admin) << c.role;
    // Someone who may not add gets no dialog at all, rather than one that refuses later.
    EXPECT_EQ(state->_showAddStaffDialog() != nullptr, c.admin) << c.role;
    EXPECT_EQ(state->canRemove(member), c.admin) << c.role;
    // This profile was never stored and is merely the current one, so the refusal to remove
    // oneself holds for administrators too and does not depend on the stored list.
    EXPECT_FALSE(state->canRemove(me)) << c.role;
  }
}

TEST_F(StaffTest, TheListIsTheCompanysStaffInTheStoresOrderAsTheStoreHoldsThem) {
  // x1 belongs to c2. The store holds it, but the page of c1 must leave it out.
  await(store.addStaff(Staff({.id = u"x1"_s, .companyId = u"c2"_s, .pin = hashPin(u"9999"_s, 1000)})));
  auto state = page();
  EXPECT_EQ(ids(state->staff()), (QStringList{u"s1"_s, u"m1"_s}));
  // The page already exists when m2 arrives, so its list has to follow the store without the page
  // being built again.
  await(store.addStaff(Staff({.id = u"m2"_s, .companyId = u"c1"_s, .pin = hashPin(u"9999"_s, 1000)})));
  EXPECT_EQ(ids(state->staff()), (QStringList{u"s1"_s, u"m1"_s, u"m2"_s}));
  store.setCurrentCompany(std::nullopt);
  // The page may hear of the change through a queued call, so the queue is emptied before the list
  // is checked.
  test::deliverQueued();
  EXPECT_TRUE(state->staff().isEmpty());
}

TEST_F(StaffTest, AWrongAdminPinOrAShortNewPinKeepsTheDialogOpenAndSavesNothing) {
  auto state = page();
  const struct {
    const char* adminPin;
    const char* newPin;
    const char* notice;
  } cases[] = {
      {"1357", "4321", "Invalid Admin PIN"},  // the member's PIN, not the acting owner's
      {"", "4321", "Invalid Admin PIN"},
      {"2468", "", "PIN must be at least 4 digits."},
      {"2468", "1", "PIN must be at least 4 digits."},
      {"2468", "123", "PIN must be at least 4 digits."},
  };
  // One dialog serves all the cases, so each refusal must also leave it fit for the next try.
  // "Dee" is typed once and has to survive every round.
  AddStaffState* dialog = dialogFor(*state);
  dialog->name()->setText(u"Dee"_s);
  for (const auto& c : cases) {
    // Notices pile up in the context. Clearing them makes the count of one, and the index 0,
    // belong to this case.
    context.notices.clear();
    dialog->adminPin()->setText(QString::fromUtf8(c.adminPin));
    dialog->pin()->setText(QString::fromUtf8(c.newPin));
    await(dialog->_add());
    ASSERT_EQ(context.notices.size(), 1u) << c.adminPin << "/" << c.newPin;
    EXPECT_EQ(context.notices[0].message, QString::fromUtf8(c.notice));
    EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_EQ(dialog->name()->text(), u"Dee"_s);
  }
  EXPECT_EQ(store.allStaff().size(), 2);
  // Only the administrator's own PIN, stored again at this build's count
  // once it matched.
  EXPECT_EQ(database.calls, QStringList{u"set staff/s1"_s});
}

TEST_F(StaffTest, TheAddedProfileKeepsTheNameAsTypedTheRoleAsOfferedAndAHashedPin) {
  auto state = page();
  // Made before the add, so that it catches the changes caused by storing the owner's PIN again as
  // well as by the new profile.
  QSignalSpy listed(state.get(), &StaffManagementState::staffChanged);
  AddStaffState* dialog = dialogFor(*state);
  EXPECT_EQ(dialog->role(), u"Staff"_s);
  EXPECT_EQ(AddStaffState::roles(), (QStringList{u"Staff"_s, u"Manager"_s, u"Admin"_s}));
  dialog->setRole(u"manager"_s);  // not offered: ignored
  // "manager" differs from the offered "Manager" only in its capital, so a role must match
  // exactly, unlike the owner check above.
  EXPECT_EQ(dialog->role(), u"Staff"_s);
  dialog->setRole(u"Manager"_s);
  // The blanks at both ends have to reach the store unchanged.
  dialog->name()->setText(u" Dee Ray "_s);
  // A PIN is text, not a number: read as a number, 0042 would become 42 and fail the four-digit
  // rule.
  dialog->pin()->setText(u"0042"_s);
  await(dialog->_add());

  EXPECT_TRUE(dialog->isClosed());
  ASSERT_EQ(context.noticeTexts(), QStringList{u"Staff member added!"_s});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::standard);
  const Staff added = store.allStaff().last();
  EXPECT_EQ(added.id(), QString::number(clock.ms()));
  EXPECT_EQ(added.companyId(), u"c1"_s);
  EXPECT_EQ(added.name(), u" Dee Ray "_s);
  EXPECT_EQ(added.role(), u"Manager"_s);
  EXPECT_FALSE(added.isOwnerOrAdmin());
  EXPECT_TRUE(isPinHash(added.pin()));
  // A hash cannot be compared with a fixed text, so the typed PIN is checked against it instead.
  EXPECT_TRUE(pinMatches(added.pin(), u"0042"_s));
  EXPECT_EQ(added.ownerUid(), std::nullopt);
  // The administrator's PIN, checked at another count, is stored again first.
  EXPECT_EQ(database.calls,
            (QStringList{u"set staff/s1"_s, u"set staff/"_s + added.id(), u"line created staff/"_s + added.id()}));
  EXPECT_EQ(ids(state->staff()).last(), added.id());
  // Two profiles were written, the owner's and the new one, and the page's signal came twice.
  EXPECT_EQ(listed.size(), 2);
}

TEST_F(StaffTest, AFailedAddKeepsTheDialogOpenWithItsTexts) {
  auto state = page();
  AddStaffState* dialog = dialogFor(*state);
  dialog->name()->setText(u"Dee"_s);
  dialog->pin()->setText(u"4321"_s);
  // Both writes that an add makes, the owner's renewed PIN and the new profile, are recorded under
  // "set staff", so this text covers either of them.
  database.failOn = u"set staff"_s;
  await(dialog->_add());
  EXPECT_FALSE(dialog->isClosed());
  EXPECT_FALSE(dialog->isSaving());
  EXPECT_EQ(dialog->pin()->text(), u"4321"_s);
  ASSERT_EQ(context.noticeTexts(), QStringList{u"Error adding staff: The database is unreachable."_s});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
}

TEST_F(StaffTest, ADialogClosedDuringThePinCheckAddsNothingAndSaysNothing) {
  // The full count: the check is still running when the dialog goes.
  store.setCurrentStaff(Staff({.id = u"s1"_s, .companyId = u"c1"_s, .role = u"owner"_s, .pin = hashPin(u"2468"_s)}));
  auto state = page();
  AddStaffState* dialog = dialogFor(*state);
  dialog->pin()->setText(u"4321"_s);
  // launch starts the coroutine without waiting for it, whereas await would return only after the
  // check had ended and leave no time to close the dialog.
  dialog->launch(&AddStaffState::_add);
  ASSERT_TRUE(dialog->isBusy());  // the hashed PIN is still being checked
  dialog->close();
  // The spy is attached after close(), which works only because the dialog is not deleted at once:
  // it outlives close() until its running work lets it go.
  QSignalSpy gone(dialog, &QObject::destroyed);
  ASSERT_TRUE(gone.wait(5000));
  // Runs whatever is still queued after the dialog's end, so that a late save or notice would show
  // in the two checks below.
  QCoreApplication::processEvents();
  EXPECT_EQ(store.allStaff().size(), 2);
  EXPECT_TRUE(context.notices.empty());
}

TEST_F(StaffTest, RemovingReloadsTheListAndTheMemberCanNoLongerLogIn) {
  auto state = page();
  await(state->_remove(member));
  EXPECT_EQ(ids(state->staff()), QStringList{u"s1"_s});
  EXPECT_EQ(context.noticeTexts(), QStringList{u"Staff member removed."_s});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::standard);
  // The deletion's line is written after the removal itself.
  EXPECT_EQ(database.calls, (QStringList{u"remove staff/m1"_s, u"line deleted staff/m1"_s}));
  // 1357 was the member's right PIN. With the profile gone the store answers wrongPin, the same as
  // for a mistyped one.
  EXPECT_EQ(await(store.verifyStaffPin(u"m1"_s, u"1357"_s)), PinLogin::wrongPin);
}

TEST_F(StaffTest, ARefusedRemovalShowsTheStoresMessageAndLeavesTheList) {
  const struct {
    const char* actingRole;
    const char* target;
    const char* message;
  } cases[] = {
      {"owner", "s1", "You cannot remove yourself."},
      {"manager", "m1", "Unauthorized. Only Admins can remove staff."},
  };
  for (const auto& c : cases) {
    context.notices.clear();
    // Only the current profile gets the new role, while the stored s1 remains an owner. The
    // manager's refusal therefore follows from who is acting now, not from the stored list.
    store.setCurrentStaff(Staff({.id = u"s1"_s, .companyId = u"c1"_s, .role = QString::fromUtf8(c.actingRole)}));
    auto state = page();
    const Staff target = QString::fromUtf8(c.target) == u"s1"_s ? owner : member;
    await(state->_remove(target));
    EXPECT_EQ(ids(state->staff()), (QStringList{u"s1"_s, u"m1"_s})) << c.actingRole;
    ASSERT_EQ(context.noticeTexts(), QStringList{QString::fromUtf8(c.message)}) << c.actingRole;
    EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  }
  // Checked once after both cases: a refusal must come before any write, so neither a removal nor
  // a line was recorded.
  EXPECT_TRUE(database.calls.isEmpty());
}

}  // namespace
}  // namespace venquil
