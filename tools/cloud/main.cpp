// venquil-move-to-cloud: copies one account's companies and records from an
// embedded data file into a Firebase account. Both passwords are read from
// standard input, one a line, so that they never show in a process list.
#include "cloud_move.h"

#include "app/app_backend.h"
#include "backend/backend_error.h"
#include "backend/embedded/embedded_backend.h"
#include "backend/firebase/firebase_sign_in.h"
#include "backend/firebase/firestore_database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTextStream>
#include <cstdio>
#include <exception>

namespace {

using namespace venquil;

// Flushed line by line, so that progress shows at once even when standard output is a pipe or a
// file, which the C library would otherwise buffer in blocks.
void print(const QString& line) {
  std::fputs(line.toLocal8Bit().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Passed by value into the coroutines below: their parameters live in the coroutine frame, so the
// texts stay valid across each co_await.
struct Arguments {
  QString dataFile, email, cloudEmail, password, cloudPassword;
  FirebaseSettings firebase;
};

// Signs in on both sides before anything is copied, so a refused password on either side ends the
// run with no document copied. Failures leave as exceptions, for guarded to report.
QCoro::Task<int> run(Arguments a) {
  if (!QFileInfo(a.dataFile).isFile()) {
    throw backend::BackendError(backend::codes::kNotFound, QStringLiteral("There is no data file %1.").arg(a.dataFile));
  }
  // Not read-only: signing in records the sign-in in the file. The records
  // are only read.
  backend::embedded::EmbeddedBackend local(backend::embedded::Options{.path = a.dataFile});
  auto localSignIn = local.signIn().signInWithEmailAndPassword(a.email, a.password);
  const backend::User from = co_await std::move(localSignIn);

  QNetworkAccessManager network;
  // The network, the secret store and the sign-in service are declared before the objects that
  // take them, so they are destroyed after those objects.
  backend::MemorySecretStore secrets;  // this command keeps no session
  backend::firebase::AuthOptions auth =
      a.firebase.authEmulatorHost.isEmpty()
          ? backend::firebase::AuthOptions{}
          : backend::firebase::AuthOptions::emulator(a.firebase.authEmulatorHost, a.firebase.apiKey);
  auth.apiKey = a.firebase.apiKey;
  backend::firebase::FirebaseSignInService cloudSignIn(network, secrets, auth);
  auto signingIn = cloudSignIn.signInWithEmailAndPassword(a.cloudEmail, a.cloudPassword);
  const backend::User to = co_await std::move(signingIn);
  backend::firebase::FirestoreOptions store{.projectId = a.firebase.projectId};
  if (!a.firebase.firestoreEmulatorHost.isEmpty()) {
    store.origin = QUrl(QStringLiteral("http://") + a.firebase.firestoreEmulatorHost);
  }
  backend::firebase::FirestoreDocumentDatabase cloud(network, cloudSignIn, store);
  print(QStringLiteral("Copying the companies of %1 into the Firebase account %2 (project %3).")
            .arg(a.email, a.cloudEmail, a.firebase.projectId));
  // The uids come from the two sign-ins, not from the command line; the typed address stands in
  // only where the signed-in user has none. Both databases are handed over by reference and stay
  // alive as locals of this coroutine until the copy has ended.
  auto moving = cloud_move::moveAccount(local.documents(), cloud_move::Account{from.uid(), a.email}, cloud,
                                        cloud_move::Account{to.uid(), to.email().value_or(a.cloudEmail)}, print);
  const QList<cloud_move::CompanyCopied> copied = co_await std::move(moving);
  print(QStringLiteral("Done: %1 companies copied.").arg(copied.size()));
  co_return 0;
}

// Turns a failure into one printed line and exit code 1; success gives 0, and main returns 2 for
// missing options.
QCoro::Task<int> guarded(Arguments a) {
  try {
    auto running = run(std::move(a));
    const int code = co_await std::move(running);
    co_return code;
  } catch (const std::exception& e) {
    print(QStringLiteral("Stopped: %1").arg(errorText(e)));
  }
  co_return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Copies one account's companies and records from a data file into a Firebase account.\n"
                     "Standard input: the data-file account's password on the first line, the Firebase\n"
                     "account's password on the second. The project settings default to this build's."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("data-file"), QStringLiteral("The embedded data file."), QStringLiteral("file")});
  parser.addOption({QStringLiteral("email"), QStringLiteral("The account in the data file."), QStringLiteral("email")});
  parser.addOption({QStringLiteral("cloud-email"), QStringLiteral("The Firebase account (default: --email)."),
                    QStringLiteral("email")});
  parser.addOption({QStringLiteral("project"), QStringLiteral("Firebase project id."), QStringLiteral("id")});
  parser.addOption({QStringLiteral("api-key"), QStringLiteral("Firebase Web API key."), QStringLiteral("key")});
  parser.addOption({QStringLiteral("auth-emulator"), QStringLiteral("host:port of an Authentication emulator."),
                    QStringLiteral("host")});
  parser.addOption({QStringLiteral("firestore-emulator"), QStringLiteral("host:port of a Firestore emulator."),
                    QStringLiteral("host")});
  // Ends the process itself for --help or an unknown option, so the code below sees only options
  // that parsed.
  parser.process(app);

  Arguments a;
  a.dataFile = parser.value(QStringLiteral("data-file"));
  a.email = parser.value(QStringLiteral("email"));
  a.cloudEmail = parser.isSet(QStringLiteral("cloud-email")) ? parser.value(QStringLiteral("cloud-email")) : a.email;
  a.firebase = AppBackend::buildOptions().firebase;
  // Replaces a built-in setting only when its option was given. An option with an empty value
  // counts as given: an empty --auth-emulator clears a built-in host, while an empty --api-key
  // fails the test below.
  const auto override = [&](const char* option, QString& value) {
    if (parser.isSet(QString::fromLatin1(option))) value = parser.value(QString::fromLatin1(option));
  };
  override("project", a.firebase.projectId);
  override("api-key", a.firebase.apiKey);
  override("auth-emulator", a.firebase.authEmulatorHost);
  override("firestore-emulator", a.firebase.firestoreEmulatorHost);
  // Tested before standard input is read, so an incomplete call ends without waiting for
  // passwords.
  if (a.dataFile.isEmpty() || a.email.isEmpty() || a.firebase.projectId.isEmpty() || a.firebase.apiKey.isEmpty()) {
    print(QStringLiteral("--data-file, --email, a project and an API key are needed (see --help)."));
    return 2;
  }
  QTextStream in(stdin);
  // The order is fixed: data file first, then Firebase. Where the input ends early, readLine gives
  // a null string and the sign-in gets an empty password.
  a.password = in.readLine();
  a.cloudPassword = in.readLine();
  // Runs the event loop until the task ends; the network replies need one, and app.exec() is not
  // called.
  return QCoro::waitFor(guarded(std::move(a)));
}
