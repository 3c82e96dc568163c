#pragma once
// The platform's open and save dialogs, shown window-modal over the
// application's window and awaited without a nested event loop.
#include <QPointer>
#include <QWidget>

#include "services/file_dialogs.h"

namespace venquil {

class NativeFileDialogs final : public FileDialogs {
 public:
  // The dialogs appear over `window`.
  explicit NativeFileDialogs(QWidget* window) : window_(window) {}

  QCoro::Task<std::optional<QString>> openFile(QString title, QString filter) override;
  QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QString filter) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace venquil
