// A company of Ann's with an owner and an admin, loaded into a store over the
// fakes, a recording context, and file dialogs that answer from a queue: what
// the company and profile settings' state tests start from.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <stdexcept>

#include "core/json.h"
#include "services/file_dialogs.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/stand_in_pictures.h"
#include "support/store_fixture.h"

namespace venquil::test {

// Each openFile takes the next answer; a `failure` throws it instead.
class QueuedFileDialogs : public FileDialogs {
 public:
  std::deque<std::optional<QString>> answers;
  QString failure;
  QStringList filters;

  QCoro::Task<std::optional<QString>> openFile(QString, QString filter) override {
    filters << filter;
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString) override { co_return std::nullopt; }
};

class SettingsFixture : public ::testing::Test, public StoreOverFakes<> {
 protected:
  static inline const QString kAnn = QStringLiteral("ann@example.com");

  void SetUp() override { signIn.setUser(backend::User(QStringLiteral("u-ann"), kAnn)); }

  template <typename Record>
  void seed(const QString& collection, const Record& record) {
    json::Document doc;
    doc.CopyFrom(record.toJson(doc.GetAllocator()), doc.GetAllocator());
    database.data[collection][record.id()] = json::toCompact(doc);
  }

  // Loads `company` with its owner (PIN 1234) and admin (PIN 5678), PINs in
  // clear so the checks are quick, and logs `staffId` in.
  void open(const Company& company, const QString& staffId = QStringLiteral("s-owner")) {
    seed(QStringLiteral("companies"), company);
    seed(QStringLiteral("staff"), owner);
    seed(QStringLiteral("staff"), admin);
    await(store.loadCloudData(kAnn));
    await(store.loadCompanyData(company.id()));
    EXPECT_EQ(store.allCompanies().size(), 1) << "the company must be Ann's (ownerUid u-ann)";
    store.setCurrentCompany(company);
    store.setCurrentStaff(staffId == owner.id() ? owner : admin);
    await(store.saveSession());
    database.calls.clear();
  }

  // Turns the event loop until `done` holds, for work started without a
  // task to await (a button's launch); false after five seconds.
  static bool spinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
      // What went with deleteLater from the test's own level, outside any loop.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
  }

  // A file in the test's folder.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
  }

  Staff owner{{.id = QStringLiteral("s-owner"),
               .companyId = QStringLiteral("c1"),
               .name = QStringLiteral("Ann Owner"),
               .role = QStringLiteral("owner"),
               .pin = QStringLiteral("1234")}};
  Staff admin{{.id = QStringLiteral("s-admin"),
               .companyId = QStringLiteral("c1"),
               .name = QStringLiteral("Bob Admin"),
               .role = QStringLiteral("admin"),
               .pin = QStringLiteral("5678")}};
  ScriptedGoogle google;
  RecordingContext context;
  QueuedFileDialogs files;
  QTemporaryDir folder;
  StandInPictures standInPictures;
};

}  // namespace venquil::test
