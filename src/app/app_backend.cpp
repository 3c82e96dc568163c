#include "app/app_backend.h"

#include "app/build_settings.h"
#include "backend/backend_error.h"
#include "services/auth_service.h"

namespace venquil {

BackendOptions AppBackend::buildOptions() {
  return BackendOptions{.firebaseProject = QString::fromUtf8(app::build::kFirebaseProject)};
}

AppBackend::AppBackend(const BackendOptions& options) {
  if (!options.firebaseProject.isEmpty()) {
    // A build that names a project must not quietly fall back to local data:
    // the user would think their records were in the cloud.
    throw backend::BackendError(
        backend::codes::kUnavailable,
        QStringLiteral("This build names the Firebase project \"%1\", but the Firebase clients are not in this build.")
            .arg(options.firebaseProject));
  }
  backend::embedded::Options engine{.path = options.dataPath,
                                    .googleClientIds = backend::google::googleAudiencesFromBuildSettings()};
  if (options.passwordHashIterations > 0) engine.passwordHashIterations = options.passwordHashIterations;
  embedded_ = std::make_unique<backend::embedded::EmbeddedBackend>(engine);
  cloud_ = std::make_unique<FirestoreService>(embedded_->documents());
  store_ = std::make_unique<MockDbService>(embedded_->signIn(), *cloud_, embedded_->preferences());
  browser_ = std::make_unique<backend::google::SystemBrowserOpener>();
  google_ = std::make_unique<backend::google::LoopbackGoogleSignIn>(
      backend::google::GoogleSignInOptions::fromBuildSettings(), *browser_);
  backend::google::GoogleSignInOptions drive = backend::google::GoogleSignInOptions::fromBuildSettings();
  drive.scopes = QStringLiteral("email ") + backend::google::kDriveFileScope;
  driveAuth_ = std::make_unique<backend::google::ApiAuthorization>(drive, *browser_);
  drive_ = std::make_unique<GoogleDriveService>(*store_, *driveAuth_,
                                                backend::google::DriveClientOptions::fromBuildSettings());
  MockDbService::setInstance(store_.get());
  GoogleDriveService::setInstance(drive_.get());
  AuthService::setDefaults(&embedded_->signIn(), google_.get());
}

AppBackend::~AppBackend() {
  AuthService::setDefaults(nullptr, nullptr);
  if (drive_) GoogleDriveService::setInstance(nullptr);
  if (store_) MockDbService::setInstance(nullptr);
}

}  // namespace venquil
