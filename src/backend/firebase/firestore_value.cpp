/*
 * Translates between plain JSON values and the typed form of Firestore's REST API, where a value
 * is an object whose one member names its type: 5 becomes {"integerValue":"5"}. encodeFields and
 * encodeValue call each other down through nested maps and arrays, and decodeFields and
 * decodeValue do the same on the way back. Results are built in the caller's allocator, which has
 * to outlive them. Decoding throws json::ReadError out of the whole recursion when a value does
 * not fit, so the caller gets a complete object or none.
 */
#include "backend/firebase/firestore_value.h"

#include <rapidjson/document.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace venquil::backend::firebase {
namespace {

// Wraps a value as {key: value}. StringRef keeps only a pointer to the key, so pass a literal or
// text that outlives the document; AddMember moves the value in.
json::Value member(const char* key, json::Value value, json::Allocator& alloc) {
  json::Value object(rapidjson::kObjectType);
  object.AddMember(json::Value(rapidjson::StringRef(key)), value, alloc);
  return object;
}

json::ReadError notAValue(const char* why) {
  return json::ReadError(std::string("The cloud database sent a field value that could not be read: ") + why);
}

std::int64_t readInteger(const json::Value& v) {
  // The wire form is a decimal string; a number is accepted as well.
  if (v.IsInt64()) return v.GetInt64();
  if (!v.IsString()) throw notAValue("an integer that is not a decimal text");
  const std::string text(v.GetString(), v.GetStringLength());
  // strtoll reports overflow through errno and does not reset it, so a stale ERANGE would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // The end pointer must have reached the end of the text, so "12x" is refused;
  // "9223372036854775808", one past the largest 64-bit value, is refused by ERANGE.
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE) {
    throw notAValue("an integer that is not a decimal text");
  }
  return n;
}

double readDouble(const json::Value& v) {
  // A real may arrive without a fraction, as 5; GetDouble makes it 5.0, so encodeValue sends it as
  // a doubleValue again.
  if (v.IsNumber()) return v.GetDouble();
  // NaN and the infinities are texts on the wire; JSON has no place for them.
  throw notAValue("a real number JSON cannot hold");
}

}  // namespace

json::Value encodeValue(const json::Value& value, json::Allocator& alloc) {
  switch (value.GetType()) {
    case rapidjson::kNullType:
      return member("nullValue", json::Value(rapidjson::kNullType), alloc);
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      return member("booleanValue", json::Value(value.GetBool()), alloc);
    case rapidjson::kNumberType:
      // Chosen by how rapidjson holds the number, not by its worth: 2 goes as an integer, 2.0 as a
      // real. An unsigned number past the signed range fails IsInt64 and goes as a real, which can
      // lose its low digits.
      if (value.IsInt64()) {
        const std::string digits = std::to_string(value.GetInt64());
        return member("integerValue", json::textValue(std::string_view(digits), alloc), alloc);
      }
      return member("doubleValue", json::Value(value.GetDouble()), alloc);
    case rapidjson::kStringType:
      return member("stringValue", json::Value(value.GetString(), value.GetStringLength(), alloc), alloc);
    case rapidjson::kArrayType: {
      json::Value values(rapidjson::kArrayType);
      values.Reserve(value.Size(), alloc);
      for (const json::Value& element : value.GetArray())
        values.PushBack(encodeValue(element, alloc), alloc);
      json::Value array(rapidjson::kObjectType);
      array.AddMember("values", values, alloc);
      return member("arrayValue", std::move(array), alloc);
    }
    case rapidjson::kObjectType: {
      json::Value map(rapidjson::kObjectType);
      map.AddMember("fields", encodeFields(value, alloc), alloc);
      return member("mapValue", std::move(map), alloc);
    }
  }
  return member("nullValue", json::Value(rapidjson::kNullType), alloc);
}

// The argument must be a JSON object, as GetObject requires; for nested values encodeValue's
// switch has made sure of it. Names are copied into the allocator.
json::Value encodeFields(const json::Value& object, json::Allocator& alloc) {
  json::Value fields(rapidjson::kObjectType);
  for (const auto& m : object.GetObject()) {
    fields.AddMember(json::Value(m.name, alloc), encodeValue(m.value, alloc), alloc);
  }
  return fields;
}

// Firestore leaves out trailing zeros of the fraction ("…:48Z",
// "…:48.017Z"), so its texts do not sort as their times do ('Z' sorts after
// '.'); nine digits always do, and still read as the same RFC 3339 times.
std::string orderedTimeText(std::string_view text) {
  constexpr std::size_t kSeconds = 19;  // "YYYY-MM-DDTHH:MM:SS"
  constexpr std::size_t kDigits = 9;
  // Short texts, and those with an offset in place of the Z, go back untouched; this also keeps
  // the substr below within bounds.
  if (text.size() < kSeconds + 1 || text.back() != 'Z') return std::string(text);
  std::string_view fraction = text.substr(kSeconds, text.size() - kSeconds - 1);
  if (!fraction.empty()) {
    if (fraction.front() != '.' || fraction.size() - 1 > kDigits) return std::string(text);
    fraction.remove_prefix(1);
    for (const char c : fraction)
      if (c < '0' || c > '9') return std::string(text);
  }
  std::string out(text.substr(0, kSeconds));
  out += '.';
  out += fraction;
  // "…:48.017Z" has three digits, so six zeros follow: "…:48.017000000Z". More than nine digits
  // were turned away above, so the subtraction cannot wrap.
  out.append(kDigits - fraction.size(), '0');
  out += 'Z';
  return out;
}

json::Value decodeValue(const json::Value& value, json::Allocator& alloc) {
  // Exactly one member, since its name picks the branch below; {} and two kinds at once are
  // refused.
  if (!value.IsObject() || value.MemberCount() != 1) throw notAValue("not a value object");
  const auto& m = *value.MemberBegin();
  const std::string_view kind(m.name.GetString(), m.name.GetStringLength());
  const json::Value& v = m.value;
  if (kind == "nullValue") return json::Value(rapidjson::kNullType);
  if (kind == "booleanValue") {
    if (!v.IsBool()) throw notAValue("a boolean that is not true or false");
    return json::Value(v.GetBool());
  }
  if (kind == "integerValue") return json::Value(readInteger(v));
  if (kind == "doubleValue") return json::Value(readDouble(v));
  if (kind == "timestampValue") {
    if (!v.IsString()) throw notAValue("a time that is not a string");
    const std::string text = orderedTimeText(std::string_view(v.GetString(), v.GetStringLength()));
    return json::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), alloc);
  }
  // The kind is lost here: these come back as plain strings, which encodeValue would send as
  // stringValue. Bytes stay in their base64 text.
  if (kind == "stringValue" || kind == "referenceValue" || kind == "bytesValue") {
    if (!v.IsString()) throw notAValue("a text that is not a string");
    return json::Value(v.GetString(), v.GetStringLength(), alloc);
  }
  if (kind == "arrayValue") {
    json::Value array(rapidjson::kArrayType);
    if (!v.IsObject()) throw notAValue("an array that is not an object");
    const auto values = v.FindMember("values");
    if (values == v.MemberEnd()) return array;  // an empty array has no "values"
    if (!values->value.IsArray()) throw notAValue("array values that are not a list");
    array.Reserve(values->value.Size(), alloc);
    for (const json::Value& element : values->value.GetArray())
      array.PushBack(decodeValue(element, alloc), alloc);
    return array;
  }
  if (kind == "mapValue") {
    if (!v.IsObject()) throw notAValue("a map that is not an object");
    const auto fields = v.FindMember("fields");
    return decodeFields(fields == v.MemberEnd() ? nullptr : &fields->value, alloc);
  }
  if (kind == "geoPointValue") {
    if (!v.IsObject()) throw notAValue("a geo point that is not an object");
    json::Value point(rapidjson::kObjectType);
    // A coordinate that is missing or not a number becomes 0.0 here instead of throwing.
    for (const char* key : {"latitude", "longitude"}) {
      const auto it = v.FindMember(key);
      point.AddMember(json::Value(rapidjson::StringRef(key)),
                      json::Value(it != v.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : 0.0), alloc);
    }
    return point;
  }
  throw notAValue("an unknown kind of value");
}

json::Value decodeFields(const json::Value* fields, json::Allocator& alloc) {
  json::Value object(rapidjson::kObjectType);
  if (fields == nullptr) return object;
  if (!fields->IsObject()) throw notAValue("fields that are not an object");
  for (const auto& m : fields->GetObject()) {
    object.AddMember(json::Value(m.name, alloc), decodeValue(m.value, alloc), alloc);
  }
  return object;
}

}  // namespace venquil::backend::firebase
