// The flow's page breaking on small pages, where the arithmetic shows.
#include "pdf/layout.h"

#include "pdf/fonts.h"

#include <gtest/gtest.h>

namespace venquil::pdf {
namespace {

int textRuns(const Page& page, const QString& text) {
  int n = 0;
  for (const Op& op : page.ops)
    if (const auto* run = std::get_if<TextRun>(&op); run && run->text == text) ++n;
  return n;
}

TEST(LayoutTest, BlocksMoveToANewPageOnlyWhenTheyDoNotFit) {
  Flow flow(PageSetup{{200, 200}, 10});  // 180 points of content
  const auto block = [](qreal h) { return Block{.width = 10, .height = h}; };
  flow.place(block(100));
  flow.gap(20);
  flow.place(block(60));  // 100 + 20 + 60 = 180 fits exactly
  flow.gap(20);           // no gap carried to the next page
  flow.place(block(1));
  EXPECT_TRUE(!flow.atPageTop());
  EXPECT_DOUBLE_EQ(flow.remaining(), 179);
  flow.place(block(180 + 1e-9));  // a page's height, to a rounding error
  EXPECT_EQ(flow.finish().pages.size(), 3u);
}

TEST(LayoutTest, BlockTallerThanAPageIsRefusedRatherThanCut) {
  Flow flow(PageSetup{{200, 200}, 10});
  flow.place(Block{.width = 10, .height = 50});
  try {
    flow.place(Block{.width = 10, .height = 181}, "The letterhead");
    FAIL() << "a block taller than a page was placed";
  } catch (const PdfError& e) {
    EXPECT_STREQ(e.what(), "The letterhead does not fit on a page.");
  }
  EXPECT_EQ(flow.finish().pages.size(), 1u);  // nothing of it was placed
}

TEST(LayoutTest, WrapKeepsLineBreaksAndCutsWordsLongerThanTheWidth) {
  TextMeasure measure(BundledFonts::shared().fonts());
  const TextStyle style;
  EXPECT_EQ(measure.wrap(style, QString(), 100), QStringList{QString()});
  EXPECT_EQ(measure.wrap(style, QStringLiteral("a\n\nb"), 100),
            (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
  const QStringList words = measure.wrap(style, QStringLiteral("alpha beta gamma delta"), 60);
  EXPECT_GT(words.size(), 1);
  EXPECT_EQ(words.join(u' '), QStringLiteral("alpha beta gamma delta"));
  const QString longWord(80, u'x');
  const QStringList cut = measure.wrap(style, longWord, 50);
  EXPECT_GT(cut.size(), 1);
  EXPECT_EQ(cut.join(QString()), longWord);
  for (const QString& line : cut)
    EXPECT_LE(measure.width(style, line), 50);
}

TEST(LayoutTest, TableHeaderTravelsWithTheFirstRowAndRepeatsOnEveryPage) {
  TextMeasure measure(BundledFonts::shared().fonts());
  const qreal row = measure.lineHeight(TableStyle().body) + 10;
  // Room for the header and three rows per page.
  Flow flow(PageSetup{{300, 4 * row + 20 + 0.5}, 10});
  flow.place(Block{.width = 10, .height = 3.5 * row});  // leaves half a row
  Table table(flow, measure, {{QStringLiteral("H"), 1, Qt::AlignLeft}});
  for (int i = 0; i < 7; ++i)
    table.addRow({QStringLiteral("r%1").arg(i)});
  const Document doc = flow.finish();
  ASSERT_EQ(doc.pages.size(), 4u);
  EXPECT_EQ(textRuns(doc.pages[0], QStringLiteral("H")), 0);  // not left alone under the block
  for (size_t p = 1; p < doc.pages.size(); ++p)
    EXPECT_EQ(textRuns(doc.pages[p], QStringLiteral("H")), 1) << p;
  EXPECT_EQ(textRuns(doc.pages[3], QStringLiteral("r6")), 1);
}

}  // namespace
}  // namespace venquil::pdf
