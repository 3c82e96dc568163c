// The activity page on its state: owners and administrators only, pages
// read on demand, the filters, and a line opening its record while the
// record is there.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "core/pin_hash.h"
#include "screens/activity/activity_screen_state.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "support/test_clock.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;

// Each test starts from a new fixture: company c1 with Ann as owner and Bo as plain staff, both
// saved through the store, and Ann signed in. The store and its fake database come with
// StoreOverFakes. The two saved profiles leave trail lines of their own, which the counts below
// include.
class ActivityStateTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {
    store.setCurrentUserEmail(u"ann@example.com"_s);
    store.setCurrentCompany(company);
    await(store.addStaff(owner));
    await(store.addStaff(member));
    store.setCurrentStaff(owner);
  }

  void addClients(int count) {
    for (int i = 0; i < count; ++i) {
      // The test clock moves on before each client, so no two clients are added at the same clock
      // reading.
      clock.advance(1000);
      await(store.addClient(
          Client({.id = u"client%1"_s.arg(i), .companyId = u"c1"_s, .businessName = u"Client %1"_s.arg(i)})));
    }
  }
  std::unique_ptr<ActivityState> page() { return std::make_unique<ActivityState>(context, store); }

  static Staff profile(const QString& id, const QString& name, const QString& role) {
    return Staff({.id = id, .companyId = u"c1"_s, .name = name, .role = role, .pin = hashPin(u"2468"_s, 1000)});
  }

  test::TestClock clock{1'700'000'000'000};
  Company company{{.id = u"c1"_s, .name = u"Acme"_s}};
  Staff owner = profile(u"s1"_s, u"Ann"_s, u"owner"_s);
  Staff member = profile(u"m1"_s, u"Bo"_s, u"Staff"_s);
  test::RecordingContext context;
};

TEST_F(ActivityStateTest, OnlyOwnersAndAdministratorsReadTheTrail) {
  addClients(2);
  store.setCurrentStaff(member);
  auto state = page();
  EXPECT_FALSE(state->mayLook());
  // Set-up and the added clients have already used the database; clearing here leaves only what
  // the reload itself asks for.
  database.calls.clear();
  await(state->_reload());
  EXPECT_TRUE(state->lines().isEmpty());
  EXPECT_TRUE(database.calls.filter(u"query activity"_s).isEmpty()) << "nothing is read for a member";

  store.setCurrentStaff(owner);
  auto owners = page();
  await(owners->_reload());
  EXPECT_EQ(owners->lines().size(), 4);  // two profiles, two clients
}

TEST_F(ActivityStateTest, PagesFollowOneAnotherUntilTheEnd) {
  // With the two profiles of SetUp this makes kPageSize + 5 lines: one full page, then a second
  // page of five.
  addClients(ActivityState::kPageSize + 3);
  auto state = page();
  QSignalSpy added(state.get(), &ActivityState::linesAdded);
  await(state->_reload());
  EXPECT_EQ(state->lines().size(), ActivityState::kPageSize);
  EXPECT_TRUE(state->hasMore());
  await(state->_loadMore());
  EXPECT_EQ(state->lines().size(), ActivityState::kPageSize + 5);
  EXPECT_FALSE(state->hasMore());
  // Both reads have run, yet the signal came once: the reload does not send it, the further page
  // does, with the index of its first new line and the number of new lines.
  ASSERT_EQ(added.count(), 1);
  EXPECT_EQ(added.first().at(0).toInt(), ActivityState::kPageSize);
  EXPECT_EQ(added.first().at(1).toInt(), 5);
  QStringList ids;
  for (const ActivityLine& line : state->lines())
    ids.append(line.id());
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), ActivityState::kPageSize + 5) << "no line twice across pages";
}

TEST_F(ActivityStateTest, TheFiltersNarrowTheTrail) {
  addClients(2);
  auto state = page();
  // setMember takes an index into this list: 0 lifts the filter, 1 is Ann, 2 is Bo.
  EXPECT_EQ(state->memberChoices(), (QStringList{u"Everyone"_s, u"Ann"_s, u"Bo"_s}));
  // The index is looked up by label, so the test holds even if the order of the kinds changes.
  state->setKind(static_cast<int>(ActivityState::kindChoices().indexOf(u"Clients"_s)));
  await(state->_reload());
  EXPECT_EQ(state->lines().size(), 2);
  state->setMember(2);  // Bo made nothing
  await(state->_reload());
  EXPECT_TRUE(state->lines().isEmpty());

  const QDate today(2026, 12, 18);
  // Index 0 brings back everyone, hence no staffId below, while the kind chosen earlier stays in
  // force.
  state->setMember(0);
  state->setPeriod(static_cast<int>(ActivityState::Period::lastSevenDays));
  // The day is passed in, so the expected period does not depend on the clock.
  const FirestoreService::ActivityFilter f = state->filter(today);
  EXPECT_EQ(f.kind, u"clients"_s);
  EXPECT_EQ(f.staffId, std::nullopt);
  // The local midnight six days back, in UTC (New York is five hours behind).
  EXPECT_EQ(f.from, u"2026-12-12T05:00:00.000Z"_s);
  EXPECT_EQ(f.until, std::nullopt);
}

TEST_F(ActivityStateTest, ALineOpensItsRecordOnlyWhileItIsThere) {
  addClients(2);
  store.setCurrentStaff(owner);
  auto state = page();
  await(state->_reload());
  // Gives the first line about the record, or a default line when there is none.
  const auto lineAbout = [&](const QString& recordId) {
    for (const ActivityLine& line : state->lines()) {
      if (line.recordId() == recordId) return line;
    }
    return ActivityLine();
  };
  const ActivityLine kept = lineAbout(u"client0"_s);
  const ActivityLine gone = lineAbout(u"client1"_s);
  // Both lines were taken before the deletion, and the page is not reloaded, so the line about
  // client1 outlives its record.
  ASSERT_EQ(await(store.deleteClient(u"client1"_s)), std::nullopt);

  await(state->_open(kept));
  ASSERT_EQ(context.navigations.size(), 1u);
  const auto* editor = std::get_if<routes::ClientEditor>(&context.navigations.back().route);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->client->id(), u"client0"_s);

  EXPECT_FALSE(state->canOpen(gone));
  // Opening is tried although canOpen refuses: the count stays at the one earlier navigation, and
  // a notice is given instead.
  await(state->_open(gone));
  EXPECT_EQ(context.navigations.size(), 1u);
  ASSERT_FALSE(context.notices.empty());
  EXPECT_EQ(context.notices.back().message, u"That record is no longer there."_s);
}

}  // namespace
}  // namespace venquil
