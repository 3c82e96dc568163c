/*
 * Builds the program's services in one constructor: it checks the options, opens the embedded
 * engine, adds the Firebase clients when a project id is set, then lays the document service, the
 * store, Google sign-in and Drive over them. signIn() and documents() choose between the two
 * backends by which objects exist at the time of the call. The finished services are then
 * published as shared instances, and the destructor withdraws them. start() is a separate step, to
 * be awaited once the object is built.
 */
#include "app/app_backend.h"

#include "app/build_settings.h"
#include "backend/backend_error.h"
#include "services/auth_service.h"
#include "services/picture_decode.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QUrl>

namespace venquil {
namespace {

QString setting(const char* value) { return QString::fromUtf8(value); }

// Emulators speak plain HTTP and take any token: an address off this machine
// would send the account's tokens and records across the network in clear.
void checkLoopback(const QString& hostAndPort, const char* what) {
  // No emulator is set, so there is nothing to check.
  if (hostAndPort.isEmpty()) return;
  // The scheme is there for the parser: without it QUrl would take the "localhost" of
  // "localhost:9099" for a scheme.
  const QUrl url(QStringLiteral("http://") + hostAndPort);
  const QString host = url.host();
  const QHostAddress address(host);
  const bool loopback = host == u"localhost" || (!address.isNull() && address.isLoopback());
  if (!url.isValid() || url.port() <= 0 || !loopback) {
    throw backend::BackendError(backend::codes::kInvalidArgument,
                                QStringLiteral("The %1 address \"%2\" is not a port on this machine (127.0.0.1:PORT).")
                                    .arg(QString::fromLatin1(what), hostAndPort));
  }
}

}  // namespace

// Sets the Firebase part alone: the data path, the hash iterations, the secret store and the HTTP
// options keep the defaults of BackendOptions.
BackendOptions AppBackend::buildOptions() {
  return BackendOptions{.firebase = {.projectId = setting(app::build::kFirebaseProject),
                                     .apiKey = setting(app::build::kFirebaseApiKey),
                                     .appId = setting(app::build::kFirebaseAppId),
                                     .messagingSenderId = setting(app::build::kFirebaseMessagingSenderId),
                                     .authDomain = setting(app::build::kFirebaseAuthDomain),
                                     .storageBucket = setting(app::build::kFirebaseStorageBucket),
                                     .measurementId = setting(app::build::kFirebaseMeasurementId),
                                     .authEmulatorHost = setting(app::build::kFirebaseAuthEmulatorHost),
                                     .firestoreEmulatorHost = setting(app::build::kFirestoreEmulatorHost)}};
}

// The order of the steps matters, as each service takes references to those made before it. If a
// step throws, the destructor does not run, but the members already made are destroyed.
AppBackend::AppBackend(const BackendOptions& options) {
  const FirebaseSettings& firebase = options.firebase;
  if (!firebase.projectId.isEmpty()) {
    // A build that names a project must not quietly fall back to local data:
    // the user would think their records were in the cloud.
    if (firebase.apiKey.isEmpty()) {
      throw backend::BackendError(
          backend::codes::kOperationNotAllowed,
          QStringLiteral("This build names the Firebase project \"%1\" but no Web API key (VENQUIL_FIREBASE_API_KEY).")
              .arg(firebase.projectId));
    }
    // Checked before the engine and the clients are made, so a refused address stops the start
    // with nothing opened.
    checkLoopback(firebase.authEmulatorHost, "Authentication emulator");
    checkLoopback(firebase.firestoreEmulatorHost, "Firestore emulator");
  }
  backend::embedded::Options engine{.path = options.dataPath,
                                    .googleClientIds = backend::google::googleAudiencesFromBuildSettings()};
  if (options.passwordHashIterations > 0) engine.passwordHashIterations = options.passwordHashIterations;
  // Made in a Firebase build too, because the store below takes its preferences from it.
  embedded_ = std::make_unique<backend::embedded::EmbeddedBackend>(engine);
  // Must come before documents() and signIn() are first called: earlier, both would still answer
  // with the embedded engine, and the store would be tied to local data.
  if (!firebase.projectId.isEmpty()) openFirebase(options);
  cloud_ = std::make_unique<FirestoreService>(documents());
  store_ = std::make_unique<MockDbService>(signIn(), *cloud_, embedded_->preferences());
  browser_ = std::make_unique<backend::google::SystemBrowserOpener>();
  google_ = std::make_unique<backend::google::LoopbackGoogleSignIn>(
      backend::google::GoogleSignInOptions::fromBuildSettings(), *browser_);
  // A second set of options, so that the Drive scope is asked for by driveAuth_ and the options
  // given to google_ stay as they were.
  backend::google::GoogleSignInOptions drive = backend::google::GoogleSignInOptions::fromBuildSettings();
  drive.scopes = QStringLiteral("email ") + backend::google::kDriveFileScope;
  driveAuth_ = std::make_unique<backend::google::ApiAuthorization>(drive, *browser_);
  drive_ = std::make_unique<GoogleDriveService>(*store_, *driveAuth_,
                                                backend::google::DriveClientOptions::fromBuildSettings());
  // Published last: a throw further up then leaves no shared pointer to a destroyed service.
  MockDbService::setInstance(store_.get());
  GoogleDriveService::setInstance(drive_.get());
  AuthService::setDefaults(&signIn(), google_.get());
  // Qt's image formats hold no state and last the whole run: they stay
  // installed when this backend goes.
  pictures::installDecoder(&pictures::imageDecoder());
}

// Both clients share one network manager, and the database is given the sign-in service, which is
// therefore made first.
void AppBackend::openFirebase(const BackendOptions& options) {
  const FirebaseSettings& firebase = options.firebase;
  network_ = std::make_unique<QNetworkAccessManager>();
  backend::SecretStore* secrets = options.secrets;
  // A store passed in stays the caller's and is not deleted here; only the keychain store made as
  // a fallback is owned.
  if (secrets == nullptr) {
    ownSecrets_ = std::make_unique<backend::KeychainSecretStore>(QStringLiteral("Venquil Accounts"));
    secrets = ownSecrets_.get();
  }
  backend::firebase::AuthOptions auth = firebase.authEmulatorHost.isEmpty()
                                            ? backend::firebase::AuthOptions{}
                                            : backend::firebase::AuthOptions::emulator(firebase.authEmulatorHost, {});
  // Set after the choice above, so the build's key holds with the emulator's options as well as
  // with the defaults.
  auth.apiKey = firebase.apiKey;
  // One session per project, so that two builds on one machine keep apart.
  auth.secretKey = QStringLiteral("firebase-session/") + firebase.projectId;
  if (options.http) auth.http = *options.http;
  firebaseSignIn_ = std::make_unique<backend::firebase::FirebaseSignInService>(*network_, *secrets, auth);

  backend::firebase::FirestoreOptions store{.projectId = firebase.projectId};
  if (!firebase.firestoreEmulatorHost.isEmpty()) {
    store.origin = QUrl(QStringLiteral("http://") + firebase.firestoreEmulatorHost);
  }
  if (options.http) store.http = *options.http;
  firestore_ = std::make_unique<backend::firebase::FirestoreDocumentDatabase>(*network_, *firebaseSignIn_, store);
}

// The embedded engine has no session to take up here, so the task ends at once. With Firebase it
// ends when restore() does, and an exception from there reaches whoever awaits this task.
QCoro::Task<> AppBackend::start() {
  if (!firebaseSignIn_) co_return;
  auto restoring = firebaseSignIn_->restore();
  co_await std::move(restoring);
}

backend::SignInService& AppBackend::signIn() {
  if (firebaseSignIn_) return *firebaseSignIn_;
  return embedded_->signIn();
}

backend::DocumentDatabase& AppBackend::documents() {
  if (firestore_) return *firestore_;
  return embedded_->documents();
}

// The shared pointers are cleared while the services still exist, since members are destroyed
// after this body. They then go in reverse order of declaration, from drive_ to embedded_, so each
// service goes before those it refers to. Keep that order in the header when adding a member.
AppBackend::~AppBackend() {
  AuthService::setDefaults(nullptr, nullptr);
  if (drive_) GoogleDriveService::setInstance(nullptr);
  if (store_) MockDbService::setInstance(nullptr);
}

}  // namespace venquil
