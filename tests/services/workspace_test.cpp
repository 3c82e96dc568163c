// The workspace's notices: what a turn of changes folds into, and when it
// is told.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cctype>
#include <functional>
#include <vector>

#include "services/workspace.h"
#include "support/async.h"

namespace venquil {
namespace {

// Every client belongs to c1, which is why each notice is expected to name that company alone.
Client client(const char* id, const char* name = "Birch") {
  return Client(
      {.id = QString::fromLatin1(id), .companyId = QStringLiteral("c1"), .businessName = QString::fromLatin1(name)});
}

using Ids = std::vector<const char*>;

// Keeps the order of the ids, since the notices are compared in order.
QStringList listOf(const Ids& ids) {
  QStringList out;
  for (const char* id : ids)
    out << QString::fromLatin1(id);
  return out;
}

// One turn of changes and the ids its notice should list. Three empty lists mean that no notice is
// expected at all.
struct FoldCase {
  const char* what;
  std::function<void(Workspace&)> changes;  // on a workspace holding k1 and k2 of c1
  Ids added, replaced, removed;
};

class WorkspaceTest : public ::testing::TestWithParam<FoldCase> {
 protected:
  void SetUp() override {
    test::ensureApplication();
    workspace.assign(QList<Client>{client("k1"), client("k2")});
    // The starting list causes a notice of its own. It is delivered here, before a test begins to
    // listen, so it is neither counted nor folded into the case's changes.
    test::deliverQueued();
  }
  Workspace workspace;
};

TEST_P(WorkspaceTest, ChangesOfOneTurnFoldIntoOneNotice) {
  const FoldCase& c = GetParam();
  QSignalSpy heard(&workspace, &Workspace::changed);
  c.changes(workspace);
  // Nothing is told inside the calls that made the changes.
  EXPECT_EQ(heard.count(), 0);
  test::deliverQueued();
  // A case without expected ids ends here, because there is no notice to look into.
  if (c.added.empty() && c.replaced.empty() && c.removed.empty()) {
    EXPECT_EQ(heard.count(), 0) << "changes that undo each other are not told";
    return;
  }
  // The test must stop when nothing was heard, since the next line reads the first notice.
  ASSERT_EQ(heard.count(), 1);
  const auto notice = heard.at(0).at(0).value<WorkspaceNotice>();
  // The cases touch only clients, so one entry covers them all.
  ASSERT_EQ(notice.changes.size(), 1);
  const WorkspaceChange& change = notice.changes.first();
  EXPECT_TRUE(change.is<Client>());
  EXPECT_FALSE(change.reset);
  EXPECT_EQ(change.added, listOf(c.added));
  EXPECT_EQ(change.replaced, listOf(c.replaced));
  EXPECT_EQ(change.removed, listOf(c.removed));
  EXPECT_EQ(change.companyIds, QSet<QString>{QStringLiteral("c1")});
}

INSTANTIATE_TEST_SUITE_P(
    Folds, WorkspaceTest,
    ::testing::Values(
        FoldCase{"append", [](Workspace& w) { w.append(client("k3")); }, {"k3"}, {}, {}},
        FoldCase{"put of a held id replaces", [](Workspace& w) { w.put(client("k1", "Oak")); }, {}, {"k1"}, {}},
        FoldCase{"put of a new id appends", [](Workspace& w) { w.put(client("k9")); }, {"k9"}, {}, {}},
        FoldCase{"remove", [](Workspace& w) { w.remove<Client>(QStringLiteral("k2")); }, {}, {}, {"k2"}},
        FoldCase{"added then changed is still new",
                 [](Workspace& w) {
                   // Listeners have not heard of k3 yet, so the later change is part of the
                   // addition and k3 is not listed as replaced.
                   w.append(client("k3"));
                   w.put(client("k3", "Oak"));
                 },
                 {"k3"},
                 {},
                 {}},
        FoldCase{"added then removed is nothing",
                 [](Workspace& w) {
                   // Listeners never knew k3, so there is nothing to tell them.
                   w.append(client("k3"));
                   w.remove<Client>(QStringLiteral("k3"));
                 },
                 {},
                 {},
                 {}},
        FoldCase{"removed then added back is a replacement",
                 [](Workspace& w) {
                   // Listeners still hold k1 from before the turn, so for them the two calls
                   // amount to a new version of it.
                   w.remove<Client>(QStringLiteral("k1"));
                   w.append(client("k1", "Oak"));
                 },
                 {},
                 {"k1"},
                 {}},
        FoldCase{"changed then removed is a removal",
                 [](Workspace& w) {
                   // The replacement is dropped, because k2 is gone by the time anyone is told.
                   w.put(client("k2", "Oak"));
                   w.remove<Client>(QStringLiteral("k2"));
                 },
                 {},
                 {},
                 {"k2"}},
        FoldCase{"several in the order they came",
                 [](Workspace& w) {
                   // k4 goes in before k3 to show that ids keep the order of the calls and are not
                   // sorted.
                   w.append(client("k4"));
                   w.append(client("k3"));
                   w.remove<Client>(QStringLiteral("k1"));
                 },
                 {"k4", "k3"},
                 {},
                 {"k1"}}),
    [](const auto& info) {
      // GoogleTest does not allow spaces in these names, so "put of a new id appends" becomes
      // "put_of_a_new_id_appends". Two cases must not end up with the same name.
      std::string name = info.param.what;
      for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Mixes several kinds of change in one turn and expects a single notice that keeps them apart.
TEST(WorkspaceNotices, AWholeListAndTheCurrentCompanyAreToldAsSuch) {
  test::ensureApplication();
  Workspace workspace;
  QSignalSpy heard(&workspace, &Workspace::changed);
  workspace.append(client("k1"));
  // Replacing the whole list makes the append before it pointless to report, so the notice has the
  // reset mark and no added ids.
  workspace.assign(QList<Client>{client("k2")});
  workspace.append(Invoice({.id = QStringLiteral("inv1"), .companyId = QStringLiteral("c1")}));
  workspace.setCurrentCompany(Company({.id = QStringLiteral("c1")}));
  test::deliverQueued();
  ASSERT_EQ(heard.count(), 1);
  const auto notice = heard.at(0).at(0).value<WorkspaceNotice>();
  EXPECT_TRUE(notice.companyChanged);
  EXPECT_FALSE(notice.staffChanged);
  ASSERT_NE(notice.of<Client>(), nullptr);
  EXPECT_TRUE(notice.of<Client>()->reset);
  EXPECT_TRUE(notice.of<Client>()->added.isEmpty());
  ASSERT_NE(notice.of<Invoice>(), nullptr);
  EXPECT_EQ(notice.of<Invoice>()->added, QStringList{QStringLiteral("inv1")});
  // A kind of record that was not touched has no entry, and of() gives null for it.
  EXPECT_EQ(notice.of<Staff>(), nullptr);

  // The same company again is no change.
  workspace.setCurrentCompany(Company({.id = QStringLiteral("c1")}));
  test::deliverQueued();
  // The count stays at one from the first turn.
  EXPECT_EQ(heard.count(), 1);
}

}  // namespace
}  // namespace venquil
