#include "app/print_preview.h"

#include "pdf_tools.h"
#include "support/async.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QThread>

namespace venquil {
namespace {

void processEventsFor(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

struct Preview {
  PrintJob job;
  int painted = 0;
  QString printerDocName;
  QSizeF paper;
  Preview() {
    job.name = QStringLiteral("Invoice_inv1741171391123.pdf");
    job.pdf = QByteArrayLiteral("%PDF-1.4 sample");
    job.pageCount = 1;
    job.paint = [this](QPagedPaintDevice& device) {
      ++painted;
      if (auto* printer = dynamic_cast<QPrinter*>(&device)) {
        printerDocName = printer->docName();
        paper = printer->pageLayout().pageSize().size(QPageSize::Millimeter);
      }
      QPainter p(&device);
      p.drawText(QPointF(50, 50), QStringLiteral("page"));
    };
  }
};

// How far two drawings of a page differ, as the share of the reference's
// ink that lies elsewhere, counted in squares of `cell` pixels: a glyph
// drawn wider or moved puts its ink in other squares, while the two
// renderers' different smoothing of the same edges mostly stays in one.
double inkMoved(const QImage& drawn, const QImage& reference, int cell) {
  const QImage a = drawn.convertToFormat(QImage::Format_Grayscale8);
  const QImage b = reference.convertToFormat(QImage::Format_Grayscale8);
  double moved = 0;
  double total = 0;
  for (int y = 0; y + cell <= std::min(a.height(), b.height()); y += cell)
    for (int x = 0; x + cell <= std::min(a.width(), b.width()); x += cell) {
      double inkA = 0;
      double inkB = 0;
      for (int dy = 0; dy < cell; ++dy) {
        const uchar* rowA = a.constScanLine(y + dy);
        const uchar* rowB = b.constScanLine(y + dy);
        for (int dx = 0; dx < cell; ++dx) {
          inkA += 255 - rowA[x + dx];
          inkB += 255 - rowB[x + dx];
        }
      }
      moved += std::abs(inkA - inkB);
      total += inkB;
    }
  return total > 0 ? moved / total : 1;
}

PrintJob sampleInvoiceJob() {
  Invoice::Fields f;
  f.id = QStringLiteral("inv1741171391123");
  f.customerName = QStringLiteral("Acme Ltd");
  f.date = QStringLiteral("2025-03-05T14:20:00.000");
  f.billToAddress = QStringLiteral("12 Market Street\nSpringfield 49007");
  f.items = {InvoiceItem({.name = QStringLiteral("Consulting"),
                          .description = QStringLiteral("Bookkeeping set-up, March"),
                          .qty = 2,
                          .rate = 10,
                          .taxRate = 5})};
  const Invoice invoice(f);
  return InvoicePdfService::buildJob(invoice, QStringLiteral("Original Copy"),
                                     pdf::resolveInvoiceValues(invoice, std::nullopt, {}), QImage(),
                                     pdf::BundledFonts::shared().fonts());
}

TEST(PrintPreviewTest, ShowsTheJobPaintedOnA4AndCompletesWhenClosed) {
  QWidget window;
  PrintPreviewHandOver handOver(&window);
  Preview preview;
  QCoro::Task<void> task = handOver.layoutAndPrint(preview.job);
  auto* dialog = window.findChild<QPrintPreviewDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), preview.job.name);
  processEventsFor(50);
  EXPECT_GT(preview.painted, 0);
  EXPECT_EQ(preview.printerDocName, preview.job.name);
  EXPECT_EQ(preview.paper.toSize(), QSize(210, 297));
  const QRect room = dialog->screen()->availableGeometry();
  EXPECT_LE(dialog->frameGeometry().width(), room.width());
  EXPECT_LE(dialog->frameGeometry().height(), room.height());
  bool canSave = false;
  for (QAction* action : dialog->findChildren<QAction*>())
    canSave = canSave || action->text() == u"Save PDF";
  EXPECT_TRUE(canSave);

  dialog->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test::await(std::move(task));
  EXPECT_EQ(window.findChild<QPrintPreviewDialog*>(), nullptr);
}

TEST(PrintPreviewTest, PreviewPageLooksLikeTheSavedPdf) {
  QWidget window;
  PrintPreviewHandOver handOver(&window);
  const PrintJob job = sampleInvoiceJob();
  QCoro::Task<void> task = handOver.layoutAndPrint(job);
  auto* dialog = window.findChild<QPrintPreviewDialog*>();
  ASSERT_NE(dialog, nullptr);
  processEventsFor(50);
  auto* view = dialog->findChild<QGraphicsView*>();
  ASSERT_NE(view, nullptr);

  // The preview's whole scene, whatever part of it the dialog shows, drawn
  // large enough for body text to be several pixels tall.
  const QRectF area = view->scene()->itemsBoundingRect();
  const qreal zoom = 1300 / area.height();
  QImage scene((area.size() * zoom).toSize(), QImage::Format_RGB32);
  scene.fill(Qt::darkGray);
  {
    QPainter painter(&scene);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    view->scene()->render(&painter, QRectF(scene.rect()), area);
  }
  QRect page;  // the white paper within the scene's background and shadow
  for (int y = 0; y < scene.height(); ++y)
    for (int x = 0; x < scene.width(); ++x)
      if (scene.pixel(x, y) == qRgb(255, 255, 255)) page |= QRect(x, y, 1, 1);
  ASSERT_GT(page.height(), 1000);
  const QImage reference = test::PdfFile(job.pdf).image(1, page.size());
  ASSERT_EQ(reference.size(), page.size());
  // The same drawings differ by about a tenth from smoothing alone; glyphs
  // drawn 5% wider move about a fifth of the ink.
  EXPECT_LT(inkMoved(scene.copy(page), reference, 8), 0.15);

  dialog->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test::await(std::move(task));
}

TEST(PrintPreviewTest, WindowClosingWithThePreviewOpenEndsTheJob) {
  auto window = std::make_unique<QWidget>();
  PrintPreviewHandOver handOver(window.get());
  Preview preview;
  QCoro::Task<void> task = handOver.layoutAndPrint(preview.job);
  processEventsFor(5);
  window.reset();
  test::await(std::move(task));
  processEventsFor(5);  // the printer is let go after the dialog
}

}  // namespace
}  // namespace venquil
