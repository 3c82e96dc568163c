// The record list model under Qt's own model checker, through every change
// a screen makes to its list.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "screens/kit/record_list_model.h"
#include "support/async.h"
#include "support/warnings_caught.h"

namespace venquil {
namespace {

struct Row {
  QString name;
  int amount = 0;
};

// The first role above Qt::UserRole, clear of Qt's own roles, so the amount can be read back
// through the model next to the name.
constexpr int kAmountRole = Qt::UserRole + 1;

// The model calls this for the data of a row. A role it does not know gives an invalid QVariant,
// which the test checks with Qt::DecorationRole.
QVariant describe(const Row& row, int role) {
  switch (role) {
    case Qt::DisplayRole:
      return row.name;
    case kAmountRole:
      return row.amount;
    default:
      return {};
  }
}

// Reads through index() and data() as a view would, so it checks the order the model presents.
QStringList names(const QAbstractItemModel& model) {
  QStringList out;
  for (int row = 0; row < model.rowCount(); ++row)
    out << model.index(row, 0).data().toString();
  return out;
}

// The tester reports a broken model as a Qt warning, and TearDown turns any caught warning into a
// failure. The member order matters: the catcher exists before the tester starts, and the tester
// is destroyed before the model it watches.
class RecordListModelTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureApplication(); }
  void TearDown() override { EXPECT_TRUE(test::WarningsCaught::warnings().isEmpty()) << test::WarningsCaught::text(); }

  test::WarningsCaught warnings;
  RecordListModel<Row> model{describe};
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(RecordListModelTest, EveryChangeKeepsTheModelConsistentAndTheRowsInOrder) {
  model.setRecords({{QStringLiteral("Acme"), 1}, {QStringLiteral("Birch"), 2}});
  EXPECT_EQ(names(model), (QStringList{QStringLiteral("Acme"), QStringLiteral("Birch")}));

  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.append({QStringLiteral("Cedar"), 3});
  ASSERT_EQ(inserted.count(), 1);
  // Argument 1 of rowsInserted is the first new row: 2, right after Acme at 0 and Birch at 1.
  EXPECT_EQ(inserted[0][1].toInt(), 2);

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.replace(1, {QStringLiteral("Beech"), 20});
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(model.index(1, 0).data(kAmountRole).toInt(), 20);

  model.remove(0);
  EXPECT_EQ(names(model), (QStringList{QStringLiteral("Beech"), QStringLiteral("Cedar")}));
  EXPECT_EQ(model.at(0).amount, 20);

  // Rows that are not there change nothing.
  model.replace(5, {QStringLiteral("Nobody"), 0});
  // Two rows are left, so -1 and 2 are the nearest positions outside the valid range 0 to 1.
  model.remove(-1);
  model.remove(2);
  EXPECT_EQ(model.size(), 2);
  EXPECT_FALSE(model.index(7, 0).data().isValid());
  EXPECT_FALSE(model.index(0, 0).data(Qt::DecorationRole).isValid());

  model.setRecords({});
  EXPECT_EQ(model.rowCount(), 0);
  // Appending to an emptied list is a case of its own, as the new row has to be announced at
  // position 0.
  model.append({QStringLiteral("Alone"), 1});
  EXPECT_EQ(names(model), QStringList{QStringLiteral("Alone")});
}

}  // namespace
}  // namespace venquil
