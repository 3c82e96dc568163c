#include "backend/embedded/embedded_backend.h"

#include "backend/embedded/accounts.h"
#include "backend/embedded/documents.h"
#include "backend/embedded/engine.h"
#include "backend/embedded/preferences.h"

#include <QDir>
#include <QStandardPaths>

namespace venquil::backend::embedded {

QString EmbeddedBackend::defaultPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("venquil.sqlite"));
}

EmbeddedBackend::EmbeddedBackend(Options options)
    : path_(options.path.isEmpty() ? defaultPath() : options.path),
      engine_(
          std::make_unique<Engine>(path_, options.readOnly ? Connection::Mode::readOnly : Connection::Mode::readWrite)),
      signIn_(std::make_unique<EmbeddedSignInService>(*engine_, options)),
      documents_(std::make_unique<EmbeddedDocumentDatabase>(*engine_, *signIn_)),
      preferences_(std::make_unique<EmbeddedPreferencesStore>(*engine_)) {}

// The services go first; the engine last, after waiting for its worker.
EmbeddedBackend::~EmbeddedBackend() = default;

SignInService& EmbeddedBackend::signIn() { return *signIn_; }
DocumentDatabase& EmbeddedBackend::documents() { return *documents_; }
PreferencesStore& EmbeddedBackend::preferences() { return *preferences_; }

}  // namespace venquil::backend::embedded
