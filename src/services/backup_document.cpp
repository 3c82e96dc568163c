#include "services/backup_document.h"

#include <rapidjson/document.h>
#include <array>

#include "core/json.h"

namespace venquil::backup {
namespace {

std::string quotedText(const QString& text) {
  json::Document holder;
  const json::Value value = json::textValue(text, holder.GetAllocator());
  return json::toCompact(value);
}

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

template <typename T>
void appendPrettyArray(std::string& out, const QList<T>& list) {
  if (list.isEmpty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  json::Document holder;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i > 0) out += ",\n";
    const json::Value value = list[i].toJson(holder.GetAllocator());
    appendIndented(out, json::toPretty(value));
    holder.GetAllocator().Clear();
  }
  out += "\n  ]";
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

}  // namespace

std::string encodeFileForm(const WorkspaceLists& lists, const QString& exportedAt) {
  std::string out;
  out.reserve(static_cast<std::size_t>(lists.recordCount()) * 600 + 512);
  out += "{\n  \"version\": " + quotedText(kFileVersion) + ",\n  \"exportedAt\": " + quotedText(exportedAt);
  forEachRecordKind([&]<typename T>() {
    out += ",\n  " + keyOf(RecordKind<T>::index) + ": ";
    appendPrettyArray(out, lists.of<T>());
  });
  out += "\n}";
  return out;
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
    if (kind > 0) out += ',';
    out += keyOf(kind) + ':';
    out += arrays[kind];
    std::string().swap(arrays[kind]);
  }
  out += ",\"timestamp\":" + quotedText(timestamp) + '}';
  return out;
}

ReadBackup read(std::string_view utf8) {
  const json::Document root = json::parse(utf8);
  if (!root.IsObject()) throw json::ReadError("a backup must be a JSON object");
  std::array<const json::Value*, kRecordKindCount> arrays{};
  for (std::size_t kind = 0; kind < kRecordKindCount; ++kind) {
    arrays[kind] = listValue(root, kind);
    if (arrays[kind] != nullptr && !arrays[kind]->IsArray()) {
      throw json::ReadError("\"" + kCollectionNames[kind].toString().toStdString() + "\" must be an array");
    }
  }
  ReadBackup result;
  result.hasCompaniesAndStaff =
      arrays[RecordKind<Company>::index] != nullptr && arrays[RecordKind<Staff>::index] != nullptr;
  if (!result.hasCompaniesAndStaff) return result;
  bool reading = true;
  forEachRecordKind([&]<typename T>() {
    constexpr std::size_t kind = RecordKind<T>::index;
    if (!reading) return;
    if (!readList(arrays[kind], kind, result.lists.of<T>(), result.failure)) {
      result.failedKind = kind;
      reading = false;
    }
  });
  return result;
}

}  // namespace venquil::backup
