// The workspace store over the fakes: a scripted sign-in, a recording
// document database under the cloud service, and preferences in memory
// (or the test's own kind). Every log line is taken while it lives, so
// nothing is printed; a test that reads the lines holds a capture of its
// own, made after this one.
#pragma once

#include "core/log.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "support/fake_services.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"

namespace venquil::test {

template <typename Preferences = MemoryPreferences>
struct StoreOverFakes {
  const LogCapture quiet;
  ScriptedSignInService signIn;
  RecordingDocumentDatabase database;
  FirestoreService cloud{database};
  Preferences preferences;
  MockDbService store{signIn, cloud, preferences};
};

}  // namespace venquil::test
