// The Drive backup against Google and Drive played on loopback: the account
// choice in a browser, the file found, created, replaced and downloaded, and
// the answers that are retried and those that are not.
#include "core/log.h"
#include "services/google_drive_service.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "backend/google/api_authorization.h"
#include "services/backup_document.h"
#include "services/mock_db_service.h"
#include "support/async.h"
#include "support/fake_drive.h"
#include "support/fake_google.h"
#include "support/store_fixture.h"

namespace venquil::test {
namespace {

using backend::google::ApiAuthorization;
using backend::google::DriveClientOptions;
using backend::google::GoogleSignInOptions;
using fake_google::FakeGoogle;
using fake_google::HttpClientBrowser;

const QString kHashedPin = QStringLiteral("pbkdf2-sha256$10$00112233445566778899aabbccddeeff$") + QString(64, u'a');

// A coroutine that finishes at once with the given answer, so that a plain lambda can serve as the
// restore question. The answer is taken by value and lives in the coroutine's own frame.
QCoro::Task<bool> answered(bool yes) { co_return yes; }

// Builds one company, one owner and the given number of invoices, and leaves the other lists
// empty. The content depends only on the count, so two calls with the same number give equal
// lists. Each amount matches its items: 2 × 60.25 + 1 × 0 = 120.5.
WorkspaceLists workspace(int invoices) {
  WorkspaceLists lists;
  const QString companyId = QStringLiteral("c1");
  lists.of<Company>() = {Company({.id = companyId, .name = QStringLiteral("Acme"), .ownerEmail = u"ann@x.org"_qs})};
  lists.of<Staff>() = {Staff({.id = u"s1"_qs, .companyId = companyId, .role = u"owner"_qs, .pin = kHashedPin})};
  for (int i = 0; i < invoices; ++i) {
    lists.of<Invoice>().append(Invoice({.id = QStringLiteral("inv%1").arg(i),
                                        .companyId = companyId,
                                        .customerName = QStringLiteral("Customer %1").arg(i),
                                        .amount = 120.5,
                                        .date = u"2025-03-05T00:00:00.000"_qs,
                                        .description = QStringLiteral("Work done in March, item %1").arg(i),
                                        .items = {InvoiceItem({.name = u"Hour"_qs, .qty = 2, .rate = 60.25}),
                                                  InvoiceItem({.name = u"Travel"_qs, .qty = 1, .rate = 0})},
                                        .companyNameSnapshot = u"Acme"_qs,
                                        .customerEmailSnapshot = QStringLiteral("customer%1@example.com").arg(i)}));
  }
  return lists;
}

// The expected outcomes for the comparisons below. Kind and message are compared together, so the
// right text with the wrong kind still fails.
DriveOutcome done(QString message) { return {.kind = DriveOutcome::Kind::done, .message = std::move(message)}; }
DriveOutcome failed(QString message) { return {.kind = DriveOutcome::Kind::failed, .message = std::move(message)}; }

class DriveBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    // The sign-in and the store start with the same person. The last test changes only the store's
    // address to play another user.
    fake.signIn.setUser(backend::User(u"uid-ann"_qs, u"ann@x.org"_qs));
    fake.store.setCurrentUserEmail(u"ann@x.org"_qs);
  }

  // The store holds `lists`, as after a load.
  void holds(const WorkspaceLists& lists) {
    // The lists go in through the real backup encoding and restore, and they replace what the
    // store held: holds(workspace(0)) leaves no invoices. The restore returns nullopt on success.
    // A failed assertion leaves only this helper, and the test itself goes on.
    const std::string text = backup::encodeDriveForm(lists, u"2025-01-01T00:00:00.000"_qs);
    ASSERT_EQ(await(fake.store.restoreFromBackup(QByteArray::fromStdString(text))), std::nullopt);
  }

  // Collects just the three kinds that workspace() fills, for comparing the store before and after
  // a step.
  [[nodiscard]] WorkspaceLists lists() const {
    WorkspaceLists l;
    l.of<Company>() = fake.store.allCompanies();
    l.of<Staff>() = fake.store.allStaff();
    l.of<Invoice>() = fake.store.allInvoices();
    return l;
  }

  [[nodiscard]] int driveRequests() const { return static_cast<int>(drive.server.requests.size()); }

  // Both endpoints point at the fake Google server. The scopes form one text separated by a space,
  // hence the blank after "email".
  static GoogleSignInOptions googleOptions(const FakeGoogle& google) {
    return GoogleSignInOptions{.clientId = fake_google::kClientId,
                               .authorizationEndpoint = google.server.url(QStringLiteral("/auth")),
                               .tokenEndpoint = google.server.url(QStringLiteral("/token")),
                               .scopes = QStringLiteral("email ") + backend::google::kDriveFileScope};
  }
  static DriveClientOptions driveOptions(const FakeDrive& drive) {
    DriveClientOptions options;
    options.apiHost = drive.host();
    // With chunks of 1 MiB, the large backup of over 12,000,000 bytes needs at least 12 of them,
    // so a drop at the third falls in the middle of the upload.
    options.chunkBytes = 1024 * 1024;
    // Waits of 1 to 4 milliseconds let the tests run through every retry without slowing down.
    options.firstBackoff = std::chrono::milliseconds(1);
    options.maxBackoff = std::chrono::milliseconds(4);
    return options;
  }

  // The order of these members matters. The authorization is built from the fake Google's
  // addresses and the browser, and the service from the store, the authorization and the fake
  // Drive's host, so each must come after what it uses.
  StoreOverFakes<> fake;
  FakeGoogle google;
  HttpClientBrowser browser;
  ApiAuthorization auth{googleOptions(google), browser};
  FakeDrive drive;
  GoogleDriveService service{fake.store, auth, driveOptions(drive)};
  LogCapture log;
};

TEST_F(DriveBackupTest, ACancelledAccountChoiceSendsNothingToDrive) {
  google.consent = fake_google::Consent::deny;
  EXPECT_EQ(await(service.backupToDrive()), failed(QStringLiteral("Sign-in failed or was cancelled.")));
  EXPECT_EQ(await(service.restoreFromDrive({})), failed(QStringLiteral("Sign-in failed or was cancelled.")));
  // A client refused by Google must read the same to the user as a denied consent.
  google.consent = fake_google::Consent::refuseClient;
  EXPECT_EQ(await(service.backupToDrive()), failed(QStringLiteral("Sign-in failed or was cancelled.")));
  // None of the three attempts got as far as a code to exchange, so neither Drive nor the token
  // endpoint was asked for anything.
  EXPECT_EQ(driveRequests(), 0);
  EXPECT_EQ(google.count("/token"), 0);
}

TEST_F(DriveBackupTest, TheFirstBackupCreatesTheFileAndTheNextReplacesIt) {
  holds(workspace(2));
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ New backup created on Google Drive!")));
  ASSERT_EQ(drive.files.size(), 1);
  EXPECT_EQ(drive.files[0].name, QStringLiteral("venquil_backup.json"));
  // The Drive form: compact, the first seven lists, the time, then the
  // payments, which came later; no version.
  const json::Document doc = json::parse(drive.files[0].content.toStdString());
  // RapidJSON keeps members in the order of the text, so this compares the order in which the
  // lists were written as well as their names.
  QStringList keys;
  for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
    keys << QString::fromUtf8(it->name.GetString());
  EXPECT_EQ(keys, (QStringList{u"companies"_qs, u"staff"_qs, u"invoices"_qs, u"clients"_qs, u"catalogItems"_qs,
                               u"accounts"_qs, u"journalEntries"_qs, u"timestamp"_qs, u"payments"_qs}));
  EXPECT_FALSE(drive.files[0].content.contains('\n'));

  // A different number of invoices makes the replacement visible: the file must hold 3 afterwards,
  // and there must still be one file.
  holds(workspace(3));
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ Backup updated on Google Drive!")));
  ASSERT_EQ(drive.files.size(), 1);
  EXPECT_EQ(json::parse(drive.files[0].content.toStdString())["invoices"].Size(), 3u);
  // Backups this small go up in a single multipart request, whether they create the file or
  // replace it.
  EXPECT_EQ(drive.uploadTypes, (QList<QByteArray>{"multipart", "multipart"}));
  // One account choice for the run, with the Drive scope.
  EXPECT_EQ(google.count("/auth"), 1);
  // The scope is spelled out here instead of using the constant, so a change to the constant is
  // noticed.
  EXPECT_EQ(google.last("/auth")->queryValue(u"scope"_qs), u"email https://www.googleapis.com/auth/drive.file"_qs);

  // And it comes back.
  holds(workspace(0));
  // An empty question means that the restore goes ahead without asking. The store was emptied just
  // before, so the 3 invoices can only come from Drive.
  EXPECT_EQ(await(service.restoreFromDrive({})), done(QStringLiteral("Successfully restored from Google Drive!")));
  EXPECT_EQ(fake.store.allInvoices().size(), 3);
  // After a restore no company is selected, even though the backup contains one.
  EXPECT_EQ(fake.store.currentCompany(), std::nullopt);
}

TEST_F(DriveBackupTest, TheRestoreAsksWithTheBackupsTimeAndCountsAndANoChangesNothing) {
  const QByteArray backupText =
      QByteArray::fromStdString(backup::encodeDriveForm(workspace(2), u"2025-06-07T08:09:10.000"_qs));
  drive.files = {{.id = u"a"_qs, .name = u"venquil_backup.json"_qs, .content = backupText}};
  holds(workspace(0));
  const WorkspaceLists before = lists();
  QList<BackupSummary> asked;
  bool yes = false;
  // The answer is captured by reference, so the same question says no the first time and yes once
  // the variable is changed. Each summary is kept to check what the user would be shown.
  const RestoreQuestion ask = [&asked, &yes](BackupSummary summary) {
    asked << summary;
    return answered(yes);
  };

  // Declining is an outcome of its own, neither done nor failed, and its message is empty.
  EXPECT_EQ(await(service.restoreFromDrive(ask)), DriveOutcome{.kind = DriveOutcome::Kind::declined})
      << "a no has nothing to tell";
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].madeAt, u"2025-06-07T08:09:10.000"_qs);
  EXPECT_EQ(asked[0].count<Invoice>(), 2);
  EXPECT_EQ(asked[0].companyNames, QStringList{u"Acme"_qs});
  // The backup has 2 invoices and the store none, so a restore that ran before the answer would
  // show here.
  EXPECT_EQ(lists(), before);

  yes = true;
  EXPECT_EQ(await(service.restoreFromDrive(ask)), done(QStringLiteral("Successfully restored from Google Drive!")));
  // The second restore asks again; the earlier no is not remembered.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(fake.store.allInvoices().size(), 2);
}

TEST_F(DriveBackupTest, TrashedFilesAreNotFoundAndOfSeveralTheFirstIsUsed) {
  const QByteArray backupText = QByteArray::fromStdString(backup::encodeDriveForm(workspace(1), u"t"_qs));
  // The only file with the right name is in the trash. The restore must report that there is no
  // backup, and the next backup must create a second file instead of writing to this one.
  drive.files = {{.id = u"old"_qs, .name = u"venquil_backup.json"_qs, .content = backupText, .trashed = true}};
  EXPECT_EQ(await(service.restoreFromDrive({})), failed(QStringLiteral("No backup found in your Google Drive.")));
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ New backup created on Google Drive!")));
  ASSERT_EQ(drive.files.size(), 2);
  EXPECT_EQ(drive.files[0].content, backupText);  // the one in the trash is left alone

  // Several: the first the search gives is read and replaced.
  drive.files = {{.id = u"a"_qs, .name = u"venquil_backup.json"_qs, .content = backupText},
                 {.id = u"b"_qs, .name = u"venquil_backup.json"_qs, .content = "{}"}};
  EXPECT_EQ(await(service.restoreFromDrive({})), done(QStringLiteral("Successfully restored from Google Drive!")));
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ Backup updated on Google Drive!")));
  // The second file of the same name keeps its content, so the backup was written to the first one
  // only.
  EXPECT_EQ(drive.files[1].content, "{}");
}

TEST_F(DriveBackupTest, ADriveFileThatIsNotABackupIsReportedWithTheStoresMessage) {
  struct Case {
    QByteArray content;
    QString message;
  };
  // Three different ways to fail: valid JSON that is not a backup, text that is not JSON at all,
  // and a byte 0xFF, which never occurs in UTF-8. The last has its own message, without the
  // store's "Restore error" part.
  const Case cases[] = {
      {R"({"companies":[],"timestamp":"x"})", u"Restore failed: Invalid backup format."_qs},
      {"not json", u"Restore failed: Restore error: the text is not valid JSON (Invalid value. At byte 1.)"_qs},
      {"{\"companies\":[\"\xff\"]}", u"Restore failed: the backup on Google Drive is not UTF-8 text."_qs},
  };
  for (const Case& c : cases) {
    drive.files = {{.id = u"a"_qs, .name = u"venquil_backup.json"_qs, .content = c.content}};
    EXPECT_EQ(await(service.restoreFromDrive({})), failed(c.message));
  }
  // A 204 is a success without a body. It must be reported as an unexpected answer and not be
  // treated as an empty backup.
  drive.scripted.append({"GET /drive/v3/files/a", HttpResponse{.status = 204}});
  EXPECT_EQ(await(service.restoreFromDrive({})), failed(QStringLiteral("Unexpected response format from Drive API.")));
}

TEST_F(DriveBackupTest, ALargeBackupGoesResumableSurvivesADroppedConnectionAndComesBackIntact) {
  const WorkspaceLists large = workspace(17000);
  holds(large);
  drive.dropChunk = 3;
  // 256 KiB of the 1 MiB chunk are kept although the connection broke. The upload therefore has to
  // continue from what the server really holds; starting at either end of the chunk would repeat
  // or skip bytes.
  drive.keptOfDropped = 256 * 1024;  // a part of the chunk arrived

  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ New backup created on Google Drive!")));

  ASSERT_EQ(drive.files.size(), 1);
  // Makes sure that the sample is large enough to test the resumable path with many chunks.
  EXPECT_GT(drive.files[0].content.size(), 12 * 1000 * 1000);
  EXPECT_EQ(drive.uploadTypes, QList<QByteArray>{"resumable"});
  EXPECT_GE(drive.dropped, 2);
  const auto asked =
      std::count_if(drive.server.requests.cbegin(), drive.server.requests.cend(),
                    [](const HttpRequest& r) { return r.headers.value("content-range").startsWith("bytes */"); });
  EXPECT_EQ(asked, 1);
  // The stored file is read back without the service and compared invoice by invoice, so bytes
  // lost or doubled at the break would be found.
  const backup::ReadBackup read = backup::read(drive.files[0].content.toStdString());
  EXPECT_EQ(read.lists.of<Invoice>(), large.of<Invoice>());

  holds(workspace(0));
  EXPECT_EQ(await(service.restoreFromDrive({})), done(QStringLiteral("Successfully restored from Google Drive!")));
  EXPECT_EQ(fake.store.allInvoices(), large.of<Invoice>());

  // A replacement goes resumable too, under the same file.
  drive.dropChunk = 0;
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ Backup updated on Google Drive!")));
  EXPECT_EQ(drive.uploadTypes, (QList<QByteArray>{"resumable", "resumable"}));
}

TEST_F(DriveBackupTest, PassingTroubleIsRetriedAndARefusalIsNot) {
  struct Case {
    const char* name;
    QList<HttpResponse> answers;  // to the search, before the real one
    QString message;
    int searches;
  };
  // Two of these errors share the status 403 and differ only in the reason. The rate limit is
  // retried and the missing permission is not, so the status alone cannot decide.
  const auto rate = FakeDrive::error(403, u"userRateLimitExceeded"_qs, u"User Rate Limit Exceeded."_qs);
  const auto denied = FakeDrive::error(403, u"insufficientPermissions"_qs, u"The user does not have access."_qs);
  const auto busy = FakeDrive::error(503, u"backendError"_qs, u"Backend Error"_qs);
  const auto many = FakeDrive::error(429, u"rateLimitExceeded"_qs, u"Too many requests"_qs);
  const Case cases[] = {
      {"503 then fine", {busy}, u"✅ New backup created on Google Drive!"_qs, 2},
      {"rate limit 403 then fine", {rate}, u"✅ New backup created on Google Drive!"_qs, 2},
      {"dropped then fine", {HttpResponse{.drop = true}}, u"✅ New backup created on Google Drive!"_qs, 2},
      {"permission 403", {denied}, u"Backup failed: Google Drive answered 403: The user does not have access."_qs, 1},
      {"429 every time",
       {many, many, many, many, many, many},
       u"Backup failed: Google Drive answered 429: Too many requests"_qs,
       6},
  };
  for (const Case& c : cases) {
    // Files and recorded requests are cleared for each case. Otherwise a later success would say
    // "updated" instead of "created", and the searches of earlier cases would be counted too.
    drive.files.clear();
    drive.server.requests.clear();
    for (const HttpResponse& answer : c.answers)
      drive.scripted.append({"GET /drive/v3/files", answer});
    const DriveOutcome outcome = await(service.backupToDrive());
    EXPECT_EQ(outcome.message, c.message) << c.name;
    // The check mark at the start of the expected message also tells whether the case should
    // succeed, so the table needs no separate column for it.
    EXPECT_EQ(outcome.isDone(), c.message.startsWith(u"✅")) << c.name;
    // The path is compared in full, so requests for a single file, whose path goes on with an id,
    // are not counted as searches.
    const auto searches = std::count_if(drive.server.requests.cbegin(), drive.server.requests.cend(),
                                        [](const HttpRequest& r) { return r.path == "/drive/v3/files"; });
    EXPECT_EQ(searches, c.searches) << c.name;
    // A retried backup must leave one file and not two, and a failed one must leave none.
    EXPECT_EQ(drive.files.size(), c.message.startsWith(u"✅") ? 1 : 0) << c.name;
  }
}

TEST_F(DriveBackupTest, AnExpiredTokenIsRenewedOnceAndARevokedOneAsksForTheAccountAgain) {
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ New backup created on Google Drive!")));
  // Drive now accepts only the renewed token, so the one the service holds is refused. It has to
  // fetch a new one with the refresh token and repeat the request, without the user noticing.
  drive.validToken = fake_google::kRenewedAccessToken;  // the first one expired
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ Backup updated on Google Drive!")));
  EXPECT_EQ(google.count("/token"), 2);  // the code, then one renewal
  EXPECT_EQ(google.last("/token")->formValue(u"grant_type"_qs), u"refresh_token"_qs);

  // Revoked: the renewal fails, nothing is retried, and the next backup
  // asks for the account again.
  drive.validToken = u"yet-another"_qs;
  google.refreshTokenValid = false;
  EXPECT_EQ(await(service.backupToDrive()),
            failed(QStringLiteral("Backup failed: Google Drive no longer accepts this sign-in. Please try again.")));
  // The failed backup does not open the browser by itself; the count is still that of the first
  // sign-in.
  EXPECT_EQ(google.count("/auth"), 1);
  // A new account choice hands out the first access token again, so Drive has to accept that one.
  // The refresh token stays invalid, which means that the success below comes from a new sign-in
  // and not from a renewal.
  drive.validToken = fake_google::kAccessToken;
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ Backup updated on Google Drive!")));
  EXPECT_EQ(google.count("/auth"), 2);
}

TEST_F(DriveBackupTest, AnotherUserLaterInTheRunIsAskedForTheirOwnAccount) {
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ New backup created on Google Drive!")));
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ Backup updated on Google Drive!")));
  EXPECT_EQ(google.count("/auth"), 1);
  // Only the store's user changes; the old tokens would still work. The service must notice the
  // other address and ask for an account, or Bob's backup would go to Ann's Drive.
  fake.store.setCurrentUserEmail(u"bob@y.org"_qs);
  // The message says "updated" because the fake Drive keeps one set of files for whoever signs in.
  EXPECT_EQ(await(service.backupToDrive()), done(QStringLiteral("✅ Backup updated on Google Drive!")));
  EXPECT_EQ(google.count("/auth"), 2);
  // Nothing of a token reaches the log.
  for (const QString& line : log.lines()) {
    // The lines cover all three backups and both account choices, so access and refresh tokens are
    // looked for in everything logged during the test.
    EXPECT_FALSE(line.contains(fake_google::kAccessToken)) << line.toStdString();
    EXPECT_FALSE(line.contains(fake_google::kRefreshToken)) << line.toStdString();
  }
}

}  // namespace
}  // namespace venquil::test
