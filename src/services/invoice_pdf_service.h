#pragma once
// Lays an invoice out as A4 pages and hands the document to the print and
// preview window, from which the user prints it or saves the PDF. What needs
// a window is reached through PrintHandOver, which the app installs and
// tests replace.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/payment.h"
#include "pdf/fonts.h"
#include "pdf/invoice_values.h"

#include <QCoro/QCoroTask>

class QPagedPaintDevice;

namespace venquil {

struct PrintJob {
  QString name;  // "Invoice_" + id + ".pdf"
  QByteArray pdf;
  int pageCount = 0;
  // Paints the same pages onto a printer or a preview, A4 scaled to fit its
  // paper, so what the preview shows is what prints. Throws pdf::PdfError.
  std::function<void(QPagedPaintDevice&)> paint;
};

class PrintHandOver {
 public:
  virtual ~PrintHandOver() = default;
  // Completes when the user is done with the document; throws when the
  // print service fails.
  virtual QCoro::Task<void> layoutAndPrint(PrintJob job) = 0;
};

class InvoicePdfService {
 public:
  // What a call reads from outside: taken once, before layout.
  struct Parts {
    std::optional<Company> company;
    QList<Client> clients;               // the current company's
    QList<Payment> payments;             // any; those of the invoice count
    pdf::FontProvider* fonts = nullptr;  // the bundled faces when null
    PrintHandOver* printer = nullptr;    // the installed hand-over when null
  };

  // The app's print and preview window; without one, a call logs an error.
  static void setPrintHandOver(PrintHandOver* handOver);
  // The installed one, for other documents (reports) to use; null when none is.
  static PrintHandOver* printHandOver();

  // `copy` is "Original Copy", "Customer Copy" or "Both"; any other text is
  // one copy with that label. Failures end the call with a line in the log
  // and no document; the caller learns nothing of them.
  static QCoro::Task<void> generateAndPrintPdf(Invoice invoice, QString copy);
  static QCoro::Task<void> generateAndPrintPdf(Invoice invoice, QString copy, Parts parts);

  // The logo of a picture value off the UI thread; null when there is none
  // or it cannot be read or decoded.
  static QCoro::Task<QImage> loadLogo(std::optional<QString> value);
  // The document for a job, without handing it over. Throws pdf::PdfError.
  static PrintJob buildJob(const Invoice& invoice, const QString& copy, const pdf::InvoiceValues& values,
                           const QImage& logo, const pdf::FontSet& fonts);
  // The same on a worker thread. `fonts` must have been had on the calling
  // thread. Throws pdf::PdfError.
  static QCoro::Task<PrintJob> buildJobOffThread(Invoice invoice, QString copy, pdf::InvoiceValues values, QImage logo,
                                                 pdf::FontSet fonts);
};

}  // namespace venquil
