#include "core/log.h"

#include <QMutex>
#include <QStringList>
#include <cstdio>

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
};

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
  // The sink is called under the log's lock: it needs none of its own.
  previous_ = setLogSink([lines = lines_](const QString& line) { lines->lines << line; });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

QStringList LogCapture::lines() const {
  const QMutexLocker lock(&sinkMutex());
  return lines_->lines;
}

}  // namespace venquil
