// A report's PDF read back with pdftotext: the heading, the figures as the
// engine made them, column headings on every page and numbered pages.
#include <gtest/gtest.h>

#include "pdf/fonts.h"
#include "pdf/report_layout.h"
#include "pdf_tools.h"
#include "reports/books.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;

// Builds a ledger long enough to run over several pages. Each sale debits cash and credits sales
// by 1,050 cents, and a final one-sided entry of 100 cents makes the report carry a warning.
reports::Books longBooks(int entries) {
  reports::Books books;
  books.currencySymbol = u"$"_s;
  books.accounts = {Account({.id = u"cash"_s, .code = u"1000"_s, .name = u"Cash"_s, .type = AccountType::asset}),
                    Account({.id = u"sales"_s, .code = u"4000"_s, .name = u"Sales"_s, .type = AccountType::revenue})};
  for (int i = 0; i < entries; ++i) {
    // The remainder keeps days within 1 to 28, so the count can grow without leaving January.
    // Entry 28 is back on 1 January, so the list is not in date order.
    books.entries.append(JournalEntry({.id = QString::number(i),
                                       .date = DateTime::local(2026, 1, 1 + i % 28),
                                       .description = u"Sale %1"_s.arg(i + 1),
                                       .lines = {JournalLine({.accountId = u"cash"_s, .debitCents = 1'050}),
                                                 JournalLine({.accountId = u"sales"_s, .creditCents = 1'050})}}));
  }
  // A line on an account that is gone, and an entry that does not balance.
  books.entries.append(JournalEntry({.id = u"bad"_s,
                                     .date = DateTime::local(2026, 1, 30),
                                     .description = u"Till count"_s,
                                     .lines = {JournalLine({.accountId = u"cash"_s, .debitCents = 100})}}));
  return books;
}

TEST(ReportPdf, LedgerReadsBackWithHeadingPagesAndRepeatedColumnHeadings) {
  const reports::Report report =
      reports::accountLedger(longBooks(120), u"cash"_s, {QDate(2026, 1, 1), QDate(2026, 1, 31)});
  // The same font set goes to the layout and to the writer, so the text is drawn with the fonts it
  // was measured with.
  const pdf::FontSet fonts = pdf::BundledFonts::shared().fonts();
  const pdf::Document document = pdf::layoutReport(report, {.companyName = u"Harbour Supplies"_s}, fonts);
  // With fewer pages the loop below would hardly test the repeated headings. It stops here because
  // later checks depend on it.
  ASSERT_GE(document.pages.size(), 3U);
  const test::PdfFile file(pdf::writePdf(document, fonts, report.title));
  const QString first = file.text(1);
  EXPECT_TRUE(first.contains(u"Harbour Supplies"_s)) << first.toStdString();
  EXPECT_TRUE(first.contains(u"Account Ledger: 1000 Cash"_s));
  EXPECT_TRUE(first.contains(u"1 Jan 2026 - 31 Jan 2026"_s));
  EXPECT_TRUE(first.contains(u"Opening balance"_s));
  EXPECT_TRUE(first.contains(u"$10.50"_s));
  const int pages = static_cast<int>(document.pages.size());
  for (int page = 1; page <= pages; ++page) {
    const QString text = file.text(page);
    EXPECT_TRUE(text.contains(u"Page %1 of %2"_s.arg(page).arg(pages))) << page;
    // The gaps are matched as any run of whitespace because pdftotext -layout pads columns with
    // spaces to imitate their position on paper.
    static const QRegularExpression headings(uR"(Date\s+Entry\s+Debit\s+Credit\s+Balance)"_s);
    EXPECT_TRUE(text.contains(headings)) << page;
    // The first page carries the full heading, so the short running title is expected from page 2
    // on.
    if (page > 1) {
      EXPECT_TRUE(text.contains(u"Harbour Supplies - Account Ledger"_s)) << page;
    }
  }
  // The closing balance: 120 sales of $10.50 and the stray $1.00.
  const QString last = file.text(pages);
  // The closing row and the warning about the unbalanced entry come after the movements, so they
  // are looked for on the last page.
  EXPECT_TRUE(last.contains(u"Closing balance"_s));
  EXPECT_TRUE(last.contains(u"$1261.00"_s)) << last.toStdString();
  EXPECT_TRUE(last.contains(u"Entry \"Till count\" of 30 Jan 2026 does not balance"_s)) << last.toStdString();
}

}  // namespace
}  // namespace venquil
