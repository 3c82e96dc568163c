/*
 * Drives a shown card list over a 100,000-row model and checks what painting costs and where
 * clicks and keys end up. The fixture attaches the model, fixes the size at 600 by 800 and runs
 * the pending events before each test, so row rectangles are ready to be used. Cost is measured by
 * the rows the model was asked about, not by time. Input goes in as simulated mouse and key
 * events, and the outcome is read from the view's signals.
 */
#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <set>

#include "ui/card_list.h"

namespace venquil::ui {
namespace {

// 100,000 invoice-like rows made on request; it remembers which rows the view
// asked about, which is what the cost of a long list comes down to.
class ManyRows : public QAbstractListModel {
 public:
  explicit ManyRows(int rows) : rows_(rows) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  QVariant data(const QModelIndex& index, int role) const override {
    asked.insert(index.row());
    switch (role) {
      case card_role::title:
        return QStringLiteral("Customer %1").arg(index.row());
      case card_role::subtitle:
        return QStringLiteral("2025-03-05 - Invoice %1").arg(index.row());
      case card_role::avatarIcon:
        return static_cast<int>(Icon::receiptLong);
      case card_role::trailingText:
        return QStringLiteral("$%1.00").arg(index.row());
      case card_role::trailingTone:
        return static_cast<int>(RowTone::success);
      case card_role::actions:
        return QVariantList{static_cast<int>(Icon::pictureAsPdf)};
      case card_role::hasMenu:
        return true;
      default:
        return {};
    }
  }
  // Mutable because the const data() fills it in. Being a set, it counts a row once however many
  // roles are asked for; clear it before a repaint to measure that repaint alone.
  mutable std::set<int> asked;

 private:
  int rows_;
};

class CardListTest : public testing::Test {
 protected:
  void SetUp() override {
    view.setModel(&model);
    view.resize(600, 800);
    view.show();
    QApplication::processEvents();
  }
  // Declared before the view, so the view is destroyed first, while its model still exists.
  ManyRows model{100'000};
  CardListView view;
};

TEST_F(CardListTest, AHundredThousandRowsAreAskedForOnlyWhatShows) {
  EXPECT_TRUE(view.uniformItemSizes());
  model.asked.clear();
  (void)view.grab();
  const int rowHeight = CardListDelegate::kCardHeight + CardListDelegate::kGap;
  // The whole rows that fit in 800 pixels, plus two for rows cut off at the edges. If a row took
  // 80 pixels this would be 12, and the checks would accept 10 to 14 rows.
  const int visible = 800 / rowHeight + 2;
  EXPECT_LE(static_cast<int>(model.asked.size()), visible + 2);
  EXPECT_GE(static_cast<int>(model.asked.size()), visible - 2);
  // Holds only while the view scrolls by pixels: the full height of all rows, less the part on
  // show.
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 100'000 * rowHeight - view.viewport()->height());

  model.asked.clear();
  view.scrollToBottom();
  (void)view.grab();
  EXPECT_TRUE(model.asked.count(99'999)) << "the last row shows at the bottom";
  EXPECT_LE(static_cast<int>(model.asked.size()), visible + 2);
  EXPECT_EQ(view.visualRect(model.index(99'999)).height(), rowHeight);
}

TEST_F(CardListTest, ClicksReachTheRowItsActionOrItsMenu) {
  QSignalSpy activated(&view, &CardListView::rowActivated);
  QSignalSpy action(&view, &CardListView::actionClicked);
  QSignalSpy menu(&view, &CardListView::menuRequested);
  view.scrollTo(model.index(5000), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  // Row 5000 was brought to the top edge, so its neighbour 5001 lies just below it, inside the
  // viewport.
  const QModelIndex row = model.index(5001);
  const QRect rect = view.visualRect(row);
  ASSERT_TRUE(view.viewport()->rect().intersects(rect));
  const QRect menuRect = view.cardDelegate()->menuRect(rect);

  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 120, rect.center().y()));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, menuRect.center());
  // The action button is found by its distance from the menu button, 40 pixels to the left of its
  // centre, so a change to the card's layout can move it away from this click.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, menuRect.center() - QPoint(40, 0));
  // The gap between two cards belongs to neither.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 120, rect.top() + 2));

  // Four clicks, but one signal of each kind: the menu and action clicks must not open the row as
  // well, and the click in the gap must give nothing. The counts are asserted before at(0) is
  // read.
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toModelIndex(), row);
  ASSERT_EQ(menu.count(), 1);
  EXPECT_EQ(menu.at(0).at(0).toModelIndex(), row);
  ASSERT_EQ(action.count(), 1);
  EXPECT_EQ(action.at(0).at(0).toModelIndex(), row);
  EXPECT_EQ(action.at(0).at(1).toInt(), 0);
}

TEST_F(CardListTest, KeyboardMovesTheCurrentRowAndEnterOpensIt) {
  QSignalSpy activated(&view, &CardListView::rowActivated);
  QSignalSpy menu(&view, &CardListView::menuRequested);
  view.setCurrentIndex(model.index(0));
  // Two steps down from row 0 reach row 2, which is the row Return has to report.
  QTest::keyClick(&view, Qt::Key_Down);
  QTest::keyClick(&view, Qt::Key_Down);
  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toModelIndex().row(), 2);
  QTest::keyClick(&view, Qt::Key_End);
  QTest::keyClick(&view, Qt::Key_Menu);
  ASSERT_EQ(menu.count(), 1);
  EXPECT_EQ(menu.at(0).at(0).toModelIndex().row(), 99'999);
}

}  // namespace
}  // namespace venquil::ui
