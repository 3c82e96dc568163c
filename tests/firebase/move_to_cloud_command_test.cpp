// The venquil-move-to-cloud command itself, run as its user runs it, against
// the real Authentication and Cloud Firestore emulators that
// tests/firebase/with_emulators.sh starts: its exit status, what it prints,
// and what it leaves in the cloud.
#include "backend/firebase/firebase_sign_in.h"
#include "backend/firebase/firestore_database.h"
#include "services/firestore_service.h"
#include "support/async.h"
#include "support/embedded_fixture.h"
#include "support/print.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QProcess>

// The command is built with the window tests only (it links the app's
// backend).
#ifdef VENQUIL_MOVE_TO_CLOUD_PATH

namespace venquil::test {
namespace {

using backend::firebase::AuthOptions;
using backend::firebase::FirebaseSignInService;
using backend::firebase::FirestoreDocumentDatabase;
using backend::firebase::FirestoreOptions;

// Answers every token request with the literal "owner", which the Firestore emulator accepts as an
// administrator that the security rules don't bind. Reads made through it therefore show what is
// really stored, whoever owns it.
class EmulatorOwner : public backend::firebase::IdTokenSource {
 public:
  QCoro::Task<QString> idToken(bool) override { co_return u"owner"_qs; }
};

// The result of one run. exitCode stays -1 unless the process exits normally, so a crash can't
// pass for the 0 or 1 that the tests expect.
struct CommandRun {
  int exitCode = -1;
  QStringList lines;
};

// An account with two companies in a data file; cloud accounts made in the
// Authentication emulator; a project of its own in the Firestore emulator.
class MoveToCloudCommand : public EmbeddedFixture {
 protected:
  // Fills the data file first and makes the admin client last, since that client needs the
  // projectId chosen here. A failed ASSERT ends the set-up, and GoogleTest then skips the test
  // body.
  void SetUp() override {
    EmbeddedFixture::SetUp();
    ASSERT_FALSE(authHost().isEmpty()) << "run through tests/firebase/with_emulators.sh";
    ASSERT_FALSE(firestoreHost().isEmpty()) << "run through tests/firebase/with_emulators.sh";
    static int projects = 0;
    // Process id plus counter gives each test its own project, for example demo-move-4711-1 and
    // then demo-move-4711-2. The emulator keeps projects apart, so records left by one test can't
    // alter the counts of another.
    projectId = u"demo-move-%1-%2"_qs.arg(QCoreApplication::applicationPid()).arg(++projects);
    {
      // The block ends this process's use of the data file before run() starts a second process on
      // it.
      auto local = open();
      from = await(local->signIn().createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs)).uid();
      FirestoreService records(local->documents());
      for (const QString& c : {u"c1"_qs, u"c2"_qs}) {
        await(records.saveCompany(
            Company({.id = c, .name = u"Acme "_qs + c, .ownerEmail = u"ann@example.com"_qs, .ownerUid = from})));
        await(records.saveStaff(Staff({.id = u"s-"_qs + c, .companyId = c, .name = u"Ann"_qs, .role = u"owner"_qs})));
        // Twelve balanced entries per company: i = 3 gives j3-c1 with 103 cents on both sides. The
        // company id in the record id keeps the entries of c1 and c2 from overwriting each other.
        // The tests expect exactly these 12, and the one staff member, in the cloud.
        for (int i = 0; i < 12; ++i) {
          await(records.saveJournalEntry(
              JournalEntry({.id = u"j%1-"_qs.arg(i) + c,
                            .companyId = c,
                            .date = DateTime::local(2025, 3, 5, 10),
                            .lines = {JournalLine({.accountId = u"a1"_qs, .debitCents = 100 + i}),
                                      JournalLine({.accountId = u"a2"_qs, .creditCents = 100 + i})}})));
        }
      }
    }
    admin = std::make_unique<FirestoreDocumentDatabase>(network, emulatorOwner, firestoreOptions());
  }

  static QString authHost() { return qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST"); }
  static QString firestoreHost() { return qEnvironmentVariable("FIRESTORE_EMULATOR_HOST"); }
  FirestoreOptions firestoreOptions() const {
    return FirestoreOptions{.projectId = projectId, .origin = QUrl(u"http://"_qs + firestoreHost())};
  }

  // A Firebase account, signed up in the emulator; its uid.
  QString cloudAccount(const QString& email, FirebaseSignInService** keep = nullptr) {
    auto signIn =
        std::make_unique<FirebaseSignInService>(network, secrets, AuthOptions::emulator(authHost(), u"test-key"_qs));
    const QString uid = await(signIn->createUserWithEmailAndPassword(email, u"cloud-pass"_qs)).uid();
    if (keep != nullptr) *keep = signIn.get();
    accounts.push_back(std::move(signIn));
    return uid;
  }

  // The command with both passwords on its standard input, as a user types
  // them.
  CommandRun run(const QString& cloudEmail, const QByteArray& passwords) {
    QProcess command;
    // Error output is merged in, so a refusal is found in lines whichever channel carries it.
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(QString::fromUtf8(VENQUIL_MOVE_TO_CLOUD_PATH),
                  {u"--data-file"_qs, path(), u"--email"_qs, u"ann@example.com"_qs, u"--cloud-email"_qs, cloudEmail,
                   u"--project"_qs, projectId, u"--api-key"_qs, u"test-key"_qs, u"--auth-emulator"_qs, authHost(),
                   u"--firestore-emulator"_qs, firestoreHost()});
    EXPECT_TRUE(command.waitForStarted(10000));
    command.write(passwords);
    // Closing the input sends what was written and then end of file, so a command that asks for
    // more than two lines doesn't wait for them.
    command.closeWriteChannel();
    EXPECT_TRUE(command.waitForFinished(60000));
    CommandRun done;
    done.exitCode = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
    // Empty parts are dropped, so the final newline adds no line and the tests can index lines
    // directly.
    done.lines = QString::fromLocal8Bit(command.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return done;
  }

  qsizetype countOf(const QString& collection, const QString& companyId) {
    return await(admin->query(collection, backend::FieldFilter::equals(u"companyId"_qs, companyId))).size();
  }

  QString projectId;
  QString from;
  QNetworkAccessManager network;
  backend::MemorySecretStore secrets;
  std::vector<std::unique_ptr<FirebaseSignInService>> accounts;
  EmulatorOwner emulatorOwner;
  // Declared after network and emulatorOwner, which it is built on, so it is destroyed before
  // them.
  std::unique_ptr<FirestoreDocumentDatabase> admin;
};

QString dump(const CommandRun& r) { return r.lines.join(u'\n'); }

TEST_F(MoveToCloudCommand, CopiesTheAccountUnderTheCloudAccountAndARerunChangesNothing) {
  const QString email = u"ann-%1@example.com"_qs.arg(projectId);
  const QString uid = cloudAccount(email);
  // The second round must meet the same expectations as the first: a rerun that added records
  // instead of writing the same ones would show 24 entries, not 12.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const CommandRun done = run(email, "secret1\ncloud-pass\n");
    ASSERT_EQ(done.exitCode, 0) << dump(done).toStdString();
    // Heading, number of companies, one line for each of two companies, and the closing line make
    // 5. This must be fatal, because the checks below index up to lines[4].
    ASSERT_EQ(done.lines.size(), 5) << dump(done).toStdString();
    EXPECT_EQ(done.lines[0],
              u"Copying the companies of ann@example.com into the Firebase account %1 (project %2)."_qs.arg(email,
                                                                                                            projectId));
    EXPECT_EQ(done.lines[1], u"2 companies to copy."_qs);
    for (int c = 1; c <= 2; ++c) {
      // Company lines follow the two opening ones, so c1 is at lines[2] and c2 at lines[3].
      const QString line = done.lines[1 + c];
      EXPECT_TRUE(line.startsWith(u"Copied \"Acme c%1\" (c%1): 1 staff, 0 invoices"_qs.arg(c))) << line.toStdString();
      EXPECT_TRUE(line.contains(u", 12 journalEntries"_qs)) << line.toStdString();
    }
    EXPECT_EQ(done.lines[4], u"Done: 2 companies copied."_qs);

    for (const QString& c : {u"c1"_qs, u"c2"_qs}) {
      const backend::Documents company = await(admin->get(u"companies"_qs, c));
      ASSERT_EQ(company.size(), 1);
      const Company copied = Company::fromJson(company.data(0));
      EXPECT_EQ(copied.ownerUid(), uid);
      EXPECT_EQ(copied.ownerEmail(), email);
      EXPECT_EQ(countOf(u"staff"_qs, c), 1);
      EXPECT_EQ(countOf(u"journalEntries"_qs, c), 12);
    }
  }
}

// Refusals end the command with status 1 and a sentence, never a success.
TEST_F(MoveToCloudCommand, AHeldCompanyIdOrAWrongPasswordStopsItWithStatusOne) {
  FirebaseSignInService* holder = nullptr;
  const QString theirs = cloudAccount(u"held-%1@example.com"_qs.arg(projectId), &holder);
  // Signed in as the holder rather than the admin, so c2 is saved as that account's own company.
  FirestoreDocumentDatabase holderDb(network, *holder, firestoreOptions());
  FirestoreService holderService(holderDb);
  const Company held({.id = u"c2"_qs, .name = u"Theirs"_qs, .ownerEmail = u"held@example.com"_qs, .ownerUid = theirs});
  await(holderService.saveCompany(held));

  const QString email = u"ann-%1@example.com"_qs.arg(projectId);
  cloudAccount(email);

  // Only the first password, the one for the data file, is wrong here. The count of c1 has to be
  // checked before the next run, which does copy that company.
  const CommandRun wrong = run(email, "not-it\ncloud-pass\n");
  EXPECT_EQ(wrong.exitCode, 1) << dump(wrong).toStdString();
  ASSERT_FALSE(wrong.lines.isEmpty());
  EXPECT_TRUE(wrong.lines.last().startsWith(u"Stopped: "_qs)) << dump(wrong).toStdString();
  EXPECT_EQ(countOf(u"journalEntries"_qs, u"c1"_qs), 0);

  const CommandRun refused = run(email, "secret1\ncloud-pass\n");
  EXPECT_EQ(refused.exitCode, 1) << dump(refused).toStdString();
  ASSERT_FALSE(refused.lines.isEmpty());
  EXPECT_TRUE(refused.lines.last().startsWith(u"Stopped: permission-denied: "_qs)) << dump(refused).toStdString();
  // The first company went in whole; the held one is still theirs, alone.
  EXPECT_EQ(countOf(u"journalEntries"_qs, u"c1"_qs), 12);
  EXPECT_EQ(countOf(u"journalEntries"_qs, u"c2"_qs), 0);
  EXPECT_EQ(countOf(u"staff"_qs, u"c2"_qs), 0);
  const backend::Documents still = await(admin->get(u"companies"_qs, u"c2"_qs));
  ASSERT_EQ(still.size(), 1);
  // Comparing the whole record shows that the refused run changed no field of the holder's
  // company, such as its name or owner.
  EXPECT_EQ(Company::fromJson(still.data(0)), held);
}

}  // namespace
}  // namespace venquil::test

#endif
