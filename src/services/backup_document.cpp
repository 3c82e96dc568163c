#include "services/backup_document.h"

#include <rapidjson/document.h>
#include <QHash>
#include <array>

#include "core/json.h"

namespace venquil::backup {
namespace {

std::string quotedText(const QString& text) {
  json::Document holder;
  const json::Value value = json::textValue(text, holder.GetAllocator());
  return json::toCompact(value);
}

// The Drive form ended with "timestamp" after the first seven lists; the
// lists of later kinds follow it.
constexpr std::size_t kKindsBeforeTimestamp = RecordKind<Payment>::index;

std::string keyOf(std::size_t kind) { return '"' + kCollectionNames[kind].toString().toStdString() + '"'; }

// One record pretty-printed at the depth of an array element inside the top
// object. JSON strings hold no raw line breaks, so every break in the text
// is one of the writer's and may take the extra indent.
void appendIndented(std::string& out, const std::string& pretty) {
  out += "    ";
  for (const char c : pretty) {
    out += c;
    if (c == '\n') out += "    ";
  }
}

// Collects the text and hands it on in pieces.
class PieceWriter {
 public:
  static constexpr std::size_t kPieceBytes = 1 << 20;
  explicit PieceWriter(const std::function<bool(std::string_view)>& sink) : sink_(sink) {
    buffer_.reserve(kPieceBytes + kPieceBytes / 4);
  }
  std::string& buffer() { return buffer_; }
  // False once the sink has asked to stop.
  bool flushIfFull() { return buffer_.size() < kPieceBytes || flush(); }
  bool flush() {
    if (!ok_) return false;
    if (!buffer_.empty()) ok_ = sink_(buffer_);
    buffer_.clear();
    return ok_;
  }

 private:
  const std::function<bool(std::string_view)>& sink_;
  std::string buffer_;
  bool ok_ = true;
};

template <typename T>
bool appendPrettyArray(PieceWriter& writer, const QList<T>& list) {
  std::string& out = writer.buffer();
  if (list.isEmpty()) {
    out += "[]";
    return true;
  }
  out += "[\n";
  json::Document holder;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i > 0) out += ",\n";
    const json::Value value = list[i].toJson(holder.GetAllocator());
    appendIndented(out, json::toPretty(value));
    holder.GetAllocator().Clear();
    if (!writer.flushIfFull()) return false;
  }
  out += "\n  ]";
  return true;
}

template <typename T>
bool appendCompactArray(PieceWriter& writer, const QList<T>& list) {
  std::string& out = writer.buffer();
  out += '[';
  json::Document holder;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    const json::Value value = list[i].toJson(holder.GetAllocator());
    out += json::toCompact(value);
    holder.GetAllocator().Clear();
    if (!writer.flushIfFull()) return false;
  }
  out += ']';
  return true;
}

template <typename T>
std::string compactArray(const QList<T>& list) {
  json::CompactArrayWriter writer;
  for (const T& record : list)
    writer.add(record.toJson(writer.allocator()));
  return writer.finish();
}

const json::Value* listValue(const json::Value& root, std::size_t kind) {
  const std::string key = kCollectionNames[kind].toString().toStdString();
  const auto it = root.FindMember(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size())));
  if (it == root.MemberEnd() || it->value.IsNull()) return nullptr;
  return &it->value;
}

// The text under `key`, or empty when there is none or it is no text.
QString textMember(const json::Value& root, const char* key) {
  const auto it = root.FindMember(key);
  if (it == root.MemberEnd() || !it->value.IsString()) return {};
  return QString::fromUtf8(it->value.GetString(), static_cast<qsizetype>(it->value.GetStringLength()));
}

// Reads every element of one list; false, with the reason, at the first that
// does not read.
template <typename T>
bool readList(const json::Value* array, std::size_t kind, QList<T>& out, QString& failure) {
  if (array == nullptr) return true;
  out.reserve(array->Size());
  rapidjson::SizeType index = 0;
  for (const json::Value& element : array->GetArray()) {
    try {
      out.append(T::fromJson(element));
    } catch (const json::Error& e) {
      failure = e.text() + QStringLiteral(" in record %1 of \"%2\"").arg(index + 1).arg(kCollectionNames[kind]);
      return false;
    }
    ++index;
  }
  return true;
}

// Keeps the last record of each id, where it stands; gives how many went.
template <typename T>
qsizetype dropRepeatedIds(QList<T>& list) {
  QHash<QString, qsizetype> last;
  last.reserve(list.size());
  for (qsizetype i = 0; i < list.size(); ++i)
    last.insert(list[i].id(), i);
  if (last.size() == list.size()) return 0;
  QList<T> kept;
  kept.reserve(last.size());
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (last.value(list[i].id()) == i) kept.append(std::move(list[i]));
  }
  const qsizetype dropped = list.size() - kept.size();
  list = std::move(kept);
  return dropped;
}

}  // namespace

bool writeFileForm(const WorkspaceLists& lists, const QString& exportedAt,
                   const std::function<bool(std::string_view piece)>& sink, Layout layout) {
  PieceWriter writer(sink);
  std::string& out = writer.buffer();
  const bool pretty = layout == Layout::pretty;
  if (pretty) {
    out += "{\n  \"version\": " + quotedText(kFileVersion) + ",\n  \"exportedAt\": " + quotedText(exportedAt);
  } else {
    out += "{\"version\":" + quotedText(kFileVersion) + ",\"exportedAt\":" + quotedText(exportedAt);
  }
  bool ok = true;
  forEachRecordKind([&]<typename T>() {
    if (!ok) return;
    out += (pretty ? ",\n  " : ",") + keyOf(RecordKind<T>::index) + (pretty ? ": " : ":");
    ok = pretty ? appendPrettyArray(writer, lists.of<T>()) : appendCompactArray(writer, lists.of<T>());
  });
  if (!ok) return false;
  out += pretty ? "\n}" : "}";
  return writer.flush();
}

std::string encodeFileForm(const WorkspaceLists& lists, const QString& exportedAt) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lists.recordCount()) * 600 + 512);
  writeFileForm(lists, exportedAt, [&text](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

std::string encodeDriveForm(const WorkspaceLists& lists, const QString& timestamp) {
  std::array<std::string, kRecordKindCount> arrays;
  std::size_t size = 64;
  forEachRecordKind([&]<typename T>() {
    std::string& text = arrays[RecordKind<T>::index];
    text = compactArray(lists.of<T>());
    size += text.size() + 24;
  });
  std::string out;
  out.reserve(size);
  out += '{';
  for (std::size_t kind = 0; kind < kRecordKindCount; ++kind) {
    if (kind == kKindsBeforeTimestamp) out += ",\"timestamp\":" + quotedText(timestamp);
    if (kind > 0) out += ',';
    out += keyOf(kind) + ':';
    out += arrays[kind];
    std::string().swap(arrays[kind]);
  }
  out += '}';
  return out;
}

ReadBackup read(std::string_view utf8) {
  // One copy of the whole text to parse in place costs less than a copy of
  // each text in it.
  std::string text;
  text.reserve(utf8.size() + json::kInPlacePadding);
  text.assign(utf8);
  text.append(json::kInPlacePadding, '\0');
  const json::Document root = json::parseInPlace(text.data(), utf8.size());
  return read(root);
}

ReadBackup read(const json::Document& root) {
  if (!root.IsObject()) throw json::ReadError("a backup must be a JSON object");
  std::array<const json::Value*, kRecordKindCount> arrays{};
  for (std::size_t kind = 0; kind < kRecordKindCount; ++kind) {
    arrays[kind] = listValue(root, kind);
    if (arrays[kind] != nullptr && !arrays[kind]->IsArray()) {
      throw json::ReadError("\"" + kCollectionNames[kind].toString().toStdString() + "\" must be an array");
    }
  }
  ReadBackup result;
  result.madeAt = textMember(root, "exportedAt");
  if (result.madeAt.isEmpty()) result.madeAt = textMember(root, "timestamp");
  result.hasCompaniesAndStaff =
      arrays[RecordKind<Company>::index] != nullptr && arrays[RecordKind<Staff>::index] != nullptr;
  if (!result.hasCompaniesAndStaff) return result;
  // Years of records repeat the same names: hold each once.
  json::SharedTexts texts;
  const json::SharedTexts::Scope shared(texts);
  bool reading = true;
  forEachRecordKind([&]<typename T>() {
    constexpr std::size_t kind = RecordKind<T>::index;
    if (!reading) return;
    if (!readList(arrays[kind], kind, result.lists.of<T>(), result.failure)) {
      result.failedKind = kind;
      reading = false;
    }
    result.duplicatesDropped += dropRepeatedIds(result.lists.of<T>());
  });
  return result;
}

}  // namespace venquil::backup
