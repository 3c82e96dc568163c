#include "backend/secret_store.h"
#include "support/async.h"
#include "support/print.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>

namespace venquil::test {
namespace {

TEST(MemorySecretStore, KeepsReplacesAndForgetsSecrets) {
  backend::MemorySecretStore store;
  EXPECT_EQ(await(store.readSecret(u"drive"_qs)), std::nullopt);
  EXPECT_TRUE(await(store.writeSecret(u"drive"_qs, u"token-1"_qs)));
  EXPECT_TRUE(await(store.writeSecret(u"drive"_qs, u"token-2"_qs)));
  EXPECT_EQ(await(store.readSecret(u"drive"_qs)), u"token-2"_qs);
  await(store.deleteSecret(u"drive"_qs));
  await(store.deleteSecret(u"drive"_qs));
  EXPECT_EQ(await(store.readSecret(u"drive"_qs)), std::nullopt);
}

// Where no credential store answers (as on this test machine, which has no
// session bus), a secret is dropped with a line on the console, and no file
// anywhere in the test folders holds it.
TEST(KeychainSecretStore, WithoutACredentialStoreTheSecretIsNotKeptAnywhere) {
  ensureApplication();
  backend::KeychainSecretStore store(u"venquil-tests"_qs);
  const QString secret = u"refresh-token-7f3a9c"_qs;
  const bool kept = await(store.writeSecret(u"drive"_qs, secret));
  if (kept) {
    // A desktop session with a working credential store: clean up.
    EXPECT_EQ(await(store.readSecret(u"drive"_qs)), secret);
    await(store.deleteSecret(u"drive"_qs));
    GTEST_SKIP() << "a credential store is reachable here";
  }
  EXPECT_EQ(await(store.readSecret(u"drive"_qs)), std::nullopt);
  for (const auto location :
       {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation, QStandardPaths::GenericConfigLocation}) {
    QDirIterator it(QStandardPaths::writableLocation(location), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(f.readAll().contains(secret.toUtf8())) << f.fileName().toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace venquil::test
