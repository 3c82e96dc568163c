// venquil-db: prints what a data file holds, for developers and support,
// without opening SQLite by hand. Read-only.
#include "backend/backend_error.h"
#include "backend/embedded/data_file_report.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  // The program name is counted, so 2 means exactly one argument. Help that was asked for goes to
  // stdout with exit code 0; a wrong count prints the same text to stderr and exits with 2.
  if (args.size() != 2 || args[1] == QStringLiteral("--help") || args[1] == QStringLiteral("-h")) {
    std::fputs(
        "usage: venquil-db <data file>\n"
        "Lists the accounts (never their passwords), the companies with their record counts,\n"
        "the documents per collection and the preference keys of a data file. Changes nothing.\n",
        args.size() == 2 ? stdout : stderr);
    return args.size() == 2 ? 0 : 2;
  }
  try {
    // The temporary byte array lives until the whole call ends, so the pointer stays valid while
    // fputs reads it.
    std::fputs(venquil::backend::embedded::describeDataFile(args[1]).toUtf8().constData(), stdout);
    return 0;
  } catch (const venquil::backend::BackendError& e) {
    std::fprintf(stderr, "venquil-db: %s\n", e.what());
    return 1;
  }
}
