#pragma once
// The backend of the running program and the services over it, made once at
// start-up: the embedded engine by default, the cloud when the build names a
// Firebase project.
#include <QString>
#include <memory>

#include "backend/embedded/embedded_backend.h"
#include "backend/google/api_authorization.h"
#include "backend/google/google_sign_in.h"
#include "services/firestore_service.h"
#include "services/google_drive_service.h"
#include "services/mock_db_service.h"

namespace venquil {

struct BackendOptions {
  // The Firebase project of the build; empty for the embedded engine.
  QString firebaseProject;
  // The embedded engine's file; empty: its default place.
  QString dataPath;
  // Tests lower it; 0 keeps the engine's default.
  int passwordHashIterations = 0;
};

class AppBackend {
 public:
  // The options the program was built with.
  static BackendOptions buildOptions();

  // Opens the backend, makes the store the shared instance and the sign-in
  // service the default of AuthService. Throws BackendError with a readable
  // text when the backend cannot be used.
  explicit AppBackend(const BackendOptions& options);
  ~AppBackend();
  AppBackend(const AppBackend&) = delete;
  AppBackend& operator=(const AppBackend&) = delete;

  [[nodiscard]] backend::SignInService& signIn() { return embedded_->signIn(); }
  [[nodiscard]] MockDbService& store() { return *store_; }
  [[nodiscard]] backend::google::GoogleAccountSignIn* google() { return google_.get(); }
  [[nodiscard]] GoogleDriveService* drive() { return drive_.get(); }
  // The Google account choice of the Drive backups, apart from the sign-in's.
  [[nodiscard]] backend::google::GoogleAccountSignIn* driveSignIn() { return &driveAuth_->signIn(); }

 private:
  std::unique_ptr<backend::embedded::EmbeddedBackend> embedded_;
  std::unique_ptr<FirestoreService> cloud_;
  std::unique_ptr<MockDbService> store_;
  std::unique_ptr<backend::google::BrowserOpener> browser_;
  std::unique_ptr<backend::google::LoopbackGoogleSignIn> google_;
  std::unique_ptr<backend::google::ApiAuthorization> driveAuth_;
  std::unique_ptr<GoogleDriveService> drive_;
};

}  // namespace venquil
