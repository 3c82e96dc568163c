// venquil-workspace: writes a large company made from a seed into a data file
// (as an account's company, or as the guest's backup) or into a guest backup
// document, for benchmarks, screenshots and trying the program by hand.
#include "backend/backend_error.h"
#include "backend/embedded/embedded_backend.h"
#include "workspace_generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSaveFile>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

using namespace venquil;

// Stands in as the owner's address when the company is made for the guest, who has no account and
// so no uid.
constexpr const char* kGuestEmail = "guest@venquil.local";
constexpr const char* kGuestBackupKey = "local_guest_backup";

// Used from main alone, never inside a coroutine. By the time main reports a failed write, the
// coroutine that owned the backend has ended and the backend has been destroyed, so the exit does
// not cut it off.
[[noreturn]] void fail(const QString& message) {
  std::fprintf(stderr, "venquil-workspace: %s\n", message.toLocal8Bit().constData());
  std::exit(1);
}

// Cuts fractions off but keeps a nonzero count at 1 or more, so a small scale still gives a record
// of each kind: at 0.001, 10,000 becomes 10 and 5 becomes 1 rather than 0. A count of zero stays
// zero.
workspace::Sizes scaled(double scale) {
  const auto times = [scale](int n) { return n == 0 ? 0 : std::max(1, static_cast<int>(n * scale)); };
  const workspace::Sizes full;
  return {.invoices = times(full.invoices),
          .clients = times(full.clients),
          .items = times(full.items),
          .accounts = times(full.accounts),
          .journalEntries = times(full.journalEntries),
          .staff = times(full.staff)};
}

// Tries to create the account first and signs in only when the address is taken, so running the
// tool again with the same address adds a company to the same account. The strings are taken by
// value so that the coroutine's frame owns them across its suspensions.
QCoro::Task<> signInOrCreate(backend::SignInService& signIn, QString email, QString password) {
  try {
    co_await signIn.createUserWithEmailAndPassword(email, password);
    co_return;
  } catch (const backend::BackendError& e) {
    // Other failures go on to the caller. The sign-in waits until after the handler because C++
    // does not allow co_await inside a catch block.
    if (e.code() != backend::codes::kEmailAlreadyInUse) throw;
  }
  co_await signIn.signInWithEmailAndPassword(email, password);
}

// The path is held by reference and read again after the last suspension, so the caller's string
// must outlive the task. In main it is a temporary that lasts until waitFor returns, since both
// are in one expression.
QCoro::Task<> intoAccount(const QString& path, std::uint64_t seed, workspace::Sizes sizes, QString email,
                          QString password) {
  backend::embedded::EmbeddedBackend backend(backend::embedded::Options{.path = path});
  co_await signInOrCreate(backend.signIn(), email, password);
  const auto user = backend.signIn().currentUser();
  if (!user) throw backend::BackendError(backend::codes::kInternal, QStringLiteral("The account did not sign in."));
  std::fprintf(stderr, "making the records...\n");
  const workspace::Workspace w =
      workspace::generate(seed, sizes, {.email = user->email().value_or(email).toLower(), .uid = user->uid()});
  const auto progress = [](qsizetype done, qsizetype total) {
    std::fprintf(stderr, "%lld of %lld records written\n", static_cast<long long>(done), static_cast<long long>(total));
  };
  co_await workspace::writeDocuments(backend.documents(), w, progress);
  std::fprintf(stderr, "company %s (\"%s\") written to %s\n", qPrintable(w.company.id()), qPrintable(w.company.name()),
               qPrintable(path));
}

// Needs no sign-in: the whole company goes in as one preference value, not as separate documents.
QCoro::Task<> intoGuestPreferences(const QString& path, std::string document) {
  backend::embedded::EmbeddedBackend backend(backend::embedded::Options{.path = path});
  QByteArray bytes(document.data(), static_cast<qsizetype>(document.size()));
  co_await backend.preferences().setBytes(QString::fromLatin1(kGuestBackupKey), std::move(bytes));
}

// The failure's text, empty when the work succeeded: QCoro::waitFor would
// drop the exception itself.
QCoro::Task<QString> guarded(QCoro::Task<> task) {
  QString failure;
  try {
    // Awaiting the task rethrows here what was thrown inside it, even if that happened before its
    // first suspension.
    co_await std::move(task);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  co_return failure;
}

// From the line on standard input when not given, so it need not appear in
// the list of processes.
QString passwordFrom(const QCommandLineParser& parser) {
  // An option that is present wins even when its value is empty; standard input is then not read.
  if (parser.isSet(QStringLiteral("password"))) return parser.value(QStringLiteral("password"));
  std::string line;
  std::getline(std::cin, line);
  // Input piped with Windows line ends leaves a carriage return after getline, which would
  // otherwise become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return QString::fromStdString(line);
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the waitFor calls below, which run an event loop until the coroutine
  // finishes.
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes a company with 10,000 invoices, 1,000 clients, 1,000 items, 200 accounts, 100,000 journal\n"
      "entries and 5 staff, made from a seed (the same seed gives the same company), into one of:\n"
      "  --data-file FILE        a data file, as a company of the account --email (created when missing;\n"
      "                          the password is --password or the first line of standard input)\n"
      "  --guest-data-file FILE  a data file, as the guest's workspace\n"
      "  --guest-backup FILE     a guest backup document (JSON)"));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("seed"), QStringLiteral("Seed of the records (default 1)."), QStringLiteral("n"),
                    QStringLiteral("1")});
  parser.addOption({QStringLiteral("scale"), QStringLiteral("Multiplies every count (default 1)."),
                    QStringLiteral("factor"), QStringLiteral("1")});
  parser.addOption({QStringLiteral("data-file"), QStringLiteral("Data file of an account."), QStringLiteral("file")});
  parser.addOption({QStringLiteral("email"), QStringLiteral("The account's e-mail address."), QStringLiteral("email")});
  parser.addOption({QStringLiteral("password"), QStringLiteral("The account's password."), QStringLiteral("password")});
  parser.addOption(
      {QStringLiteral("guest-data-file"), QStringLiteral("Data file for the guest."), QStringLiteral("file")});
  parser.addOption({QStringLiteral("guest-backup"), QStringLiteral("Guest backup document."), QStringLiteral("file")});
  // Ends the program by itself for --help and for unknown options, so the code below sees only
  // options declared above.
  parser.process(app);

  bool ok = false;
  const std::uint64_t seed = parser.value(QStringLiteral("seed")).toULongLong(&ok);
  if (!ok) fail(QStringLiteral("--seed takes a whole number."));
  const double scale = parser.value(QStringLiteral("scale")).toDouble(&ok);
  // The upper bound takes the largest count named in the help, 100,000, to 10,000,000, which still
  // fits the int that scaled casts to.
  if (!ok || scale <= 0 || scale > 100) fail(QStringLiteral("--scale takes a number above 0 and up to 100."));
  const workspace::Sizes sizes = scaled(scale);

  // Each option that is set counts as 1, so both none (0) and a mix (2 or 3) are refused before
  // anything is written.
  const int targets = int(parser.isSet(QStringLiteral("data-file"))) +
                      int(parser.isSet(QStringLiteral("guest-data-file"))) +
                      int(parser.isSet(QStringLiteral("guest-backup")));
  if (targets != 1) fail(QStringLiteral("give one of --data-file, --guest-data-file and --guest-backup (see --help)."));

  QElapsedTimer timer;
  timer.start();
  QString error;
  if (parser.isSet(QStringLiteral("data-file"))) {
    const QString email = parser.value(QStringLiteral("email"));
    // Checked before the password, so that a missing address is reported at once instead of after
    // waiting for input.
    if (email.isEmpty()) fail(QStringLiteral("--data-file needs --email."));
    const QString password = passwordFrom(parser);
    error =
        QCoro::waitFor(guarded(intoAccount(parser.value(QStringLiteral("data-file")), seed, sizes, email, password)));
  } else {
    // Both guest targets share this step and differ only in where the finished document goes.
    const workspace::Workspace w =
        workspace::generate(seed, sizes, {.email = QString::fromLatin1(kGuestEmail), .uid = std::nullopt});
    std::string document = workspace::guestBackupJson(w);
    if (parser.isSet(QStringLiteral("guest-backup"))) {
      // QSaveFile writes to a temporary file and puts it in place on commit, so an existing backup
      // is kept if opening or writing fails. A short write counts as a failure too.
      QSaveFile file(parser.value(QStringLiteral("guest-backup")));
      if (!file.open(QIODevice::WriteOnly) ||
          file.write(document.data(), static_cast<qint64>(document.size())) != static_cast<qint64>(document.size()) ||
          !file.commit()) {
        fail(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
      }
    } else {
      error = QCoro::waitFor(
          guarded(intoGuestPreferences(parser.value(QStringLiteral("guest-data-file")), std::move(document))));
    }
  }
  if (!error.isEmpty()) fail(error);
  std::fprintf(stderr, "done in %.1f s\n", static_cast<double>(timer.elapsed()) / 1000.0);
  return 0;
}
