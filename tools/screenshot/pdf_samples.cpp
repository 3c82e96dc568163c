// Writes sample invoice PDFs, as the print preview would receive them, so
// scripts/screenshot can render their pages beside the screens:
//   venquil_pdf_samples <folder>
// gives one-page.pdf, long.pdf (60 lines), both.pdf (both copies),
// emoji.pdf (emoji, one newer than the bundled face, and right-to-left text)
// and report.pdf (a small company's profit and loss over a quarter).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "pdf/report_layout.h"
#include "reports/books.h"
#include "services/invoice_pdf_service.h"

namespace {

using namespace venquil;

// Makes up invoices and a quarter of bookkeeping in memory and turns them into five PDF files.
// main() draws a logo, stores it as text in the company record and reads it back as an image, then
// resolves one set of invoice values that all the invoice files share. write() turns an invoice
// into a print job and saves its bytes; writeReport() lays out a profit and loss report and saves
// that. Both report failure as false, which ends the run with exit code 1. Dates and amounts are
// fixed, not taken from the clock.
QString sampleLogo() {
  QImage image(160, 160, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x0D, 0x47, 0xA1));
  p.setPen(Qt::NoPen);
  // Leaves a transparent margin of 8 pixels on each side: 8 + 144 + 8 is the 160 of the image.
  p.drawRoundedRect(QRectF(8, 8, 144, 144), 28, 28);
  p.setPen(Qt::white);
  QFont font = p.font();
  // A size in pixels keeps the letter in proportion to the square, whatever the resolution of the
  // display.
  font.setPixelSize(96);
  font.setBold(true);
  p.setFont(font);
  p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("N"));
  // The painter has to let go of the image before it is saved below.
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The prefix is seven characters long, and main() cuts off exactly that many before decoding;
  // change both together.
  return QStringLiteral("base64:") + QString::fromLatin1(png.toBase64());
}

// Gives an invoice with the wanted number of items; the heading fields are the same each time. The
// ids and names agree with the company and client set up in main().
Invoice invoice(int lines) {
  Invoice::Fields f;
  f.id = QStringLiteral("inv1741171391123");
  f.companyId = QStringLiteral("c1");
  f.customerName = QStringLiteral("Acme Ltd");
  f.date = QStringLiteral("2025-03-05T14:20:00.000");
  f.dueDate = QStringLiteral("2025-04-04T00:00:00.000");
  f.terms = QStringLiteral("Net 30");
  f.billToAddress = QStringLiteral("12 Market Street\nSpringfield 49007");
  f.shipToAddress = QStringLiteral("Warehouse 4, Dock Road\nSpringfield 49010");
  // The samples differ in what they leave out: the first has no sku and the third no description.
  // The third also has a fractional quantity, 1.5 x 120 = 180, and letters beyond ASCII.
  const InvoiceItem samples[] = {
      InvoiceItem({.name = QStringLiteral("Consulting"),
                   .description = QStringLiteral("Bookkeeping set-up, March"),
                   .qty = 2,
                   .rate = 10,
                   .taxRate = 5}),
      InvoiceItem({.name = QStringLiteral("Paper, A4 white"),
                   .sku = QStringLiteral("A-1"),
                   .description = QStringLiteral("500 sheets a ream; recycled; delivered to the warehouse door"),
                   .qty = 12,
                   .rate = 4.75,
                   .taxRate = 18}),
      InvoiceItem({.name = QStringLiteral("Café supplies (Größe L) €"),
                   .sku = QStringLiteral("CS-220"),
                   .qty = 1.5,
                   .rate = 120,
                   .taxRate = 7.5}),
  };
  // Goes round the three samples, so 3 lines show each once and 60 lines show each twenty times.
  // The 3 is the size of the array above and must change with it.
  for (int i = 0; i < lines; ++i)
    f.items.append(samples[i % 3]);
  return Invoice(f);
}

// Takes over the heading fields of an ordinary invoice and replaces its items altogether.
Invoice emojiInvoice() {
  Invoice::Fields f = invoice(1).fields();
  f.items = {
      InvoiceItem({.name = QStringLiteral("Birthday cake \U0001F382 and coffee \u2615"),
                   .description = QStringLiteral("smile \U0001F600, parcel \U0001F4E6, newer \U0001F972 (a box)"),
                   .qty = 1,
                   .rate = 12}),
      InvoiceItem({.name = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u2764"),
                   .description = QStringLiteral("flags \U0001F1EB\U0001F1F7, stars \u2605\u2606"),
                   .qty = 2,
                   .rate = 3})};
  return Invoice(f);
}

bool write(const QString& path, const Invoice& inv, const QString& copy, const pdf::InvoiceValues& values,
           const QImage& logo) {
  // The whole PDF is made in memory before the file is opened, so an exception in the layout
  // leaves a file already there untouched.
  const PrintJob job = InvoicePdfService::buildJob(inv, copy, values, logo, pdf::BundledFonts::shared().fonts());
  QFile file(path);
  // Opening for writing empties an existing file. write() gives -1 or a smaller count when it
  // fails, so the comparison catches both.
  return file.open(QIODevice::WriteOnly) && file.write(job.pdf) == job.pdf.size();
}

// A quarter of a small trading company's books.
reports::Report sampleReport() {
  reports::Books books;
  books.currencySymbol = QStringLiteral("\u00a3");
  // fromLatin1 is enough as long as these texts stay plain ASCII.
  const auto account = [](const char* id, const char* code, const char* name, AccountType type) {
    return Account({.id = QString::fromLatin1(id),
                    .code = QString::fromLatin1(code),
                    .name = QString::fromLatin1(name),
                    .type = type,
                    .companyId = QStringLiteral("c1")});
  };
  books.accounts = {account("bank", "1010", "Harbour Bank Checking", AccountType::asset),
                    account("sales", "4000", "Chandlery Sales", AccountType::revenue),
                    account("fees", "4100", "Mooring Fees", AccountType::revenue),
                    account("rent", "6100", "Dock Rent", AccountType::expense),
                    account("fuel", "6200", "Fuel", AccountType::expense),
                    account("wages", "6300", "Wages", AccountType::expense)};
  // Makes an entry of two lines, the bank and one other account, with the same amount on opposite
  // sides, so it balances whatever the amount. Income debits the bank and credits the other
  // account; a cost does the reverse.
  const auto entry = [&books](int n, int month, int day, const char* other, std::int64_t cents, bool income) {
    // `other` must be the id of an account in the list above, because the result of the search is
    // used without a look at whether it was found. The accounts therefore have to be filled in
    // before the first entry is made.
    const Account& a = *std::find_if(books.accounts.begin(), books.accounts.end(),
                                     [other](const Account& x) { return x.id() == QLatin1String(other); });
    const JournalLine bank({.accountId = QStringLiteral("bank"),
                            .accountName = QStringLiteral("Harbour Bank Checking"),
                            .debitCents = income ? cents : 0,
                            .creditCents = income ? 0 : cents});
    const JournalLine line({.accountId = a.id(),
                            .accountName = a.name(),
                            .debitCents = income ? 0 : cents,
                            .creditCents = income ? cents : 0});
    return JournalEntry({.id = QStringLiteral("e%1").arg(n),
                         .companyId = QStringLiteral("c1"),
                         .date = DateTime::local(2025, month, day),
                         .description = QStringLiteral("Entry %1").arg(n),
                         .lines = {bank, line}});
  };
  // Counts on across the months, so the fifteen entries get the ids e1 to e15 with no repeats.
  int n = 0;
  for (int month = 1; month <= 3; ++month) {
    // Amounts are in hundredths; the month's term makes them grow, so sales are 413'785 in January
    // and 417'255 in March. Over the three months, sales and fees come to 1'534'560 and rent, fuel
    // and wages to 921'120, a profit of 613'440, or 6,134.40.
    books.entries.append(entry(++n, month, 3, "sales", 412'050 + month * 1'735, true));
    books.entries.append(entry(++n, month, 5, "fees", 96'000, true));
    // Dated before the two entries above it, so the list is not in date order within a month.
    books.entries.append(entry(++n, month, 1, "rent", 90'000, false));
    books.entries.append(entry(++n, month, 18, "fuel", 6'420 + month * 310, false));
    books.entries.append(entry(++n, month, 28, "wages", 210'000, false));
  }
  return reports::profitAndLoss(books, {QDate(2025, 1, 1), QDate(2025, 3, 31)});
}

bool writeReport(const QString& path, const QString& companyName, const QImage& logo) {
  // The layout and the writer must get the same font set, since the pages are laid out with it.
  const pdf::FontSet fonts = pdf::BundledFonts::shared().fonts();
  const reports::Report report = sampleReport();
  const pdf::Document document = pdf::layoutReport(report, {.companyName = companyName, .logo = logo}, fonts);
  const QByteArray bytes = pdf::writePdf(document, fonts, report.title);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  // The application object has to exist before fonts are used, and sampleLogo() already draws
  // text.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("usage: venquil_pdf_samples <folder>\n", stderr);
    return 2;
  }
  // The folder must be there already: it is not created here, and opening a file in a missing
  // folder fails, which ends in exit code 1.
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  Company::Fields company;
  company.id = QStringLiteral("c1");
  company.name = QStringLiteral("Northwind Trading Co.");
  company.address = QStringLiteral("1 Harbour Road\nPortsmouth PO1 3AX");
  company.phone = QStringLiteral("+44 23 9200 0000");
  company.taxId = QStringLiteral("GB123456789");
  company.logoPath = sampleLogo();
  Client::Fields client;
  client.companyId = QStringLiteral("c1");
  client.businessName = QStringLiteral("Acme Ltd");
  client.phone = QStringLiteral("555-0100");
  client.email = QStringLiteral("billing@acme.test");
  client.gstTaxId = QStringLiteral("GST-77");
  try {
    // Resolved once, from a one-line invoice, and used for all four invoice files. That works
    // because their heading fields are the same and they differ in their items alone.
    const pdf::InvoiceValues values = pdf::resolveInvoiceValues(invoice(1), Company(company), {Client(client)});
    const QImage logo = QImage::fromData(QByteArray::fromBase64(company.logoPath->mid(7).toLatin1()));
    // The chain stops at the first file that fails: the ones after it are not tried and the ones
    // before it stay in the folder.
    const bool ok =
        write(dir.filePath(QStringLiteral("one-page.pdf")), invoice(3), QStringLiteral("Original Copy"), values,
              logo) &&
        write(dir.filePath(QStringLiteral("long.pdf")), invoice(60), QStringLiteral("Customer Copy"), values, logo) &&
        write(dir.filePath(QStringLiteral("both.pdf")), invoice(3), QStringLiteral("Both"), values, logo) &&
        write(dir.filePath(QStringLiteral("emoji.pdf")), emojiInvoice(), QStringLiteral("Original Copy"), values,
              logo) &&
        writeReport(dir.filePath(QStringLiteral("report.pdf")), company.name, logo);
    if (!ok) {
      std::fputs("venquil_pdf_samples: could not write the files\n", stderr);
      return 1;
    }
  } catch (const std::exception& e) {
    // Anything thrown while values are resolved or pages laid out ends as a message and exit code
    // 1, like a failed write.
    std::fprintf(stderr, "venquil_pdf_samples: %s\n", e.what());
    return 1;
  }
  return 0;
}
