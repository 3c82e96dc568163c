// Work finished on a worker, handled on an object's thread: a safe
// QFuture::then(context, ...).
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <exception>
#include <memory>
#include <utility>

namespace venquil {

// Calls `handler(result)` on `context`'s thread once `work` has finished,
// unless `context` is gone by then. The future returned finishes after the
// handler (or canceled, if `context` went first). Qt 6.4's
// QFuture::then(context, ...) asserts that the context still lives when the
// work ends, so a page closed while its worker runs trips it; this does not.
template <typename T, typename Handler>
QFuture<void> whenDone(QFuture<T> work, QObject* context, Handler handler) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // A child of the context: gone with it, and with it the call below; the
  // promise then cancels itself as it is destroyed.
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                   [watcher, promise, handler = std::move(handler)]() mutable {
                     watcher->deleteLater();
                     try {
                       handler(watcher->result());
                     } catch (...) {
                       promise->setException(std::current_exception());
                     }
                     promise->finish();
                   });
  watcher->setFuture(std::move(work));
  return done;
}

}  // namespace venquil
