#include "app/print_preview.h"

#include "support/async.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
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
  bool canSave = false;
  for (QAction* action : dialog->findChildren<QAction*>())
    canSave = canSave || action->text() == u"Save PDF";
  EXPECT_TRUE(canSave);

  dialog->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test::await(std::move(task));
  EXPECT_EQ(window.findChild<QPrintPreviewDialog*>(), nullptr);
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
