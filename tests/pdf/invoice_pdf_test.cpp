// The service end to end: the documents it hands over, read back with
// poppler and qpdf.
#include "core/log.h"
#include "services/invoice_pdf_service.h"

#include "pdf/fonts.h"
#include "pdf/invoice_layout.h"
#include "pdf_tools.h"
#include "support/async.h"
#include "support/event_loop_checker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace venquil {
namespace {

using test::PdfFile;
using testing::HasSubstr;
using testing::Not;

// Stands in for the printer: it keeps the jobs it is given so a test can open their PDF bytes, or
// throws when fail is set.
class CapturingHandOver : public PrintHandOver {
 public:
  // As this is a coroutine, the exception travels in the task and reaches whoever awaits it. The
  // co_return is what makes the body a coroutine, as nothing here needs to wait.
  QCoro::Task<void> layoutAndPrint(PrintJob job) override {
    if (fail) throw pdf::PdfError("printer on fire");
    jobs.push_back(std::move(job));
    co_return;
  }
  std::vector<PrintJob> jobs;
  bool fail = false;
};

// Throws on the first request for fonts, to show how the service ends when it cannot get any.
class BrokenFonts : public pdf::FontProvider {
 public:
  pdf::FontSet fonts() override { throw pdf::PdfError("no fonts here"); }
};

// The invoice most tests start from. Its one line gives 2 x 10 = 20.00, 5% tax gives 1.00, and the
// total is 21.00; the patterns below rely on these sums, so changing a number here means changing
// them too.
Invoice::Fields oneLine() {
  Invoice::Fields f;
  f.id = QStringLiteral("inv1741171391123");
  f.companyId = QStringLiteral("c1");
  f.customerName = QStringLiteral("Acme Ltd");
  f.amount = 999;  // never printed: the document sums its lines
  f.date = QStringLiteral("2025-03-05T00:00:00.000");
  f.items = {InvoiceItem({.name = QStringLiteral("Widget"),
                          .description = QStringLiteral("Blue, large"),
                          .qty = 2,
                          .rate = 10,
                          .taxRate = 5})};
  return f;
}

// Carries the same company id as oneLine() and acme(). The line break in the address makes it
// print as two lines.
Company currentCompany() {
  Company::Fields c;
  c.id = QStringLiteral("c1");
  c.name = QStringLiteral("Northwind Trading");
  c.address = QStringLiteral("1 Harbour Road\nPortsmouth");
  c.currencySymbol = QStringLiteral("$");
  return Company(c);
}

// Its business name equals the customer name in oneLine(), which carries no client id; the phone,
// email and tax id expected on the page come from here.
Client acme() {
  Client::Fields f;
  f.companyId = QStringLiteral("c1");
  f.businessName = QStringLiteral("Acme Ltd");
  f.phone = QStringLiteral("555-0100");
  f.email = QStringLiteral("billing@acme.test");
  f.gstTaxId = QStringLiteral("GST-77");
  return Client(f);
}

// GoogleTest builds a new fixture for each test, so the captured jobs and log lines start out
// empty every time.
class InvoicePdfTest : public testing::Test {
 protected:
  // Runs the service and gives the one job it handed over.
  PrintJob generate(const Invoice::Fields& invoice, const QString& copy = QStringLiteral("Original Copy"),
                    std::optional<Company> company = currentCompany(), QList<Client> clients = {acme()}) {
    InvoicePdfService::Parts parts;
    parts.company = std::move(company);
    parts.clients = std::move(clients);
    // The service gets a plain pointer; the fixture's member outlives the call because the task is
    // awaited on the next line.
    parts.printer = &handOver;
    test::await(InvoicePdfService::generateAndPrintPdf(Invoice(invoice), copy, std::move(parts)));
    // The service reports failures by logging, not by throwing, so an empty log is the sign that
    // this run succeeded.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    // ASSERT macros return without a value and cannot be used in a function that returns a job. A
    // wrong count is therefore recorded as a failure and an empty job goes back.
    if (handOver.jobs.size() != 1) {
      ADD_FAILURE() << "expected one job, got " << handOver.jobs.size();
      return {};
    }
    PrintJob job = std::move(handOver.jobs.front());
    // Emptying the list lets a test call generate again, as the loop over copies does, and still
    // find exactly one job.
    handOver.jobs.clear();
    return job;
  }

  CapturingHandOver handOver;
  LogCapture log;
};

TEST_F(InvoicePdfTest, OneLineInvoiceReadsBackAsLaidOut) {
  const PrintJob job = generate(oneLine());
  EXPECT_EQ(job.name, u"Invoice_inv1741171391123.pdf");
  const PdfFile pdf(job.pdf);
  EXPECT_EQ(pdf.pages(), 1);
  const QString text = pdf.text();
  // Patterns join neighbouring cells with \s+ because the width of the gaps depends on how the
  // text is extracted. On a mismatch the whole text is printed to show what was there instead.
  const auto has = [&text](const char* pattern) {
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(pattern)).match(text).hasMatch()) << pattern << "\n"
                                                                                       << text.toStdString();
  };
  has(R"(INVOICE)");
  has(R"(ORIGINAL COPY)");
  has(R"(From:)");
  has(R"(Northwind Trading)");
  has(R"(1 Harbour Road)");
  has(R"(Invoice#\s+inv1741171391123)");
  has(R"(Invoice Date\s+05 Mar 2025)");
  has(R"(Terms\s+Due on Receipt)");
  has(R"(Due Date\s+05 Mar 2025)");
  has(R"(#\s+Item & Description\s+Qty\s+Rate\s+Amount)");
  // The one-line cells sit centred beside the item's name and description.
  has(R"(Widget\s*\n\s*1\s+2\.00\s+\$10\.00\s+\$20\.00\s*\n\s*Blue, large)");
  has(R"(Sub Total\s+\$20\.00)");
  has(R"(Tax\s+\$1\.00)");
  has(R"(Total\s+\$21\.00)");
  has(R"(Balance Due\s+\$21\.00)");
  has(R"(Terms & Conditions)");
  has(R"(Full payment is due upon receipt of this invoice\.)");
  has(R"(interest as per the applicable laws\.)");
  has(R"(Phone: 555-0100)");
  has(R"(Email: billing@acme\.test)");
  has(R"(GST/Tax ID: GST-77)");
  has(R"(Venquil - venquil\.app|Venquil - )");
  // Proves that the stored amount of 999 is ignored in favour of the 21.00 summed from the lines.
  EXPECT_THAT(text.toStdString(), Not(HasSubstr("999")));
  // Terms, totals and credit come after the table.
  EXPECT_LT(text.indexOf(u"Blue, large"), text.indexOf(u"Terms & Conditions"));
  EXPECT_LT(text.indexOf(u"Balance Due"), text.indexOf(pdf::creditLine()));
}

// Without a number the invoice's id fills the Invoice# row, as the test above shows; once a number
// is set, the id must vanish from the page text altogether.
TEST_F(InvoicePdfTest, ANumberedInvoiceShowsItsNumberAsInvoiceNumber) {
  Invoice::Fields numbered = oneLine();
  numbered.number = QStringLiteral("INV-0042");
  const QString text = PdfFile(generate(numbered).pdf).text();
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Invoice#\s+INV-0042)")).match(text).hasMatch())
      << text.toStdString();
  EXPECT_FALSE(text.contains(u"inv1741171391123")) << text.toStdString();
}

TEST_F(InvoicePdfTest, BalanceDueIsTheTotalLessTheInvoicesPayments) {
  const auto payment = [](const char* id, const char* invoiceId, double amount) {
    return Payment({.id = QString::fromLatin1(id), .invoiceId = QString::fromLatin1(invoiceId), .amount = amount});
  };
  // The payments of one run, the balance pattern they must lead to, and whether the paid note
  // appears.
  struct Case {
    const char* what;
    QList<Payment> payments;
    const char* balance;
    bool paidInFull;
  };
  // Part payment: 5.5 + 0.5 = 6, and 21 - 6 leaves 15.00. Full payment: 20.99 + 0.01 = 21 leaves
  // 0.00. The 21 paid on another invoice must not count, though it would settle this one exactly.
  const Case cases[] = {
      {"none", {}, R"(Balance Due\s+\$21\.00)", false},
      {"another invoice's only", {payment("p1", "inv-other", 21)}, R"(Balance Due\s+\$21\.00)", false},
      {"part",
       {payment("p1", "inv1741171391123", 5.5), payment("p2", "inv1741171391123", 0.5)},
       R"(Balance Due\s+\$15\.00)",
       false},
      {"all of it",
       {payment("p1", "inv1741171391123", 20.99), payment("p2", "inv1741171391123", 0.01)},
       R"(Balance Due\s+\$0\.00)",
       true},
  };
  for (const Case& c : cases) {
    // The parts are filled by hand here because generate has no parameter for payments.
    InvoicePdfService::Parts parts;
    parts.company = currentCompany();
    parts.clients = {acme()};
    parts.payments = c.payments;
    parts.printer = &handOver;
    test::await(InvoicePdfService::generateAndPrintPdf(Invoice(oneLine()), QStringLiteral("Original Copy"), parts));
    // Stops the test before front() would be called on an empty list.
    ASSERT_EQ(handOver.jobs.size(), 1u) << c.what;
    const QString text = PdfFile(handOver.jobs.front().pdf).text();
    handOver.jobs.clear();
    // Payments lower only the balance; the total stays at 21.00. The Sub Total row cannot satisfy
    // this pattern, as it shows 20.00.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Total\s+\$21\.00)")).match(text).hasMatch()) << c.what;
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.balance)).match(text).hasMatch()) << c.what << "\n"
                                                                                           << text.toStdString();
    EXPECT_EQ(text.contains(u"Paid in full"), c.paidInFull) << c.what;
  }
}

TEST_F(InvoicePdfTest, DocumentIsA4WithTheThreeFacesEmbeddedAndPassesQpdf) {
  const PrintJob job = generate(oneLine());
  const PdfFile pdf(job.pdf);
  EXPECT_THAT(pdf.info().toStdString(), HasSubstr("pts (A4)"));
  EXPECT_THAT(pdf.info().toStdString(), HasSubstr("Invoice_inv1741171391123.pdf"));  // the title
  const QString fonts = pdf.fonts();
  for (const char* face : {"NotoSans-Regular", "NotoSans-Bold", "NotoSans-Italic"}) {
    // In the font listing the first yes means embedded, the next column may hold either value, and
    // the last yes means a map back to Unicode is present. The \s after the name keeps
    // NotoSans-Bold from matching a longer name such as NotoSans-BoldItalic.
    const QRegularExpression line(QString::fromUtf8(face) + QStringLiteral(R"(\s.*\byes\s+\w+\s+yes\b)"));
    EXPECT_TRUE(line.match(fonts).hasMatch()) << face << "\n" << fonts.toStdString();
  }
  // Starts at a value that is not success, so a check that never sets the code cannot pass.
  int code = -1;
  const QString check = pdf.check(&code);
  EXPECT_EQ(code, 0) << check.toStdString();
  EXPECT_THAT(check.toStdString(), HasSubstr("No syntax or stream encoding errors"));
}

TEST_F(InvoicePdfTest, CopiesGetTheirLabelAndBothStartsEachOnANewPage) {
  // "Both" is the one choice that yields two pages; a text the service does not know, such as
  // "Draft", is still printed in capitals as the label.
  const struct {
    const char* copy;
    std::vector<const char*> pageLabels;
  } cases[] = {
      {"Original Copy", {"ORIGINAL COPY"}},
      {"Customer Copy", {"CUSTOMER COPY"}},
      {"Both", {"ORIGINAL COPY", "CUSTOMER COPY"}},
      {"Draft", {"DRAFT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copy);
    const PdfFile pdf(generate(oneLine(), QString::fromUtf8(c.copy)).pdf);
    // The loop below reads one page per label, so a wrong page count ends the test here.
    ASSERT_EQ(pdf.pages(), int(c.pageLabels.size()));
    for (size_t page = 0; page < c.pageLabels.size(); ++page) {
      // Pages are counted from 1 when reading text, while the label index starts at 0.
      const QString text = pdf.text(int(page) + 1);
      EXPECT_THAT(text.toStdString(), HasSubstr(c.pageLabels[page]));
      EXPECT_THAT(text.toStdString(), HasSubstr("Balance Due"));  // each copy is whole
    }
  }
}

TEST_F(InvoicePdfTest, LineTextsDatesAndTermsFallBacks) {
  Invoice::Fields f = oneLine();
  // A date with slashes is not reformatted but printed as it was typed, unlike the ISO due date
  // below, which becomes 04 Apr 2025.
  f.date = QStringLiteral("2025/03/05");
  f.dueDate = QStringLiteral("2025-04-04T12:00:00.000Z");
  f.terms = QString();  // an empty terms text stays empty
  f.items = {
      InvoiceItem({.name = QStringLiteral("Bolt"), .sku = QStringLiteral("A-1"), .qty = 1, .rate = 0.7, .taxRate = 5}),
      InvoiceItem({.name = QStringLiteral("Nut"), .qty = 3, .rate = 1})};
  f.companyCustomTermsSnapshot = QStringLiteral("Pay within 30 days.");
  Company::Fields company = currentCompany().fields();
  company.customTerms = QString();  // cleared: the snapshot shows
  const QString text = PdfFile(generate(f, QStringLiteral("Original Copy"), Company(company)).pdf).text();
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Invoice Date\s+2025/03/05)")).match(text).hasMatch())
      << text.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Due Date\s+04 Apr 2025)")).match(text).hasMatch());
  // The row's label must be followed directly by the line end. The "Terms & Conditions" heading
  // cannot match, because other text follows the word there.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Terms\s*\n)")).match(text).hasMatch());
  EXPECT_THAT(text.toStdString(), Not(HasSubstr("Due on Receipt")));
  EXPECT_THAT(text.toStdString(), HasSubstr("Bolt [A-1]"));
  // The second item has no SKU, so no brackets may follow its name.
  EXPECT_THAT(text.toStdString(), Not(HasSubstr("Nut [")));
  EXPECT_THAT(text.toStdString(), HasSubstr("Pay within 30 days."));
  // The line's tax divides the rate first: 0.7 x 0.05 lies below half a cent.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Tax\s+\$0\.03)")).match(text).hasMatch()) << text.toStdString();
  // The total adds the unrounded tax: 0.70 + 3.00 + 0.035 is 3.735, shown as 3.74. Adding the
  // printed 0.03 would have given 3.73.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Total\s+\$3\.74)")).match(text).hasMatch());
}

TEST_F(InvoicePdfTest, CustomerNoLongerAClientAndMissingLogoStillPrint) {
  Invoice::Fields f = oneLine();
  // The logo file does not exist; generate also checks that the log is empty, so the missing
  // picture must be skipped without a message.
  f.companyLogoPathSnapshot = QStringLiteral("/nonexistent/logo.png");
  f.billToAddress = QStringLiteral("7 Bill Street");
  f.shipToAddress = QString();  // empty: the bill-to address ships too
  // No company is passed, so the names come from the invoice itself. The contact lines must stay
  // away even though a client called Acme Ltd is in the list.
  const PdfFile pdf(generate(f, QStringLiteral("Original Copy"), std::nullopt, {acme()}).pdf);
  const QString text = pdf.text();
  EXPECT_THAT(text.toStdString(), Not(HasSubstr("Phone:")));
  EXPECT_THAT(text.toStdString(), Not(HasSubstr("Email:")));
  EXPECT_THAT(text.toStdString(), Not(HasSubstr("GST/Tax ID:")));
  // Once in the bill-to block and once in the ship-to block, which falls back to the billing
  // address; the customer's name is counted the same way below.
  EXPECT_EQ(text.count(u"7 Bill Street"), 2);
  EXPECT_EQ(text.count(u"Acme Ltd"), 2);
  EXPECT_THAT(text.toStdString(), HasSubstr("Unknown Company"));  // the snapshot's default
  EXPECT_THAT(pdf.images().toStdString(), Not(HasSubstr("image")));
}

TEST_F(InvoicePdfTest, EmbeddedLogoIsDrawn) {
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::red);
  QByteArray png;
  // The buffer writes straight into png, so the array has to be filled by save before it is
  // encoded below.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  logo.save(&buffer, "PNG");
  Company::Fields company = currentCompany().fields();
  // The prefix marks a logo held in the text itself, so no file is read.
  company.logoPath = QStringLiteral("base64:") + QString::fromLatin1(png.toBase64());
  const PdfFile pdf(generate(oneLine(), QStringLiteral("Original Copy"), Company(company)).pdf);
  // The width and height columns of the image listing: the picture is embedded with its own 40 x
  // 20 pixels, not resampled to the size it is drawn at.
  EXPECT_THAT(pdf.images().toStdString(), HasSubstr(" 40    20 "));
}

// A page can look right and still give wrong text when copied, so this checks the way back from
// glyphs to characters for accented Latin, Greek and currency signs.
TEST_F(InvoicePdfTest, TextInSeveralScriptsExtractsAsTyped) {
  Invoice::Fields f = oneLine();
  f.customerName = QStringLiteral("Café Größe");
  f.items = {
      InvoiceItem({.name = QStringLiteral("Ωmega €₹"), .description = QStringLiteral("çñü"), .qty = 1, .rate = 1})};
  Company::Fields company = currentCompany().fields();
  company.currencySymbol = QStringLiteral("₹");
  const QString text = PdfFile(generate(f, QStringLiteral("Original Copy"), Company(company)).pdf).text();
  for (const char* typed : {"Café Größe", "Ωmega €₹", "çñü", "₹1.00"})
    EXPECT_THAT(text.toStdString(), HasSubstr(typed));
}

// Emoji print in outlines from the bundled Symbola, the same on every
// machine and never from a colour font (which a PDF shows blank); one newer
// than its Unicode 9 prints as a box. Qt's writer maps only the first plane
// back to text, so the text read back shows the emoji of that plane.
TEST_F(InvoicePdfTest, EmojiPrintFromTheBundledFaceAndNewerOnesAsAVisibleBox) {
  Invoice::Fields f = oneLine();
  f.items = {InvoiceItem({.name = QStringLiteral("Cake \U0001F382 and \u2615 hot"),
                          .description = QStringLiteral("smile \U0001F600 new \U0001F972 end \u2764"),
                          .qty = 1,
                          .rate = 1})};
  const PdfFile pdf(generate(f).pdf);
  const std::string text = pdf.text().toStdString();
  // U+2615 lies in the first plane and reads back. The cake before it, U+1F382, does not, so the
  // expected text begins after it.
  EXPECT_THAT(text, HasSubstr("and \u2615 hot"));
  // U+1F972 is swapped for the box U+25A1, itself a first-plane character, which is why the
  // replacement can be seen in the extracted text.
  EXPECT_THAT(text, HasSubstr("new \u25A1 end \u2764"));
  const std::string fonts = pdf.fonts().toStdString();
  EXPECT_THAT(fonts, HasSubstr("Symbola"));
  EXPECT_THAT(fonts, Not(HasSubstr("Emoji")));
  // Tested directly because the PDF text cannot show whether U+1F600 was kept: only the newer
  // U+1F972 may turn into a box.
  EXPECT_EQ(pdf::printableText(QStringLiteral("Caf\u00E9 \U0001F600 \U0001F972")),
            QStringLiteral("Caf\u00E9 \U0001F600 \u25A1"));
}

// Thousands of lines of right-to-left text and emoji take seconds to lay
// out: a worker does it, and the window's event loop keeps turning.
TEST_F(InvoicePdfTest, ALargeLayoutLeavesTheEventLoopTurning) {
  Invoice::Fields f = oneLine();
  f.items.clear();
  // Each row mixes Hebrew, Arabic, digits and emoji, which makes the layout slow enough to show
  // whether it blocks the loop.
  for (int i = 0; i < 600; ++i) {
    f.items.append(InvoiceItem(
        {.name = QStringLiteral("\u05E9\u05DC\u05D5\u05DD %1 \u0645\u0631\u062D\u0628\u0627 \U0001F600").arg(i),
         .description = QStringLiteral("line %1 \U0001F4E6 \u05D8\u05E7\u05E1\u05D8").arg(i),
         .qty = 1,
         .rate = 1}));
  }
  InvoicePdfService::Parts parts;
  parts.company = currentCompany();
  parts.printer = &handOver;
  test::EventLoopChecker loop;
  auto printing = InvoicePdfService::generateAndPrintPdf(Invoice(f), QStringLiteral("Original Copy"), parts);
  // The checker wraps the running task and counts the turns of the event loop until it ends.
  test::await(loop.watch(std::move(printing)));
  EXPECT_GT(loop.turns(), 1) << "the layout held the event loop for " << loop.longestGapMs() << " ms";
  ASSERT_EQ(handOver.jobs.size(), 1U) << log.lines().join(u'\n').toStdString();
  EXPECT_GT(handOver.jobs.front().pageCount, 10);
  // Rows are numbered from 0, so 599 is the last one; finding it shows that the layout ran to its
  // end.
  EXPECT_THAT(PdfFile(handOver.jobs.front().pdf).text().toStdString(), HasSubstr("line 599"));
}

// An empty item list is valid input: the table keeps its header, and the sums come to 0.00 instead
// of an error.
TEST_F(InvoicePdfTest, InvoiceWithoutLinesShowsTheTableHeaderAndZeroTotals) {
  Invoice::Fields f = oneLine();
  f.items.clear();
  const QString text = PdfFile(generate(f).pdf).text();
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral(R"(#\s+Item & Description\s+Qty\s+Rate\s+Amount)")).match(text).hasMatch());
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Balance Due\s+\$0\.00)")).match(text).hasMatch());
}

TEST_F(InvoicePdfTest, LongInvoiceRepeatsTheHeaderRowAndEndsWithTheFooter) {
  Invoice::Fields f = oneLine();
  f.items.clear();
  for (int i = 1; i <= 60; ++i)
    f.items.append(InvoiceItem(
        {.name = QStringLiteral("Item %1").arg(i), .description = QStringLiteral("line"), .qty = 1, .rate = 1}));
  const PdfFile pdf(generate(f).pdf);
  const int pages = pdf.pages();
  ASSERT_GE(pages, 2);
  const QRegularExpression header(QStringLiteral(R"(#\s+Item & Description\s+Qty\s+Rate\s+Amount)"));
  // The last page is included, so at least part of the table must stand there and the totals may
  // not be pushed onto a page of their own.
  for (int page = 1; page <= pages; ++page)
    EXPECT_TRUE(header.match(pdf.text(page)).hasMatch()) << "page " << page;
  EXPECT_THAT(pdf.text(1).toStdString(), Not(HasSubstr("Balance Due")));
  const QString last = pdf.text(pages);
  EXPECT_LT(last.indexOf(u"Item 60"), last.indexOf(u"Balance Due"));
  // Sixty rows of 1 x 1 without a tax rate add up to 60.00.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Balance Due\s+\$60\.00)")).match(last).hasMatch());
  // Every row once, none lost at a page break.
  const QString all = pdf.text();
  // The \b after the number keeps "Item 1" from also counting "Item 10" to "Item 19".
  for (int i = 1; i <= 60; ++i)
    EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("Item %1\\b").arg(i))), 1) << i;
}

TEST_F(InvoicePdfTest, RowTallerThanAPageIsBrokenAcrossPagesInsteadOfFailing) {
  Invoice::Fields f = oneLine();
  QStringList lines;
  // All 150 lines go into the description of a single item, so page breaks must fall inside one
  // row.
  for (int i = 1; i <= 150; ++i)
    lines << QStringLiteral("note %1").arg(i);
  f.items = {InvoiceItem({.name = QStringLiteral("Huge"), .description = lines.join(u'\n'), .qty = 1, .rate = 5})};
  const PdfFile pdf(generate(f).pdf);
  ASSERT_GE(pdf.pages(), 3);
  const QString text = pdf.text();
  for (int i = 1; i <= 150; ++i)
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("note %1\\b").arg(i))), 1) << i;
  // The header is repeated on page 2 even though no new row has begun there.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(#\s+Item & Description)")).match(pdf.text(2)).hasMatch());
  EXPECT_LT(text.indexOf(u"note 150"), text.indexOf(u"Balance Due"));
}

TEST_F(InvoicePdfTest, TermsLongerThanAPageContinueOnTheNextPages) {
  QStringList lines;
  for (int i = 1; i <= 90; ++i)
    lines << QStringLiteral("clause %1").arg(i);
  Company::Fields company = currentCompany().fields();
  // The company's custom terms fill the Terms & Conditions text, which may flow over pages, unlike
  // the short Terms row in the info block.
  company.customTerms = lines.join(u'\n');
  const PdfFile pdf(generate(oneLine(), QStringLiteral("Original Copy"), Company(company)).pdf);
  ASSERT_GE(pdf.pages(), 2);
  const QString text = pdf.text();
  for (int i = 1; i <= 90; ++i)
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("clause %1\\b").arg(i))), 1) << i;
  // The totals do not wait for the end of the terms: they come before the last clause, while the
  // credit line follows it.
  EXPECT_LT(text.indexOf(u"Balance Due"), text.indexOf(u"clause 90"));
  EXPECT_LT(text.indexOf(u"clause 90"), text.indexOf(pdf::creditLine()));
}

TEST_F(InvoicePdfTest, PrinterWithOtherPaperGetsTheSameA4Pages) {
  Invoice::Fields f = oneLine();
  const PrintJob job = generate(f, QStringLiteral("Both"));
  EXPECT_EQ(job.pageCount, 2);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The writer lives in its own block so that it is gone, and its output complete, before the
    // bytes are read.
    QPdfWriter letter(&buffer);
    // Letter is wider and shorter than A4, so a job that laid itself out anew for the paper could
    // break lines or pages differently.
    letter.setPageSize(QPageSize(QPageSize::Letter));
    letter.setPageMargins(QMarginsF());
    letter.setResolution(600);
    job.paint(letter);
  }
  const PdfFile printed(bytes);
  EXPECT_EQ(printed.pages(), 2);
  // The same row pattern as in the saved document, now read from pages painted through another
  // writer.
  const QRegularExpression row(QStringLiteral(R"(Widget\s*\n\s*1\s+2\.00\s+\$10\.00\s+\$20\.00)"));
  EXPECT_TRUE(row.match(printed.text(1)).hasMatch()) << printed.text(1).toStdString();
  EXPECT_THAT(printed.text(2).toStdString(), HasSubstr("CUSTOMER COPY"));
}

TEST_F(InvoicePdfTest, PrintedToFileAtPrinterResolutionPlacesEveryWordAsTheSavedPdf) {
  Invoice::Fields f = oneLine();
  f.billToAddress = QStringLiteral("7 Bill Street\nSpringfield");
  const PrintJob job = generate(f, QStringLiteral("Both"));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("printed.pdf"));
  {
    // As the print dialog's "Print to File" sets up the preview's printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    // Puts the origin at the corner of the paper instead of the printable area; otherwise printer
    // margins could shift every word.
    printer.setFullPage(true);
    job.paint(printer);
  }
  // Opened only after the block above has destroyed the printer, which by then has finished the
  // file.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::vector<test::PdfWord> printed = PdfFile(file.readAll()).words();
  const std::vector<test::PdfWord> saved = PdfFile(job.pdf).words();
  // Guards the comparison below: two documents without any words would otherwise agree.
  ASSERT_GT(saved.size(), 40u);
  ASSERT_EQ(printed.size(), saved.size());
  // Words are paired by position in the list, so the reading order has to agree as well as the
  // places.
  for (size_t i = 0; i < saved.size(); ++i) {
    const test::PdfWord& s = saved[i];
    const test::PdfWord& p = printed[i];
    SCOPED_TRACE(s.text.toStdString() + " on page " + std::to_string(s.page));
    EXPECT_EQ(p.text, s.text);
    EXPECT_EQ(p.page, s.page);
    // Half a unit of slack allows for coordinates rounded at two different resolutions; a line
    // wrapped elsewhere would move words much further.
    EXPECT_NEAR(p.box.left(), s.box.left(), 0.5);
    EXPECT_NEAR(p.box.right(), s.box.right(), 0.5);
    EXPECT_NEAR(p.box.top(), s.box.top(), 0.5);
    EXPECT_NEAR(p.box.bottom(), s.box.bottom(), 0.5);
  }
}

TEST_F(InvoicePdfTest, FailuresEndWithALogLineAndNoDocument) {
  BrokenFonts broken;
  InvoicePdfService::Parts parts;
  parts.fonts = &broken;
  parts.printer = &handOver;
  // The await returns normally: the service catches the font error and turns it into the log line
  // checked below.
  test::await(InvoicePdfService::generateAndPrintPdf(Invoice(oneLine()), QStringLiteral("Both"), parts));
  EXPECT_TRUE(handOver.jobs.empty());
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Error generating PDF: no fonts here")});

  // The log is compared as a whole list, so the first failure's line has to go before the second
  // run.
  log.clear();
  handOver.fail = true;
  // Without a provider the service falls back to its own fonts; the layout then succeeds and the
  // error arises only at the hand-over.
  parts.fonts = nullptr;
  test::await(InvoicePdfService::generateAndPrintPdf(Invoice(oneLine()), QStringLiteral("Both"), parts));
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Error generating PDF: printer on fire")});
}

TEST_F(InvoicePdfTest, PartTallerThanAPageEndsWithALogLineInsteadOfBeingCut) {
  // Seventy lines are more than one page can hold. The same text goes into three blocks in turn,
  // each of which must stay in one piece, unlike item rows and the custom terms.
  QStringList lines;
  for (int i = 1; i <= 70; ++i)
    lines << QStringLiteral("address line %1").arg(i);
  const QString tall = lines.join(u'\n');
  Company::Fields tallCompany = currentCompany().fields();
  tallCompany.address = tall;
  Invoice::Fields tallBillTo = oneLine();
  tallBillTo.billToAddress = tall;
  Invoice::Fields tallTerms = oneLine();
  tallTerms.terms = tall;
  const struct {
    const char* name;
    Invoice::Fields invoice;
    Company company;
    const char* error;
  } cases[] = {
      {"company address", oneLine(), Company(tallCompany), "The invoice header does not fit on a page."},
      {"bill-to address", tallBillTo, currentCompany(), "The address block does not fit on a page."},
      {"invoice terms", tallTerms, currentCompany(), "The info block does not fit on a page."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InvoicePdfService::Parts parts;
    parts.company = c.company;
    parts.printer = &handOver;
    // Each case expects exactly one line, so the previous case's message is removed first.
    log.clear();
    test::await(InvoicePdfService::generateAndPrintPdf(Invoice(c.invoice), QStringLiteral("Both"), parts));
    EXPECT_TRUE(handOver.jobs.empty());
    // The message names the block that did not fit, and it appears once even though "Both" asks
    // for two copies.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Error generating PDF: ") + QString::fromUtf8(c.error)});
  }
}

}  // namespace
}  // namespace venquil
