#pragma once
// The backend of the running program and the services over it, made once at
// start-up: the embedded engine by default, Firebase when the build names a
// project.
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

#include "backend/embedded/embedded_backend.h"
#include "backend/firebase/firebase_sign_in.h"
#include "backend/firebase/firestore_database.h"
#include "backend/google/api_authorization.h"
#include "backend/google/google_sign_in.h"
#include "services/firestore_service.h"
#include "services/google_drive_service.h"
#include "services/mock_db_service.h"

class QNetworkAccessManager;

namespace venquil {

struct FirebaseSettings {
  // Empty: the embedded engine.
  QString projectId;
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString authDomain;
  QString storageBucket;
  QString measurementId;
  // "host:port" of the Auth emulator and of a Firestore server on this
  // machine, for tests and development; empty: Google's servers.
  QString authEmulatorHost;
  QString firestoreEmulatorHost;
};

struct BackendOptions {
  FirebaseSettings firebase;
  // The embedded engine's file, which also holds this machine's preferences
  // in a Firebase build; empty: its default place.
  QString dataPath;
  // Tests lower it; 0 keeps the engine's default.
  int passwordHashIterations = 0;
  // Where the Firebase session is kept; null: the system's credential store.
  backend::SecretStore* secrets = nullptr;
  // Tests shorten them; none: the clients' defaults.
  std::optional<backend::firebase::HttpOptions> http;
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

  // Takes up what the last run left (the signed-in Firebase account); the
  // window comes after it.
  QCoro::Task<> start();

  [[nodiscard]] backend::SignInService& signIn();
  [[nodiscard]] backend::DocumentDatabase& documents();
  [[nodiscard]] MockDbService& store() { return *store_; }
  [[nodiscard]] backend::google::GoogleAccountSignIn* google() { return google_.get(); }
  [[nodiscard]] GoogleDriveService* drive() { return drive_.get(); }
  // The Google account choice of the Drive backups, apart from the sign-in's.
  [[nodiscard]] backend::google::GoogleAccountSignIn* driveSignIn() { return &driveAuth_->signIn(); }
  [[nodiscard]] bool isFirebase() const { return firebaseSignIn_ != nullptr; }

 private:
  void openFirebase(const BackendOptions& options);

  std::unique_ptr<backend::embedded::EmbeddedBackend> embedded_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::unique_ptr<backend::SecretStore> ownSecrets_;
  std::unique_ptr<backend::firebase::FirebaseSignInService> firebaseSignIn_;
  std::unique_ptr<backend::firebase::FirestoreDocumentDatabase> firestore_;
  std::unique_ptr<FirestoreService> cloud_;
  std::unique_ptr<MockDbService> store_;
  std::unique_ptr<backend::google::BrowserOpener> browser_;
  std::unique_ptr<backend::google::LoopbackGoogleSignIn> google_;
  std::unique_ptr<backend::google::ApiAuthorization> driveAuth_;
  std::unique_ptr<GoogleDriveService> drive_;
};

}  // namespace venquil
