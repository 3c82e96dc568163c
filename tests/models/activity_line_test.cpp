/*
 * Checks that an activity line reads back equal to what was written, that its order time passes
 * from its own time to the server time once that is set, that an unknown action still reads, and
 * that ids made for the same millisecond differ.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "models/activity_line.h"
#include "models/activity_summary.h"

namespace venquil {
namespace {

TEST(ActivityLineTest, ReadsBackAsWrittenAndWithoutTheServerTimeBeforeTheDatabaseSetsIt) {
  const ActivityLine line({.id = QStringLiteral("act1-00000001"),
                           .companyId = QStringLiteral("c1"),
                           .when = QStringLiteral("2026-12-18T07:00:00.000Z"),
                           .staffId = QStringLiteral("s1"),
                           .staffName = QStringLiteral("Ann"),
                           .action = activity_actions::kDeleted,
                           .kind = QStringLiteral("invoices"),
                           .recordId = QStringLiteral("inv1"),
                           .summary = QStringLiteral("Invoice inv1 for Birch & Sons, $590.00, deleted")});
  // Lends its allocator to both toJson calls, so it has to outlive the values they build.
  json::Document holder;
  const std::string text = json::toCompact(line.toJson(holder.GetAllocator()));
  // An unset server time leaves the key out altogether instead of writing null.
  EXPECT_EQ(text.find("serverTime"), std::string::npos);
  EXPECT_EQ(ActivityLine::fromJson(json::parse(text)), line);
  EXPECT_EQ(line.orderTime(), line.when());

  ActivityLine::Fields set = line.fields();
  set.serverTime = QStringLiteral("2026-12-18T07:00:01.000Z");
  const std::string stored = json::toCompact(ActivityLine(set).toJson(holder.GetAllocator()));
  // With both times present the server's wins: 07:00:01 here, not the line's own 07:00:00.
  EXPECT_EQ(ActivityLine::fromJson(json::parse(stored)).orderTime(), *set.serverTime);
}

TEST(ActivityLineTest, AnActionOfALaterVersionStillReads) {
  const json::Document d = json::parse(
      R"({"id":"a","companyId":"c1","when":"2026-01-01T00:00:00.000Z","action":"archived","kind":"invoices","summary":"Invoice inv1, archived"})");
  const ActivityLine line = ActivityLine::fromJson(d);
  EXPECT_EQ(line.action(), QStringLiteral("archived"));
  EXPECT_EQ(activity::actionLabel(line.action()), QStringLiteral("archived"));
  // A missing staffId reads as empty text and is no error.
  EXPECT_EQ(line.staffId(), QString());
}

TEST(ActivityLineTest, IdsOfOneMillisecondDiffer) {
  // Both calls get millisecond 5, so only what follows "act5-" can tell the ids apart.
  EXPECT_NE(newActivityId(5), newActivityId(5));
  EXPECT_TRUE(newActivityId(5).startsWith(u"act5-"));
}

}  // namespace
}  // namespace venquil
