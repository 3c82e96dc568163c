#include "services/guest_backup.h"

#include <rapidjson/document.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <array>

#include "backend/backend_error.h"
#include "core/file_errors.h"
#include "core/json.h"
#include "core/log.h"
#include "models/invoice_number.h"
#include "services/backup_document.h"

#include <QCoro/QCoroFuture>

namespace venquil {

QString writeOwnerOnlyFile(const QString& path,
                           const std::function<bool(const std::function<bool(std::string_view)>& sink)>& write) {
  QSaveFile file(path);
  // The temporary file gets the owner's rights before the first byte, and
  // the rename keeps them.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    const QString error = fileWriteError(file);
    file.cancelWriting();
    return error;
  }
  const std::function<bool(std::string_view)> sink = [&file](std::string_view piece) {
    return file.write(piece.data(), static_cast<qint64>(piece.size())) == static_cast<qint64>(piece.size());
  };
  if (!write(sink)) {
    const QString error = fileWriteError(file);
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return fileWriteError(file);
  return {};
}

SafetyCopy writeSafetyCopy(const QString& folderPath, const QString& prefix, const WorkspaceLists& lists,
                           const QString& exportedAt, int kept) {
  QDir folder(folderPath);
  if (!folder.mkpath(QStringLiteral(".")))
    return {{}, QStringLiteral("the folder %1 could not be made").arg(QDir::toNativeSeparators(folderPath))};
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  SafetyCopy result;
  for (int n = 0; n < 100 && result.path.isEmpty(); ++n) {
    // "_" sorts after ".": a second copy within the same millisecond still
    // sorts after the first.
    const QString suffix = n == 0 ? QString() : QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0'));
    const QString path = folder.filePath(prefix + stamp + suffix + QStringLiteral(".json"));
    if (QFileInfo::exists(path)) continue;
    // Written as it is made: the text of a large workspace is never whole
    // in memory.
    const QString error = writeOwnerOnlyFile(path, [&lists, &exportedAt](const auto& sink) {
      return backup::writeFileForm(lists, exportedAt, sink, backup::Layout::compact);
    });
    if (!error.isEmpty()) return {{}, error};
    result.path = path;
  }
  if (result.path.isEmpty())
    return {{}, QStringLiteral("no free file name in %1").arg(QDir::toNativeSeparators(folderPath))};
  const QStringList copies =
      folder.entryList({prefix + QStringLiteral("*.json")}, QDir::Files, QDir::Name | QDir::Reversed);
  for (qsizetype i = kept; i < copies.size(); ++i)
    folder.remove(copies[i]);
  return result;
}

namespace {

// Past this many records (or bytes of text) the backup is encoded or decoded
// on a worker thread, so a large workspace never stalls the window.
constexpr qsizetype kBackgroundRecords = 2000;
constexpr std::size_t kBackgroundBytes = 1 << 20;

const QString kDamagedPrefix = QStringLiteral("guest-backup-unread-");

template <typename T>
std::string encodeArray(const QList<T>& list) {
  json::CompactArrayWriter writer;
  for (const T& record : list)
    writer.add(record.toJson(writer.allocator()));
  return writer.finish();
}

// One list's encoded array and the list it was made from.
template <typename T>
struct EncodedList {
  QList<T> source;
  std::shared_ptr<const std::string> text;

  // The list is unchanged when it still shares its data with the source:
  // any change to a shared list gives it data of its own.
  [[nodiscard]] bool matches(const QList<T>& list) const {
    return text && source.size() == list.size() && source.constData() == list.constData();
  }
};

using Arrays = std::array<std::shared_ptr<const std::string>, kRecordKindCount>;

// The lists to encode again, and their texts once encoded.
struct Work {
  WorkspaceLists lists;
  std::array<bool, kRecordKindCount> stale{};
  std::array<std::string, kRecordKindCount> texts;

  [[nodiscard]] qsizetype staleRecords() const {
    qsizetype n = 0;
    forEachRecordKind([&]<typename T>() {
      if (stale[RecordKind<T>::index]) n += lists.of<T>().size();
    });
    return n;
  }
  void encodeStale() {
    forEachRecordKind([this]<typename T>() {
      constexpr std::size_t i = RecordKind<T>::index;
      if (stale[i]) texts[i] = encodeArray(lists.of<T>());
    });
  }
};

// The document of the encoded arrays, built once into `Out` (a
// std::string or the QByteArray the preference is written from).
// The invoice counters, after the lists: {"c1":3,...}.
std::string encodeCounters(const QMap<QString, std::int64_t>& counters) {
  json::Document object(rapidjson::kObjectType);
  json::Allocator& a = object.GetAllocator();
  for (auto it = counters.cbegin(); it != counters.cend(); ++it)
    object.AddMember(json::textValue(it.key(), a), json::Value(static_cast<std::int64_t>(it.value())), a);
  return json::toCompact(object);
}

// Every counter that reads; false when anything did not.
bool readCounters(const json::Value& doc, QMap<QString, std::int64_t>& out) {
  const QByteArray name = kInvoiceCountersCollection.toUtf8();
  const auto it = doc.FindMember(rapidjson::StringRef(name.constData(), static_cast<rapidjson::SizeType>(name.size())));
  if (it == doc.MemberEnd() || it->value.IsNull()) return true;
  if (!it->value.IsObject()) return false;
  bool whole = true;
  for (const auto& member : it->value.GetObject()) {
    if (!member.value.IsInt64()) {
      whole = false;
      continue;
    }
    const QString companyId =
        QString::fromUtf8(member.name.GetString(), static_cast<qsizetype>(member.name.GetStringLength()));
    out.insert(companyId, member.value.GetInt64());
  }
  return whole;
}

template <typename Out>
Out joined(const Arrays& arrays, const std::string& counters) {
  std::size_t size = 2 + counters.size() + static_cast<std::size_t>(kInvoiceCountersCollection.size()) + 4;
  std::array<QByteArray, kRecordKindCount> keys;
  for (std::size_t i = 0; i < kRecordKindCount; ++i) {
    keys[i] = kCollectionNames[i].toUtf8();
    size += arrays[i]->size() + static_cast<std::size_t>(keys[i].size()) + 4;
  }
  Out out;
  out.reserve(static_cast<decltype(out.size())>(size));
  out.push_back('{');
  for (std::size_t i = 0; i < kRecordKindCount; ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('"');
    out.append(keys[i].constData(), static_cast<decltype(out.size())>(keys[i].size()));
    out.append("\":", 2);
    out.append(arrays[i]->data(), static_cast<decltype(out.size())>(arrays[i]->size()));
  }
  // Only a workspace that has numbered an invoice has the key: an older
  // reader ignores it, and one without counters reads as none.
  if (counters != "{}") {
    const QByteArray key = kInvoiceCountersCollection.toUtf8();
    out.append(",\"", 2);
    out.append(key.constData(), static_cast<decltype(out.size())>(key.size()));
    out.append("\":", 2);
    out.append(counters.data(), static_cast<decltype(out.size())>(counters.size()));
  }
  out.push_back('}');
  return out;
}

std::size_t joinedSize(const Arrays& arrays) {
  std::size_t size = 0;
  for (const auto& a : arrays)
    size += a->size();
  return size;
}

// Every record of the array that reads; false when anything did not.
template <typename T>
bool readArray(const json::Value& doc, QStringView key, QList<T>& out) {
  const QByteArray name = key.toUtf8();
  const auto it = doc.FindMember(rapidjson::StringRef(name.constData(), static_cast<rapidjson::SizeType>(name.size())));
  if (it == doc.MemberEnd() || it->value.IsNull()) return true;
  if (!it->value.IsArray()) return false;
  bool whole = true;
  out.reserve(it->value.Size());
  for (const json::Value& v : it->value.GetArray()) {
    try {
      out.append(T::fromJson(v));
    } catch (const json::Error&) {
      whole = false;
    }
  }
  return whole;
}

// The folder's copy that holds exactly `text`, if there is one: entering the
// guest workspace again before any change must not pile up copies.
QString existingCopy(const QDir& folder, const QByteArray& text) {
  const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
  const QStringList names = folder.entryList({kDamagedPrefix + QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    QFile file(folder.filePath(name));
    if (file.size() != text.size() || !file.open(QIODevice::ReadOnly)) continue;
    if (QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) == digest) return file.fileName();
  }
  return {};
}

struct CopyResult {
  QString path;
  QString error;
};

// A new file: a copy never replaces another.
CopyResult writeCopy(const QString& folderPath, const std::string& text) {
  QDir folder(folderPath);
  if (!folder.mkpath(QStringLiteral(".")))
    return {{}, QStringLiteral("the folder %1 could not be made").arg(folderPath)};
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  if (QString found = existingCopy(folder, bytes); !found.isEmpty()) return {found, {}};
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 0; n < 100; ++n) {
    const QString suffix = n == 0 ? QString() : QStringLiteral("-%1").arg(n);
    const QString path = folder.filePath(kDamagedPrefix + stamp + suffix + QStringLiteral(".json"));
    if (QFileInfo::exists(path)) continue;
    const QString error = writeOwnerOnlyFile(path, [&text](const auto& sink) { return sink(text); });
    if (!error.isEmpty()) return {{}, error};
    return {path, {}};
  }
  return {{}, QStringLiteral("no free file name in %1").arg(folderPath)};
}

}  // namespace

struct GuestBackup::Cache {
  std::tuple<EncodedList<Company>, EncodedList<Staff>, EncodedList<Invoice>, EncodedList<Client>,
             EncodedList<CatalogItem>, EncodedList<Account>, EncodedList<JournalEntry>, EncodedList<Payment>>
      lists;
  template <typename T>
  EncodedList<T>& of() {
    return std::get<EncodedList<T>>(lists);
  }
};

GuestBackup::GuestBackup(backend::PreferencesStore& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), cache_(std::make_unique<Cache>()) {}

GuestBackup::~GuestBackup() {
  // Saves still waiting go on after this object has gone, see that and stop.
  wakeWaiting();
}

// Waits for the write under way to end. Awaiting writeFinished through a
// queued signal connection broke when the signal came twice before the event
// loop delivered it: the second delivery reached an awaiter that had already
// gone on and been destroyed. A waiter here is resumed once, by a call that
// holds nothing but its handle.
struct GuestBackup::WriteTurn {
  GuestBackup* backup;
  [[nodiscard]] bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) { backup->waiting_.push_back(waiter); }
  void await_resume() const noexcept {}
};

void GuestBackup::wakeWaiting() {
  std::deque<std::coroutine_handle<>> waiting;
  waiting.swap(waiting_);
  for (const std::coroutine_handle<> waiter : waiting) {
    // Through the application rather than this object, so that a waiter
    // still runs when the backup is gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
  }
}

std::string GuestBackup::encode(const WorkspaceLists& lists) {
  Arrays arrays;
  forEachRecordKind([&]<typename T>() {
    arrays[RecordKind<T>::index] = std::make_shared<const std::string>(encodeArray(lists.of<T>()));
  });
  return joined<std::string>(arrays, encodeCounters(lists.invoiceCounters()));
}

DecodedGuestBackup GuestBackup::decode(const std::string& text) {
  DecodedGuestBackup decoded;
  json::Document doc;
  try {
    doc = json::parse(text);
  } catch (const json::Error&) {
    decoded.damaged = true;
    return decoded;
  }
  if (!doc.IsObject()) {
    decoded.damaged = true;
    return decoded;
  }
  // Years of records repeat the same names: hold each once.
  json::SharedTexts texts;
  const json::SharedTexts::Scope shared(texts);
  forEachRecordKind([&]<typename T>() {
    if (!readArray(doc, RecordKind<T>::collection, decoded.lists.of<T>())) decoded.damaged = true;
  });
  if (!readCounters(doc, decoded.lists.invoiceCounters())) decoded.damaged = true;
  return decoded;
}

QCoro::Task<QString> GuestBackup::keepAside(std::string text) {
  const QString folder =
      damagedFolder_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : damagedFolder_;
  const auto work = [folder, text] { return writeCopy(folder, text); };
  QFuture<CopyResult> future = QtConcurrent::run(work);
  const CopyResult result = co_await future;
  if (!result.error.isEmpty()) {
    throw backend::BackendError(
        backend::codes::kDataLoss,
        QStringLiteral("The local workspace could not be read fully, and its stored copy could not be kept aside "
                       "(%1). Nothing was changed.")
            .arg(result.error));
  }
  co_return result.path;
}

QCoro::Task<std::optional<DecodedGuestBackup>> GuestBackup::load() {
  QPointer<GuestBackup> self(this);
  damagedCopy_.reset();
  const QString key = prefs_keys::kGuestBackup;
  auto read = preferences_.bytes(key);
  const std::optional<QByteArray> stored = co_await std::move(read);
  if (!self) co_return std::nullopt;
  if (!stored) {
    held_ = false;
    co_return std::nullopt;
  }
  const std::string text(stored->constData(), static_cast<std::size_t>(stored->size()));
  DecodedGuestBackup decoded;
  if (text.size() > kBackgroundBytes) {
    const auto work = [text] { return decode(text); };
    QFuture<DecodedGuestBackup> future = QtConcurrent::run(work);
    decoded = co_await future;
    if (!self) co_return std::nullopt;
  } else {
    decoded = decode(text);
  }
  if (!decoded.damaged) {
    held_ = false;
    co_return decoded;
  }
  // The next save would replace the only copy of what did not read.
  held_ = true;
  QString path;
  try {
    auto keeping = keepAside(text);
    path = co_await std::move(keeping);
  } catch (const std::exception& error) {
    logLine(QStringLiteral("[MockDbService] ") + errorText(error));
    throw;
  }
  if (!self) co_return std::nullopt;
  held_ = false;
  damagedCopy_ = path;
  logLine(QStringLiteral("[MockDbService] The local guest backup could not be read fully; its text was kept in ") +
          QDir::toNativeSeparators(path));
  co_return decoded;
}

QCoro::Task<> GuestBackup::save(WorkspaceLists lists) {
  if (held_) {
    throw backend::BackendError(backend::codes::kDataLoss,
                                QStringLiteral("The local workspace could not be read fully and was not kept aside; "
                                               "it is not overwritten. Changes stay in memory only."));
  }
  QPointer<GuestBackup> self(this);
  const quint64 number = ++stateNumber_;
  Work work;
  work.lists = std::move(lists);
  Arrays arrays;
  forEachRecordKind([&]<typename T>() {
    constexpr std::size_t i = RecordKind<T>::index;
    const EncodedList<T>& cached = cache_->of<T>();
    if (cached.matches(work.lists.of<T>())) {
      arrays[i] = cached.text;
    } else {
      work.stale[i] = true;
    }
  });
  if (work.staleRecords() > kBackgroundRecords) {
    const auto encode = [work]() mutable {
      work.encodeStale();
      return work;
    };
    QFuture<Work> future = QtConcurrent::run(encode);
    work = co_await future;
    if (!self) co_return;
  } else {
    work.encodeStale();
  }
  forEachRecordKind([&]<typename T>() {
    constexpr std::size_t i = RecordKind<T>::index;
    if (!work.stale[i]) return;
    arrays[i] = std::make_shared<const std::string>(std::move(work.texts[i]));
    EncodedList<T>& cached = cache_->of<T>();
    cached.source = work.lists.of<T>();
    cached.text = arrays[i];
  });
  // Joining copies every byte of a large workspace: a worker does it, into
  // the very bytes that are written.
  QByteArray value;
  const std::string counters = encodeCounters(work.lists.invoiceCounters());
  if (joinedSize(arrays) > kBackgroundBytes) {
    const auto joinAll = [arrays, counters] { return joined<QByteArray>(arrays, counters); };
    QFuture<QByteArray> future = QtConcurrent::run(joinAll);
    value = co_await future;
    if (!self) co_return;
  } else {
    value = joined<QByteArray>(arrays, counters);
  }

  // One write at a time, and never an older state after a newer one: every
  // state holds all the changes made before it.
  while (writing_) {
    WriteTurn turn{this};
    co_await turn;
    if (!self) co_return;
  }
  if (number < writtenNumber_) co_return;
  writing_ = true;
  try {
    const QString key = prefs_keys::kGuestBackup;
    auto write = preferences_.setBytes(key, std::move(value));
    co_await std::move(write);
  } catch (...) {
    if (self) {
      writing_ = false;
      wakeWaiting();
      Q_EMIT writeFinished();
    }
    throw;
  }
  if (!self) co_return;
  writtenNumber_ = number;
  writing_ = false;
  wakeWaiting();
  Q_EMIT writeFinished();
}

}  // namespace venquil
