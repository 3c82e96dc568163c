// The guest's workspace kept on this machine: one compact JSON document in the
// preferences, with the lists under their collection names in table
// order. Saves encode only the lists that changed, run off the UI thread when
// large, and land in the order they were asked for. A stored document that
// does not read fully is copied aside before anything may replace it.
#pragma once

#include <QObject>
#include <QString>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/preferences_store.h"
#include "services/workspace_lists.h"

#include <QCoro/QCoroTask>

namespace venquil {

namespace prefs_keys {
inline const QString kGuestBackup = QStringLiteral("local_guest_backup");
}  // namespace prefs_keys

// A stored backup as read: every record that read, each list in its kind's
// place; a list missing from the text is empty.
struct DecodedGuestBackup {
  WorkspaceLists lists;
  // Some of the text did not read: it did not parse, a list was not an
  // array, or a record was not a record of its kind.
  bool damaged = false;
};

// Writes a file whole or not at all: into a temporary file beside it that
// only its owner may read or write (it may hold staff PIN hashes), renamed
// over `path` once `write` has put everything in. `write` gets a sink that
// returns false once writing failed. Empty on success, else why not.
QString writeOwnerOnlyFile(const QString& path,
                           const std::function<bool(const std::function<bool(std::string_view)>& sink)>& write);

// A copy of the workspace put aside before a restore replaces it: a new file
// named with `prefix` and the time in `folder`, written by writeOwnerOnlyFile
// in the compact file form of the backup document, which the backup import
// reads back. Then all but the newest `kept` copies go.
struct SafetyCopy {
  QString path;
  QString error;  // empty on success
};
SafetyCopy writeSafetyCopy(const QString& folder, const QString& prefix, const WorkspaceLists& lists,
                           const QString& exportedAt, int kept);

class GuestBackup : public QObject {
  Q_OBJECT
 public:
  // `preferences` must outlive this object.
  explicit GuestBackup(backend::PreferencesStore& preferences, QObject* parent = nullptr);
  ~GuestBackup() override;

  // Where copies of damaged backups go; the application-data folder unless set.
  void setDamagedCopyFolder(QString folder) { damagedFolder_ = std::move(folder); }

  [[nodiscard]] static std::string encode(const WorkspaceLists& lists);
  [[nodiscard]] static DecodedGuestBackup decode(const std::string& text);

  // None when nothing is stored. A damaged text is first copied to a file
  // only its owner may read; when that fails this throws, and every save
  // refuses until a later load succeeds, so the text is never replaced
  // before it is safe.
  QCoro::Task<std::optional<DecodedGuestBackup>> load();

  // Writes the backup of `lists`. Calls made while a write runs wait for it;
  // a state older than the one last written is dropped.
  QCoro::Task<> save(WorkspaceLists lists);

  // The file that holds the damaged text the last load found, if it found one.
  [[nodiscard]] const std::optional<QString>& damagedCopy() const { return damagedCopy_; }

 Q_SIGNALS:
  void writeFinished();

 private:
  QCoro::Task<QString> keepAside(std::string text);
  // The write under way ended: every save waiting for it goes on, in the
  // order it came.
  void wakeWaiting();

  backend::PreferencesStore& preferences_;
  QString damagedFolder_;
  std::optional<QString> damagedCopy_;
  bool held_ = false;

  // Each list's JSON array as last encoded, with the list it was made from.
  struct Cache;
  std::unique_ptr<Cache> cache_;

  quint64 stateNumber_ = 0;
  quint64 writtenNumber_ = 0;
  bool writing_ = false;
  struct WriteTurn;
  std::deque<std::coroutine_handle<>> waiting_;
};

}  // namespace venquil
