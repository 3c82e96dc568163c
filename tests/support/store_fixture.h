// The workspace store over the fakes: a scripted sign-in, a recording
// document database under the cloud service, and preferences in memory
// (or the test's own kind). The store prints nothing unless a test gives it
// a log sink of its own.
#pragma once

#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "support/fake_services.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"

namespace venquil::test {

template <typename Preferences = MemoryPreferences>
struct StoreOverFakes {
  StoreOverFakes() {
    store.setLogSink([](const QString&) {});
  }

  ScriptedSignInService signIn;
  RecordingDocumentDatabase database;
  FirestoreService cloud{database};
  Preferences preferences;
  MockDbService store{signIn, cloud, preferences};
};

}  // namespace venquil::test
