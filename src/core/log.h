#pragma once
// The one way to the debug console: every line the program prints goes
// through here, so a test can read what would have been printed and nothing
// else writes to standard output behind its back.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace venquil {

using LogSink = std::function<void(const QString& line)>;

// Writes one plain line (a newline is added) to the current sink; callable
// from any thread.
void logLine(const QString& line);

// Replaces the sink and gives back the one it replaced; an empty sink means
// standard output.
LogSink setLogSink(LogSink sink);

// Takes the lines for as long as it lives, then puts the previous sink back.
// Captures may end in any order: one that ends while a later one lives hands
// its previous sink on to that one.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] QStringList lines() const;
  // Forgets the lines taken so far.
  void clear();

  // What a capture holds; only log.cpp knows its fields.
  struct Lines;

 private:
  std::shared_ptr<Lines> lines_;
};

}  // namespace venquil
