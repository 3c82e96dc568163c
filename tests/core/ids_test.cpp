#include "core/ids.h"

#include "core/date_time.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>
#include <QDateTime>

namespace venquil {
namespace {

TEST(Ids, PrefixThenUnpaddedMilliseconds) {
  EXPECT_EQ(ids::make(ids::kInvoicePrefix, 1741184400123), QStringLiteral("inv1741184400123"));
  EXPECT_EQ(ids::make(ids::kCompanyPrefix, 7), QStringLiteral("c7"));
  EXPECT_EQ(ids::make(ids::kNoPrefix, 1741184400123), QStringLiteral("1741184400123"));

  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const QString id = ids::make(ids::kClientPrefix);
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(id.startsWith(u"client"));
  const qint64 ms = id.sliced(6).toLongLong();
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, after);
}

// New records made in a test have the ids and dates of the clock it set,
// and the system's time is back once the test clock goes.
TEST(Ids, ANewIdAndNowReadTheClockATestSets) {
  {
    test::TestClock clock(1741184400123);
    EXPECT_EQ(ids::make(ids::kInvoicePrefix), QStringLiteral("inv1741184400123"));
    EXPECT_EQ(DateTime::now(), DateTime::utc(2025, 3, 5, 14, 20, 0, 123000).toLocal());
    clock.advance(1);
    EXPECT_EQ(ids::make(ids::kNoPrefix), QStringLiteral("1741184400124"));
  }
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  EXPECT_GE(ids::make(ids::kNoPrefix).toLongLong(), before);
}

}  // namespace
}  // namespace venquil
