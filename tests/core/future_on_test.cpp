#include "core/future_on.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <optional>

namespace venquil {
namespace {

// Ends the work with one result, as a worker would.
void finishWith(QPromise<int>& work, int value) {
  work.addResult(value);
  work.finish();
}

TEST(WhenDone, TheHandlerRunsWithTheResultAndThenTheFutureFinishes) {
  QPromise<int> work;
  work.start();
  QObject context;
  std::optional<int> seen;
  const QFuture<void> done = whenDone(work.future(), &context, [&](int value) { seen = value; });
  finishWith(work, 7);
  EXPECT_FALSE(done.isFinished()) << "the handler runs on the context's thread, not in the worker's call";
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, 7);
  EXPECT_TRUE(done.isFinished());
  EXPECT_FALSE(done.isCanceled());
}

// A page closed while its worker runs: nothing is called on it, and whoever
// waits for the future is not left waiting.
TEST(WhenDone, AContextGoneFirstIsNeverCalledAndTheFutureEndsCanceled) {
  QPromise<int> work;
  work.start();
  bool called = false;
  QFuture<void> done;
  {
    QObject context;
    done = whenDone(work.future(), &context, [&](int) { called = true; });
  }
  finishWith(work, 7);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
  EXPECT_TRUE(done.isFinished());
  EXPECT_TRUE(done.isCanceled());
}

}  // namespace
}  // namespace venquil
