#pragma once
// The invoice's print and preview window: the pages as they will print,
// the printer's own dialog from its print button, and "Save PDF" for the
// document's bytes as they were made.
#include <QPointer>
#include <QWidget>

#include "services/invoice_pdf_service.h"

namespace venquil {

class PrintPreviewHandOver : public PrintHandOver {
 public:
  explicit PrintPreviewHandOver(QWidget* window) : window_(window) {}
  // Completes when the preview is closed, or taken away with the window.
  QCoro::Task<void> layoutAndPrint(PrintJob job) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace venquil
