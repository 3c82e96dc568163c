#include "app/print_preview.h"

#include <QCoro/QCoroFuture>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPromise>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <memory>

#include "core/error_text.h"
#include "core/file_errors.h"
#include "core/log.h"

namespace venquil {
namespace {

void showError(QWidget* parent, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Invoice PDF"), text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void offerSave(QPrintPreviewDialog* dialog, const QString& name, const QByteArray& pdf) {
  auto* files = new QFileDialog(dialog, QStringLiteral("Save PDF"));
  files->setAttribute(Qt::WA_DeleteOnClose);
  files->setAcceptMode(QFileDialog::AcceptSave);
  files->setNameFilter(QStringLiteral("PDF documents (*.pdf)"));
  files->setDefaultSuffix(QStringLiteral("pdf"));
  files->selectFile(name);
  QObject::connect(files, &QFileDialog::fileSelected, dialog, [dialog, pdf](const QString& path) {
    // Through a temporary file, so a full disk leaves no half PDF behind.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit()) return;
    const QString reason = fileWriteError(file);
    logLine(QStringLiteral("Error saving PDF: ") + reason);
    showError(dialog, QStringLiteral("The PDF could not be saved: ") + reason);
  });
  files->open();
}

// A page's height where the screen has room for it. A laptop's screen often
// has less, and a dialog taller than the screen hides its title and its
// page controls; frame and all, it stays within the screen's free area.
void fitOnScreen(QWidget* dialog) {
  const QRect room = dialog->screen()->availableGeometry();
  const QRect outer = dialog->frameGeometry();
  const QSize frame = outer.size() - dialog->geometry().size();
  dialog->resize(QSize(900, 1000).boundedTo(room.size() - frame));
  if (!dialog->isVisible()) return;
  const QSize size = dialog->frameGeometry().size();
  const int x = std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() + 1 - size.width()));
  const int y = std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
  dialog->move(x, y);
}

}  // namespace

QCoro::Task<void> PrintPreviewHandOver::layoutAndPrint(PrintJob job) {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(job.name);
  printer->setCreator(QStringLiteral("Venquil Accounts"));
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  printer->setFullPage(true);

  auto* dialog = new QPrintPreviewDialog(printer.get(), window_.data());
  // Done when the dialog is gone: closed by the user, or deleted with the
  // window. The printer goes after the dialog has finished going.
  auto gone = std::make_shared<QPromise<void>>();
  gone->start();
  QFuture<void> closed = gone->future();
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  QObject::connect(dialog, &QObject::destroyed, [gone, printer] {
    gone->finish();
    QTimer::singleShot(0, [printer] {});
  });
  dialog->setWindowTitle(job.name);
  const auto paint = job.paint;
  QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [paint, dialog](QPrinter* target) {
    try {
      paint(*target);
    } catch (const std::exception& e) {
      const QString reason = errorText(e);
      logLine(QStringLiteral("Error printing PDF: ") + reason);
      showError(dialog, QStringLiteral("The invoice could not be printed: ") + reason);
    }
  });
  if (auto* bar = dialog->findChild<QToolBar*>()) {
    bar->addSeparator();
    QAction* save = bar->addAction(QStringLiteral("Save PDF"));
    save->setToolTip(QStringLiteral("Save the invoice as a PDF file"));
    const QString name = job.name;
    const QByteArray pdf = job.pdf;
    QObject::connect(save, &QAction::triggered, dialog, [dialog, name, pdf] { offerSave(dialog, name, pdf); });
  }
  fitOnScreen(dialog);
  dialog->open();
  // Its frame is known once it is shown.
  fitOnScreen(dialog);
  co_await closed;
}

}  // namespace venquil
