// The backend of the default build: accounts, documents and preferences in
// one SQLite file on the user's machine, with the access rules a cloud
// deployment would enforce.
#pragma once

#include "backend/document_database.h"
#include "backend/preferences_store.h"
#include "backend/sign_in_service.h"

#include <QStringList>
#include <memory>

namespace venquil::backend::embedded {

class Engine;

// OWASP's figure for PBKDF2-HMAC-SHA256. Each stored hash records its own
// count, so a later change leaves existing passwords usable.
inline constexpr int kPasswordHashIterations = 600'000;
inline constexpr int kMinimumPasswordLength = 6;

struct Options {
  // Empty: defaultPath().
  QString path;
  // Nothing is written; every change fails with a readable error.
  bool readOnly = false;
  int passwordHashIterations = kPasswordHashIterations;
  // The OAuth client ids whose Google id tokens are accepted; empty accepts
  // any audience.
  QStringList googleClientIds;
};

class EmbeddedSignInService;
class EmbeddedDocumentDatabase;
class EmbeddedPreferencesStore;

// Owns the connection and the three services over it. Must outlive every
// operation it started.
class EmbeddedBackend {
 public:
  // "venquil.sqlite" in the user's application-data folder (created when
  // missing).
  static QString defaultPath();

  // Opens or creates the file. Throws BackendError with a readable text when
  // the file cannot be opened or is not a data file of this program.
  explicit EmbeddedBackend(Options options = {});
  ~EmbeddedBackend();

  [[nodiscard]] SignInService& signIn();
  [[nodiscard]] DocumentDatabase& documents();
  [[nodiscard]] PreferencesStore& preferences();
  [[nodiscard]] const QString& path() const { return path_; }

 private:
  QString path_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<EmbeddedSignInService> signIn_;
  std::unique_ptr<EmbeddedDocumentDatabase> documents_;
  std::unique_ptr<EmbeddedPreferencesStore> preferences_;
};

}  // namespace venquil::backend::embedded
