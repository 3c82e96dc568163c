#include "core/ids.h"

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

}  // namespace
}  // namespace venquil
