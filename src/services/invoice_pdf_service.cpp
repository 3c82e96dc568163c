#include "services/invoice_pdf_service.h"

#include "core/error_text.h"
#include "core/log.h"
#include "core/number_text.h"
#include "core/picture.h"
#include "pdf/invoice_layout.h"
#include "services/mock_db_service.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>

namespace venquil {
namespace {

PrintHandOver* installedHandOver = nullptr;

QImage decodeLogo(const std::optional<QString>& value) {
  if (!value) return {};
  const std::optional<QByteArray> bytes = pictureBytes(*value);
  if (!bytes) return {};
  return QImage::fromData(*bytes);
}

}  // namespace

void InvoicePdfService::setPrintHandOver(PrintHandOver* handOver) { installedHandOver = handOver; }

PrintHandOver* InvoicePdfService::printHandOver() { return installedHandOver; }

QCoro::Task<void> InvoicePdfService::generateAndPrintPdf(Invoice invoice, QString copy) {
  const MockDbService& store = MockDbService::instance();
  Parts parts;
  parts.company = store.currentCompany();
  parts.clients = store.getClientsForCompany(parts.company ? parts.company->id() : QString());
  // Named first: g++ 12 mishandles temporaries inside a co_await expression.
  QCoro::Task<void> task = generateAndPrintPdf(std::move(invoice), std::move(copy), std::move(parts));
  co_await std::move(task);
}

QCoro::Task<QImage> InvoicePdfService::loadLogo(std::optional<QString> value) {
  if (!value) co_return QImage();
  // A file path may sit on a slow or network disk.
  QFuture<QImage> future = QtConcurrent::run(decodeLogo, value);
  QImage image = co_await future;
  co_return image;
}

PrintJob InvoicePdfService::buildJob(const Invoice& invoice, const QString& copy, const pdf::InvoiceValues& values,
                                     const QImage& logo, const pdf::FontSet& fonts) {
  auto document =
      std::make_shared<const pdf::Document>(pdf::layoutInvoice(invoice, values, logo, pdf::copyLabels(copy), fonts));
  PrintJob job;
  job.name = QStringLiteral("Invoice_") + invoice.id() + QStringLiteral(".pdf");
  job.pdf = pdf::writePdf(*document, fonts, job.name);
  job.pageCount = int(document->pages.size());
  job.paint = [document, fonts](QPagedPaintDevice& device) { pdf::paintDocument(*document, fonts, device); };
  return job;
}

QCoro::Task<PrintJob> InvoicePdfService::buildJobOffThread(Invoice invoice, QString copy, pdf::InvoiceValues values,
                                                           QImage logo, pdf::FontSet fonts) {
  // Thousands of lines of mixed scripts take seconds to measure and shape:
  // a worker does it, so the window keeps answering. The fonts were had
  // on the caller's thread, where the font database takes in the bundled
  // faces; measuring and painting in them is safe on a worker, as is a PDF
  // writer over a buffer of its own.
  struct Built {
    PrintJob job;
    QString error;
  };
  const auto work = [invoice, copy, values, logo, fonts] {
    Built built;
    try {
      built.job = buildJob(invoice, copy, values, logo, fonts);
    } catch (const std::exception& e) {
      built.error = errorText(e);
    }
    return built;
  };
  QFuture<Built> future = QtConcurrent::run(work);
  Built built = co_await future;
  if (!built.error.isEmpty()) throw pdf::PdfError(built.error.toStdString());
  PrintJob job = std::move(built.job);
  co_return job;
}

QCoro::Task<void> InvoicePdfService::generateAndPrintPdf(Invoice invoice, QString copy, Parts parts) {
  try {
    pdf::FontProvider& provider = parts.fonts ? *parts.fonts : pdf::BundledFonts::shared();
    const pdf::FontSet fonts = provider.fonts();
    pdf::InvoiceValues values = pdf::resolveInvoiceValues(invoice, parts.company, parts.clients);
    for (const Payment& payment : std::as_const(parts.payments)) {
      if (payment.invoiceId() == invoice.id()) values.paidCents += toCents(payment.amount());
    }
    const std::optional<QString> logoValue = values.logo;
    QCoro::Task<QImage> loading = loadLogo(logoValue);
    const QImage logo = co_await std::move(loading);
    auto building = buildJobOffThread(invoice, copy, values, logo, fonts);
    PrintJob job = co_await std::move(building);
    PrintHandOver* printer = parts.printer ? parts.printer : installedHandOver;
    if (printer == nullptr) throw pdf::PdfError("No print service is available.");
    QCoro::Task<void> printing = printer->layoutAndPrint(std::move(job));
    co_await std::move(printing);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Error generating PDF: ") + errorText(e));
  } catch (...) {
    logLine(QStringLiteral("Error generating PDF: unknown error"));
  }
}

}  // namespace venquil
