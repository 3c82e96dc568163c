#pragma once
// What a screen's state may do to the world outside it: show a notice, open
// pages and dialogs and wait for their answer. The application gives each
// state one; tests give it a recording one.
#include <qcoro/qcorotask.h>
#include <QVariant>

#include "screens/route.h"
#include "ui/core/notice.h"

namespace venquil {

class ScreenContext {
 public:
  virtual ~ScreenContext() = default;

  virtual void showNotice(ui::Notice notice) = 0;
  // Opens a page over the current one; completes with what it is closed with
  // (an invalid QVariant when it goes without an answer).
  virtual QCoro::Task<QVariant> push(Route route) = 0;
  // Closes the current page with `result`.
  virtual void pop(QVariant result = {}) = 0;
  // Closes the current page and opens `route` in its place.
  virtual QCoro::Task<QVariant> pushReplacement(Route route) = 0;
  // Closes every page and opens `route` alone.
  virtual QCoro::Task<QVariant> replaceAll(Route route) = 0;
  // Shows a dialog route and completes with its answer (invalid when dismissed).
  virtual QCoro::Task<QVariant> showDialog(Route dialog) = 0;

  // Shorthands.
  void showNotice(const QString& message, ui::NoticeStyle style = ui::NoticeStyle::standard) {
    showNotice(ui::Notice{.message = message, .style = style});
  }
  void showError(const QString& message) { showNotice(message, ui::NoticeStyle::error); }
  void showSuccess(const QString& message) { showNotice(message, ui::NoticeStyle::success); }
};

}  // namespace venquil
