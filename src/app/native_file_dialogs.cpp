/*
 * Shows the platform's file dialogs as coroutines that yield the chosen path, or nullopt when
 * there is none. openFile() and saveFile() each set up a dialog from makeDialog() and hand it to
 * run(), which opens it, waits for its finished signal and disposes of it.
 */
#include "app/native_file_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>

namespace venquil {
namespace {

QCoro::Task<std::optional<QString>> run(QFileDialog* dialog) {
  // open() instead of exec(): the window keeps painting and the other
  // coroutines keep running while the user chooses.
  QPointer<QFileDialog> guard(dialog);
  auto finished = qCoro(dialog, &QFileDialog::finished);
  dialog->open();
  const int result = co_await std::move(finished);
  // The dialog is a child of the window and may have gone with it during the wait.
  if (!guard) co_return std::nullopt;
  std::optional<QString> chosen;
  const QStringList files = guard->selectedFiles();
  // A cancelled dialog or an empty name gives nullopt, so a caller never gets an empty path.
  if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty()) chosen = files.first();
  // Deferred, as this can be running inside the dialog's own finished signal.
  guard->deleteLater();
  co_return chosen;
}

QFileDialog* makeDialog(QWidget* window, const QString& title, const QString& filter) {
  auto* dialog = new QFileDialog(window, title);
  dialog->setNameFilter(filter);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  return dialog;
}

}  // namespace

QCoro::Task<std::optional<QString>> NativeFileDialogs::openFile(QString title, QString filter) {
  QFileDialog* dialog = makeDialog(window_, title, filter);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  auto chosen = run(dialog);
  co_return co_await std::move(chosen);
}

QCoro::Task<std::optional<QString>> NativeFileDialogs::saveFile(QString title, QString proposedName, QString filter) {
  QFileDialog* dialog = makeDialog(window_, title, filter);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  // Unlike ExistingFile, this accepts a name that does not exist yet.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(proposedName);
  // The filter names one extension; a name typed without it gets it.
  const qsizetype star = filter.indexOf(QStringLiteral("*."));
  // For "PDF documents (*.pdf)" star is 15 and end is 20, so mid(17, 3) gives "pdf". A bare
  // "*.pdf" has no end mark, and -1 takes the rest. Without "*." no suffix is set.
  if (star >= 0) {
    const qsizetype end = filter.indexOf(QRegularExpression(QStringLiteral("[ );]")), star);
    dialog->setDefaultSuffix(filter.mid(star + 2, end < 0 ? -1 : end - star - 2));
  }
  auto chosen = run(dialog);
  co_return co_await std::move(chosen);
}

}  // namespace venquil
