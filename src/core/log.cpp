/*
 * Sends each log line to one process-wide sink, or to standard output when that sink is empty. A
 * capture installs itself as the sink and keeps the one it displaced, so live captures form a
 * chain that the destructor relinks. One mutex guards the sink, the chain and the captured lines.
 * It is not recursive and is held while a sink runs, so a sink must not call back into these
 * functions.
 */
#include "core/log.h"

#include <QMutex>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace venquil {
namespace {

QMutex& sinkMutex() {
  static QMutex mutex;
  return mutex;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

void toStandardOutput(const QString& line) {
  const QByteArray bytes = line.toUtf8().append('\n');
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace

void logLine(const QString& line) {
  // Held while writing, so lines from two threads never interleave.
  const QMutexLocker lock(&sinkMutex());
  const LogSink& sink = currentSink();
  if (sink) {
    sink(line);
  } else {
    toStandardOutput(line);
  }
}

LogSink setLogSink(LogSink sink) {
  const QMutexLocker lock(&sinkMutex());
  LogSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

struct LogCapture::Lines {
  QStringList lines;
  LogSink previous;
};

namespace {

// The captures alive, oldest first; guarded by the log's lock.
std::vector<LogCapture::Lines*>& liveCaptures() {
  static std::vector<LogCapture::Lines*> captures;
  return captures;
}

}  // namespace

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
  const QMutexLocker lock(&sinkMutex());
  lines_->previous = std::move(currentSink());
  // The sink is called under the log's lock: it needs none of its own.
  currentSink() = [lines = lines_](const QString& line) { lines->lines << line; };
  liveCaptures().push_back(lines_.get());
}

LogCapture::~LogCapture() {
  const QMutexLocker lock(&sinkMutex());
  std::vector<Lines*>& captures = liveCaptures();
  const auto here = std::find(captures.begin(), captures.end(), lines_.get());
  // The newest capture owns the current sink; an older one is only remembered by its successor.
  // With A then B alive, ending A gives B what A had displaced, so ending B later restores the
  // sink from before A.
  if (here + 1 == captures.end()) {
    currentSink() = std::move(lines_->previous);
  } else {
    (*(here + 1))->previous = std::move(lines_->previous);
  }
  captures.erase(here);
}

QStringList LogCapture::lines() const {
  const QMutexLocker lock(&sinkMutex());
  return lines_->lines;
}

void LogCapture::clear() {
  const QMutexLocker lock(&sinkMutex());
  lines_->lines.clear();
}

}  // namespace venquil
